#pragma once

#include <cstdint>

// One scroller run over text, drawn with the column font whose GlyphIndex is given.
void RunScroller(const std::uint8_t* text, const std::uint8_t* glyphIndex);

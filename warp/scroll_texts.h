#pragma once

#include <cstdint>

// The first character of scroll text n (1..3) within ScrollTexts.
const std::uint8_t* ScrollText(int n);
// ColumnFont's GlyphIndex: the start of the carried font block.
const std::uint8_t* ColumnFontIndex();

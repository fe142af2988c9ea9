#pragma once

#include <cstdint>

// ScrollTexts: the three scroll texts in one block, each ended by "@" and followed by the
// blanks the scroller may still show after its end mark.
extern const std::uint8_t ScrollTexts[3728];

// The first character of scroll text n (1..3) within ScrollTexts.
const std::uint8_t* ScrollText(int n);
// ColumnFont's GlyphIndex: the start of the carried font block.
const std::uint8_t* ColumnFontIndex();

#pragma once

#include <cstdint>

// One scroller run over text, drawn with the column font whose GlyphIndex is given. Every frame
// it also turns the logo palette, cycles the band's rainbow, steps the strip and the credits. It
// returns once the text's end mark (or Esc) has set ScrollAbort and the logo palette is back in
// its starting arrangement.
void RunScroller(const std::uint8_t* text, const std::uint8_t* glyphIndex);

// The loop's state. The first five start afresh with every run; the rainbow and strip positions
// carry over from run to run.
extern std::uint16_t TextPos;            // next character to fetch, from the text's first byte
extern const std::uint8_t* GlyphColumn;  // next column mask of the current glyph
extern std::uint8_t ColumnsLeft;         // columns of the current glyph not yet shown
extern std::uint8_t GlyphGap;            // blank columns to go; at 0 the next character is fetched
extern std::uint8_t RotationPhase;       // 20..1: frames until the logo palette is back in place
extern std::uint16_t RainbowPos;         // 0..189: first RainbowCycle triple of the band
extern std::uint16_t StripOffset;        // 0..5340, a multiple of 60: strip window in StripPic

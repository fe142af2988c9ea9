// The column font's glyph widths as its design fixes them, codes 32 to 122. The build step checks
// the drawn glyphs against them; the tests check the carried font and build fixture fonts with
// the same proportions.
#pragma once

namespace column_font {

inline constexpr int kWidths[91] = {
    8,  2,  4,  8, 7,  9,  13, 1,  4,  4,  5, 11, 2, 11, 2,  13,  // 32..47
    8,  4,  8,  8, 9,  8,  9,  9,  9,  9,  2, 2,  5, 11, 5,  6,   // 48..63
    1,  13, 10, 9, 11, 10, 10, 11, 11, 4,  8, 11, 9, 14, 11, 11,  // 64..79
    10, 11, 10, 8, 10, 11, 11, 17, 10, 10, 8, 1,  1, 1,  1,  1,   // 80..95
    1,  9,  9,  7, 9,  8,  6,  8,  10, 4,  3, 9,  4, 14, 10, 8,   // 96..111
    9,  9,  8,  7, 6,  10, 9,  13, 10, 11, 8};                    // 112..122

}  // namespace column_font

// The adapter's ROM character sets, code page 437: 8x8 for the graphics modes and 9x16 for text
// mode. Converted at build time from the PC ROM font outlines that Debian's fonts-pc carries.
#pragma once

#include <cstdint>

namespace pc {

// 256 glyphs of 8 rows; in each row byte bit 7 is the leftmost pixel.
extern const std::uint8_t kRomFont8x8[256 * 8];
// 256 glyphs of 16 rows, 9 pixels wide; in each row word bit 8 is the leftmost pixel.
extern const std::uint16_t kRomFont9x16[256 * 16];

}  // namespace pc

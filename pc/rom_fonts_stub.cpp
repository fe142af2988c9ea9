// Placeholder until the ROM fonts are converted at build time.
#include "pc/rom_fonts.h"

namespace pc {
const std::uint8_t kRomFont8x8[256 * 8] = {};
const std::uint16_t kRomFont9x16[256 * 16] = {};
}  // namespace pc

#include "warp/rainbow.h"

namespace {

// Triple k: with m = k mod 189, s = m div 63 and t = m mod 63, one component fades down from 63
// while the next comes up from 0: red to green (s = 0), green to blue (1), blue to red (2).
constexpr std::array<std::uint8_t, kRainbowTriples * 3> MakeRainbow() {
  std::array<std::uint8_t, kRainbowTriples * 3> table{};
  for (int k = 0; k < kRainbowTriples; ++k) {
    int m = k % kRainbowSteps;
    int s = m / 63;
    auto up = static_cast<std::uint8_t>(m % 63);
    auto down = static_cast<std::uint8_t>(63 - m % 63);
    auto at = static_cast<std::size_t>(3 * k);
    table[at + 0] = s == 0 ? down : s == 2 ? up : 0;
    table[at + 1] = s == 0 ? up : s == 1 ? down : 0;
    table[at + 2] = s == 1 ? up : s == 2 ? down : 0;
  }
  return table;
}

}  // namespace

// Computed at compile time; carried as a read-only table like the rest of the show's data.
const std::array<std::uint8_t, kRainbowTriples* 3> RainbowCycle = MakeRainbow();

#include "warp/credits.h"

#include "demo/reset.h"
#include "demo/state.h"
#include "pc/pc.h"
#include "pc/rom_fonts.h"
#include "warp/credits_text.h"

using namespace pc;

// The adapter's own 8x8 character set serves as the credits font.
const std::uint8_t* const CreditsFont = kRomFont8x8;

std::uint16_t CreditsPos = 0;

static void ResetCreditsState() {
  CreditsPos = 0;
}
static ShowStateReset gReset(&ResetCreditsState);

namespace {

constexpr std::uint16_t kCreditsCells = 1960;  // row 6, x = 40: the first of the 31 cells
constexpr std::uint16_t kLineStandFrames = 200;

// Cell p of the line gets bit 7 of its 64 pixels from the glyph; bits 0-6 (the logo) stay.
void DrawCreditsCell(int p, std::uint8_t code) {
  const std::uint8_t* glyph = CreditsFont + 8 * code;
  for (int r = 0; r < 8; ++r) {
    auto row = static_cast<std::uint16_t>(kCreditsCells + 320 * r + 8 * p);
    for (int i = 0; i < 8; ++i) {
      auto at = static_cast<std::uint16_t>(row + i);
      std::uint8_t ink = (glyph[r] >> (7 - i)) & 1;
      PokeA000(at, static_cast<std::uint8_t>((PeekA000(at) & 0x7F) | (ink << 7)));
    }
  }
}

}  // namespace

void CreditsStep() {
  --CreditsDelay;  // modulo 65536
  if (CreditsDelay != 0) return;
  std::uint16_t p = CreditsPos;
  ++CreditsPos;
  if (CreditsPos % 32 == 0) {  // the 32nd character of a line is never shown: the line stands
    CreditsDelay = kLineStandFrames;
    return;
  }
  std::uint8_t code = CreditsText[p];
  if (code == 0) {  // the end: back to the first line after a pause
    CreditsPos = 0;
    CreditsDelay = kLineStandFrames;
    return;
  }
  DrawCreditsCell(p % 32, code);
  CreditsDelay = 1;
}

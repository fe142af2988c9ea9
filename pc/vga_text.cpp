// Text mode picture: 80x25 cells of 9x16 pixels through the attribute palette and the DAC.
//
// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink (or background
// intensity when attribute mode control bit 3 is clear). Blinking characters and the cursor
// blink with the vertical retrace count: characters every 16 frames, the cursor every 8.
#include <algorithm>
#include <array>

#include "pc/rom_fonts.h"
#include "pc/vga.h"

namespace pc {

void Vga::RenderText(Picture& out, std::int64_t frame) const {
  SizePicture(out);
  ComposeSpan(out, 0, out.width * out.height, frame);
}

void Vga::ComposeText(Picture& out, int from, int to, std::int64_t frame) const {
  constexpr int kWidth = 720, kColumns = 80;
  std::array<std::uint32_t, 16> rgb;
  for (int c = 0; c < 16; ++c) rgb[c] = PaletteRgb(c);
  const bool blinkEnabled = (attr_[0x10] & 0x08) != 0;
  const bool blinkOn = (frame / 16) % 2 == 0;
  // Line graphics on: C0h-DFh repeat their eighth column in the ninth (the font holds it so);
  // off: the ninth column is background for every character.
  const std::uint16_t columnMask = attr_[0x10] & 0x04 ? 0x1FF : 0x1FE;
  // The cursor: lines start to end of its cell in the cell's foreground colour; none when
  // cursor start bit 5 is set or the start lies below the end.
  const int start = crtc_[0x0A] & 0x1F, end = crtc_[0x0B] & 0x1F;
  const std::uint16_t cursor = CursorOffset();
  const bool cursorShown = !(crtc_[0x0A] & 0x20) && start <= end && start < 16 &&
                           cursor < kColumns * 25 && (frame / 8) % 2 == 0;
  std::uint32_t* dst = out.rgb.data();
  for (int o = from; o < to;) {
    const int y = o / kWidth, r = y % 16;
    const int rowEnd = std::min(to, (y + 1) * kWidth);
    for (int x = o % kWidth; o < rowEnd;) {
      const int cell = y / 16 * kColumns + x / 9, first = x % 9;
      const int n = std::min(9 - first, rowEnd - o);
      const std::uint8_t ch = planes_[0][cell], at = planes_[1][cell];
      const std::uint32_t bg = rgb[(at >> 4) & (blinkEnabled ? 7 : 15)];
      const bool hide = blinkEnabled && (at & 0x80) && !blinkOn;
      const std::uint32_t fg = hide ? bg : rgb[at & 15];
      if (cursorShown && cell == cursor && r >= start && r <= end) {
        std::fill_n(dst + o, n, rgb[at & 15]);
      } else {
        const std::uint16_t bits = kRomFont9x16[ch * 16 + r] & columnMask;
        for (int i = first; i < first + n; ++i)
          dst[o + i - first] = (bits >> (8 - i)) & 1 ? fg : bg;
      }
      o += n;
      x += n;
    }
  }
}

}  // namespace pc

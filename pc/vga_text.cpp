// Text mode picture: 80x25 cells of 9x16 pixels through the attribute palette and the DAC.
//
// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink (or background
// intensity when attribute mode control bit 3 is clear). Blinking characters and the cursor
// blink with the vertical retrace count: characters every 16 frames, the cursor every 8.
#include <array>

#include "pc/rom_fonts.h"
#include "pc/vga.h"

namespace pc {

void Vga::RenderText(Picture& out, std::int64_t frame) const {
  constexpr int kWidth = 720, kHeight = 400, kColumns = 80, kRows = 25;
  out.width = kWidth, out.height = kHeight, out.pixelAspect = 1.0 / 1.35;
  out.rgb.resize(kWidth * kHeight);
  if (!DisplayOn()) {
    std::fill(out.rgb.begin(), out.rgb.end(), seq_[1] & 0x20 ? 0 : DacRgb(attr_[0x11]));
    return;
  }
  std::array<std::uint32_t, 16> rgb;
  for (int c = 0; c < 16; ++c) rgb[c] = PaletteRgb(c);
  const bool blinkEnabled = (attr_[0x10] & 0x08) != 0;
  const bool blinkOn = (frame / 16) % 2 == 0;
  // Line graphics on: C0h-DFh repeat their eighth column in the ninth (the font holds it so);
  // off: the ninth column is background for every character.
  const std::uint16_t columnMask = attr_[0x10] & 0x04 ? 0x1FF : 0x1FE;
  for (int cell = 0; cell < kColumns * kRows; ++cell) {
    const std::uint8_t ch = planes_[0][cell], at = planes_[1][cell];
    const std::uint32_t bg = rgb[(at >> 4) & (blinkEnabled ? 7 : 15)];
    const bool hide = blinkEnabled && (at & 0x80) && !blinkOn;
    const std::uint32_t fg = hide ? bg : rgb[at & 15];
    std::uint32_t* dst = out.rgb.data() + (cell / kColumns) * 16 * kWidth + (cell % kColumns) * 9;
    const std::uint16_t* glyph = &kRomFont9x16[ch * 16];
    for (int r = 0; r < 16; ++r, dst += kWidth) {
      const std::uint16_t bits = glyph[r] & columnMask;
      for (int i = 0; i < 9; ++i) dst[i] = (bits >> (8 - i)) & 1 ? fg : bg;
    }
  }
  // The cursor: lines start to end of its cell in the cell's foreground colour; none when
  // cursor start bit 5 is set or the start lies below the end.
  const int start = crtc_[0x0A] & 0x1F, end = crtc_[0x0B] & 0x1F;
  const std::uint16_t cursor = CursorOffset();
  if (!(crtc_[0x0A] & 0x20) && start <= end && start < 16 && cursor < kColumns * kRows &&
      (frame / 8) % 2 == 0) {
    const std::uint32_t fg = rgb[planes_[1][cursor] & 15];
    std::uint32_t* dst =
        out.rgb.data() + (cursor / kColumns) * 16 * kWidth + (cursor % kColumns) * 9;
    for (int r = start; r <= end && r < 16; ++r)
      for (int i = 0; i < 9; ++i) dst[r * kWidth + i] = fg;
  }
}

}  // namespace pc

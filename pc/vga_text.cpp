// Text mode picture: 80x25 cells of 9x16 pixels through the attribute palette and the DAC.
#include "pc/rom_fonts.h"
#include "pc/vga.h"

namespace pc {

void Vga::RenderText(Picture& out, std::int64_t frame) const {
  out.width = 720, out.height = 400, out.pixelAspect = 1.0 / 1.35;
  out.rgb.assign(720 * 400, 0);
  auto rgb = [this](int colour) {
    int e = attr_[colour & 15];
    auto c8 = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
    return (c8(dac_[e][0]) << 16) | (c8(dac_[e][1]) << 8) | c8(dac_[e][2]);
  };
  const bool blinkOn = (frame / 16) % 2 == 0;
  const bool blinkEnabled = (attr_[0x10] & 0x08) != 0;
  for (int cell = 0; cell < 80 * 25; ++cell) {
    std::uint8_t ch = planes_[0][cell], at = planes_[1][cell];
    int fg = at & 15, bg = (at >> 4) & (blinkEnabled ? 7 : 15);
    bool hide = blinkEnabled && (at & 0x80) && !blinkOn;
    int cx = (cell % 80) * 9, cy = (cell / 80) * 16;
    for (int r = 0; r < 16; ++r) {
      std::uint16_t bits = kRomFont9x16[ch * 16 + r];
      for (int i = 0; i < 9; ++i) {
        bool ink = !hide && ((bits >> (8 - i)) & 1);
        out.rgb[(cy + r) * 720 + cx + i] = rgb(ink ? fg : bg);
      }
    }
  }
  // The cursor: lines 13-14 of its cell, blinking every 8 frames.
  std::uint16_t cursor = CursorOffset();
  if (cursor < 80 * 25 && (frame / 8) % 2 == 0) {
    int cx = (cursor % 80) * 9, cy = (cursor / 80) * 16;
    int fg = planes_[1][cursor] & 15;
    for (int r = crtc_[0x0A] & 0x1F; r <= (crtc_[0x0B] & 0x1F) && r < 16; ++r)
      for (int i = 0; i < 9; ++i) out.rgb[(cy + r) * 720 + cx + i] = rgb(fg);
  }
}

}  // namespace pc

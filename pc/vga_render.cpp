// The picture of the graphics modes: 256 colours through the DAC (13h), 16 colours through the
// attribute palette and the DAC (0Dh, 0Eh, 10h).
#include <array>

#include "pc/machine.h"
#include "pc/vga.h"

namespace pc {

namespace {

constexpr std::uint32_t Rgb6(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto c8 = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
  return (c8(r) << 16) | (c8(g) << 8) | c8(b);
}

// For a plane byte, one byte per pixel (leftmost pixel in the lowest byte) holding that pixel's
// bit: four of these, shifted by plane, add up to eight 4-bit colour indices at once.
constexpr std::array<std::uint64_t, 256> MakeSpread() {
  std::array<std::uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if ((b >> (7 - i)) & 1) t[b] |= std::uint64_t{1} << (8 * i);
  return t;
}
constexpr std::array<std::uint64_t, 256> kSpread = MakeSpread();

}  // namespace

std::uint32_t Vga::DacRgb(int entry) const {
  const auto& c = dac_[entry & pelMask_ & 0xFF];
  return Rgb6(c[0], c[1], c[2]);
}

std::uint32_t Vga::PaletteRgb(int colour) const {
  const std::uint8_t p = attr_[colour & 15];
  // Bits 4-5 of the DAC index from the palette register or, with mode control bit 7, from the
  // colour select register; bits 6-7 always from the colour select register.
  int index = attr_[0x10] & 0x80 ? (p & 0x0F) | ((attr_[0x14] & 0x03) << 4) : p & 0x3F;
  index |= (attr_[0x14] & 0x0C) << 4;
  return DacRgb(index);
}

void Vga::Render(Picture& out) const {
  switch (mode_) {
    case 0x13:
      RenderChain4(out);
      return;
    case 0x0D:
      RenderPlanar(out, 320, 200);
      return;
    case 0x0E:
      RenderPlanar(out, 640, 200);
      return;
    case 0x10:
      RenderPlanar(out, 640, 350);
      return;
    default:
      RenderText(out, m_.Frame());
      return;
  }
}

void Vga::OnRetraceStart() {
  if (composing_) Render(frame_);
}

void Vga::RenderChain4(Picture& out) const {
  out.width = 320, out.height = 200, out.pixelAspect = 1.0 / 1.2;
  out.rgb.resize(320 * 200);
  if (!DisplayOn()) {
    std::fill(out.rgb.begin(), out.rgb.end(), seq_[1] & 0x20 ? 0 : DacRgb(attr_[0x11]));
    return;
  }
  // In 256-colour mode the pixel byte is the DAC index.
  std::array<std::uint32_t, 256> rgb;
  for (int i = 0; i < 256; ++i) rgb[i] = DacRgb(i);
  std::uint32_t* dst = out.rgb.data();
  for (int o = 0; o < 320 * 200; o += 4) {
    const int a = o >> 2;
    dst[o] = rgb[planes_[0][a]];
    dst[o + 1] = rgb[planes_[1][a]];
    dst[o + 2] = rgb[planes_[2][a]];
    dst[o + 3] = rgb[planes_[3][a]];
  }
}

void Vga::RenderPlanar(Picture& out, int width, int height) const {
  out.width = width, out.height = height;
  out.pixelAspect = width == 320 ? 1.0 / 1.2 : height == 200 ? 1.0 / 2.4 : 1.0 / 1.371;
  out.rgb.resize(static_cast<std::size_t>(width) * height);
  if (!DisplayOn()) {
    std::fill(out.rgb.begin(), out.rgb.end(), seq_[1] & 0x20 ? 0 : DacRgb(attr_[0x11]));
    return;
  }
  std::array<std::uint32_t, 16> rgb;
  for (int c = 0; c < 16; ++c) rgb[c] = PaletteRgb(c & attr_[0x12]);  // colour plane enable
  const int pitch = width / 8;
  std::uint32_t* dst = out.rgb.data();
  for (int a = 0; a < pitch * height; ++a) {
    const std::uint64_t indices = kSpread[planes_[0][a]] | kSpread[planes_[1][a]] << 1 |
                                  kSpread[planes_[2][a]] << 2 | kSpread[planes_[3][a]] << 3;
    for (int i = 0; i < 8; ++i) *dst++ = rgb[(indices >> (8 * i)) & 0x0F];
  }
}

}  // namespace pc

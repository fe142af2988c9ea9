#include "pc/vga_tables.h"

namespace pc {

namespace {

using Dac = std::array<std::array<std::uint8_t, 3>, 256>;

// 64 entries in the EGA's rgbRGB order (bit 0 blue, 1 green, 2 red at 2/3; bits 3-5 the same at
// 1/3), as loaded for text mode and the 350-line mode.
Dac EgaDac() {
  Dac d{};
  for (int i = 0; i < 64; ++i) {
    d[i][0] = static_cast<std::uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    d[i][1] = static_cast<std::uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    d[i][2] = static_cast<std::uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
  }
  return d;
}

// The 16 colours of a CGA-type monitor (bit 4 intensity), repeated, for the 200-line modes.
Dac CgaDac() {
  Dac d{};
  for (int i = 0; i < 64; ++i) {
    int intensity = ((i >> 4) & 1) * 21;
    d[i][0] = static_cast<std::uint8_t>(((i >> 2) & 1) * 42 + intensity);
    d[i][1] = static_cast<std::uint8_t>(((i >> 1) & 1) * 42 + intensity);
    d[i][2] = static_cast<std::uint8_t>((i & 1) * 42 + intensity);
    if ((i & 0x17) == 0x06) d[i][1] = 21;  // brown, not dark yellow
  }
  return d;
}

// The 256-colour default: the 16 CGA colours, 16 greys, then hues in three intensities and three
// saturations, and 8 black entries at the end.
Dac Vga256Dac() {
  Dac d{};
  static const std::uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) d[i] = {kCga[i][0], kCga[i][1], kCga[i][2]};
  for (int i = 0; i < 16; ++i) d[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  // Each block of 24 runs once round the colour wheel: blue, magenta, red, yellow, green, cyan.
  static const std::uint8_t kLevels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  int e = 32;
  for (int intensity = 0; intensity < 3; ++intensity)
    for (int sat = 0; sat < 3; ++sat) {
      const std::uint8_t* v = kLevels[intensity][sat];
      std::uint8_t lo = v[0], hi = v[4];
      // 24 steps: r rises, b falls, g rises, r falls, b rises, g falls.
      for (int k = 0; k < 24; ++k) {
        std::uint8_t r, g, b;
        int seg = k / 4, pos = k % 4;
        switch (seg) {
          case 0: r = v[pos], g = lo, b = hi; break;
          case 1: r = hi, g = lo, b = v[4 - pos]; break;
          case 2: r = hi, g = v[pos], b = lo; break;
          case 3: r = v[4 - pos], g = hi, b = lo; break;
          case 4: r = lo, g = hi, b = v[pos]; break;
          default: r = lo, g = v[4 - pos], b = hi; break;
        }
        d[e++] = {r, g, b};
      }
    }
  return d;
}

VgaModeDefaults Make(std::uint8_t mode) {
  VgaModeDefaults m{};
  std::array<std::uint8_t, 16> ega350 = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B,
                                         0x3C, 0x3D, 0x3E, 0x3F};
  std::array<std::uint8_t, 16> cga200 = {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13,
                                         0x14, 0x15, 0x16, 0x17};
  switch (mode) {
    case 0x0D:
    case 0x0E:
      m.sequencerMemoryMode = 0x06, m.graphicsMode = 0x00, m.graphicsMisc = 0x05;
      for (int i = 0; i < 16; ++i) m.attribute[i] = cga200[i];
      m.attribute[0x10] = 0x01, m.attribute[0x12] = 0x0F;
      m.dac = CgaDac();
      break;
    case 0x10:
      m.sequencerMemoryMode = 0x06, m.graphicsMode = 0x00, m.graphicsMisc = 0x05;
      for (int i = 0; i < 16; ++i) m.attribute[i] = ega350[i];
      m.attribute[0x10] = 0x01, m.attribute[0x12] = 0x0F;
      m.dac = EgaDac();
      break;
    case 0x13:
      m.sequencerMemoryMode = 0x0E, m.graphicsMode = 0x40, m.graphicsMisc = 0x05;
      for (int i = 0; i < 16; ++i) m.attribute[i] = static_cast<std::uint8_t>(i);
      m.attribute[0x10] = 0x41, m.attribute[0x12] = 0x0F;
      m.dac = Vga256Dac();
      break;
    default:  // 03h
      m.sequencerMemoryMode = 0x02, m.graphicsMode = 0x10, m.graphicsMisc = 0x0E;
      for (int i = 0; i < 16; ++i) m.attribute[i] = ega350[i];
      m.attribute[0x10] = 0x0C, m.attribute[0x12] = 0x0F, m.attribute[0x13] = 0x08;
      m.dac = EgaDac();
      break;
  }
  return m;
}

}  // namespace

const VgaModeDefaults& ModeDefaults(std::uint8_t mode) {
  static const VgaModeDefaults k03 = Make(0x03), k0D = Make(0x0D), k0E = Make(0x0E),
                               k10 = Make(0x10), k13 = Make(0x13);
  switch (mode) {
    case 0x0D: return k0D;
    case 0x0E: return k0E;
    case 0x10: return k10;
    case 0x13: return k13;
    default: return k03;
  }
}

}  // namespace pc

#include "pc/vga_tables.h"

namespace pc {

namespace {

// 64 entries in the EGA's rgbRGB order (bit 0 blue, 1 green, 2 red at 2/3; bits 3-5 the same at
// 1/3), as loaded for text mode and the 350-line mode.
DacTable MakeEgaDac() {
  DacTable d{};
  for (int i = 0; i < 64; ++i) {
    d[i][0] = static_cast<std::uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    d[i][1] = static_cast<std::uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    d[i][2] = static_cast<std::uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
  }
  return d;
}

// The 16 colours of a CGA-type monitor for the 200-line modes: bits 0-2 blue, green, red at 2/3,
// bit 4 intensity at 1/3 on all three; bits 3 and 5 are ignored. Colour 6 is brown.
DacTable Make200LineDac() {
  DacTable d{};
  for (int i = 0; i < 64; ++i) {
    int intensity = ((i >> 4) & 1) * 21;
    d[i][0] = static_cast<std::uint8_t>(((i >> 2) & 1) * 42 + intensity);
    d[i][1] = static_cast<std::uint8_t>(((i >> 1) & 1) * 42 + intensity);
    d[i][2] = static_cast<std::uint8_t>((i & 1) * 42 + intensity);
    if ((i & 0x17) == 0x06) d[i][1] = 21;  // brown, not dark yellow
  }
  return d;
}

// The 256-colour default: the 16 CGA colours, 16 greys, then nine runs of 24 round the colour
// wheel (three intensities, each in three saturations), and 8 black entries at the end.
DacTable Make256Dac() {
  DacTable d{};
  static const std::uint8_t kCga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const std::uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) d[i] = {kCga[i][0], kCga[i][1], kCga[i][2]};
  for (int i = 0; i < 16; ++i) d[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  // Five levels per run, from the run's low to its high value.
  static const std::uint8_t kLevels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  int e = 32;
  for (int intensity = 0; intensity < 3; ++intensity)
    for (int sat = 0; sat < 3; ++sat) {
      const std::uint8_t* v = kLevels[intensity][sat];
      const std::uint8_t lo = v[0], hi = v[4];
      // From blue: red rises, blue falls, green rises, red falls, blue rises, green falls.
      for (int k = 0; k < 24; ++k) {
        std::uint8_t r, g, b;
        const int pos = k % 4;
        switch (k / 4) {
          case 0:
            r = v[pos], g = lo, b = hi;
            break;
          case 1:
            r = hi, g = lo, b = v[4 - pos];
            break;
          case 2:
            r = hi, g = v[pos], b = lo;
            break;
          case 3:
            r = v[4 - pos], g = hi, b = lo;
            break;
          case 4:
            r = lo, g = hi, b = v[pos];
            break;
          default:
            r = lo, g = v[4 - pos], b = hi;
            break;
        }
        d[e++] = {r, g, b};
      }
    }
  return d;  // 248-255 stay black
}

constexpr std::array<std::uint8_t, 16> kPalette350 = {
    0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr std::array<std::uint8_t, 16> kPalette200 = {
    0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

std::array<std::uint8_t, 21> Attributes(const std::array<std::uint8_t, 16>& palette,
                                        std::uint8_t modeControl, std::uint8_t panning) {
  std::array<std::uint8_t, 21> a{};
  for (int i = 0; i < 16; ++i) a[i] = palette[i];
  a[0x10] = modeControl;
  a[0x11] = 0x00;  // overscan colour
  a[0x12] = 0x0F;  // colour plane enable
  a[0x13] = panning;
  a[0x14] = 0x00;  // colour select
  return a;
}

VgaModeDefaults Make(std::uint8_t mode) {
  VgaModeDefaults m{};
  switch (mode) {
    case 0x0D:
      m.width = 320, m.height = 200, m.miscOutput = 0x63;
      m.sequencer = {0x03, 0x09, 0x0F, 0x00, 0x06};
      m.crtc = {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF};
      m.attribute = Attributes(kPalette200, 0x01, 0x00);
      m.graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
      m.dac = DacTable200Line();
      break;
    case 0x0E:
      m.width = 640, m.height = 200, m.miscOutput = 0x63;
      m.sequencer = {0x03, 0x01, 0x0F, 0x00, 0x06};
      m.crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF};
      m.attribute = Attributes(kPalette200, 0x01, 0x00);
      m.graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
      m.dac = DacTable200Line();
      break;
    case 0x10:
      m.width = 640, m.height = 350, m.miscOutput = 0xA3;
      m.sequencer = {0x03, 0x01, 0x0F, 0x00, 0x06};
      m.crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF};
      m.attribute = Attributes(kPalette350, 0x01, 0x00);
      m.graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
      m.dac = DacTableEga();
      break;
    case 0x13:
      m.width = 320, m.height = 200, m.miscOutput = 0x63;
      m.sequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E};
      m.crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
      m.attribute = Attributes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0x41, 0x00);
      m.graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
      m.dac = DacTable256();
      break;
    default:  // 03h: 80x25 text in 9x16 cells, planes 0 and 1 odd/even at B800h
      m.width = 720, m.height = 400, m.miscOutput = 0x67;
      m.sequencer = {0x03, 0x00, 0x03, 0x00, 0x02};
      m.crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
      m.attribute = Attributes(kPalette350, 0x0C, 0x08);
      m.graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
      m.dac = DacTableEga();
      break;
  }
  return m;
}

}  // namespace

const DacTable& DacTable200Line() {
  static const DacTable k = Make200LineDac();
  return k;
}

const DacTable& DacTableEga() {
  static const DacTable k = MakeEgaDac();
  return k;
}

const DacTable& DacTable256() {
  static const DacTable k = Make256Dac();
  return k;
}

const VgaModeDefaults& ModeDefaults(std::uint8_t mode) {
  static const VgaModeDefaults k03 = Make(0x03), k0D = Make(0x0D), k0E = Make(0x0E),
                               k10 = Make(0x10), k13 = Make(0x13);
  switch (mode) {
    case 0x0D:
      return k0D;
    case 0x0E:
      return k0E;
    case 0x10:
      return k10;
    case 0x13:
      return k13;
    default:
      return k03;
  }
}

}  // namespace pc

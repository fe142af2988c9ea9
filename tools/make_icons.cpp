// Makes the program's icons from the logo the show carries.
//
//   make_icons <window_icon.cpp> <icon dir>
//
// The icon is the logo's emblem (the ringed V) on its bevelled cells, in the greys the logo
// settles to in the main part (TargetGreys; the emblem black). The square is taken as it shows on
// a 4:3 screen: mode 13h pixels are 1.2 times as tall as wide, so the crop is 106 logo pixels
// across and 88 down, the ring and the V without the warp streaks beside them. The emblem's
// black spans columns 114-205 and rows 21-94 of the logo; the crop leaves 7 pixels of cells
// around it on every side. Each size is
// resampled by area, so small icons average the cells and large ones keep the logo's pixels sharp
// with blended edges.
//
// Writes <icon dir>/velmora-<N>.png for N = 16, 32, 48, 64, 128, 192, 256, 512 (installed as the
// hicolor theme's apps/velmora.png; the web page's manifest takes 192 and 512), and the 64-pixel
// icon as carried bytes for the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "assets/logo_pic.h"
#include "host/outputs/png_encode.h"
#include "host/picture/window_icon.h"
#include "tools/carried_source.h"
#include "warp/wipe_tables.h"

namespace {

constexpr int kLogoW = 320, kLogoH = 160;
constexpr int kCropX = 107, kCropY = 14, kCropW = 106, kCropH = 88;
constexpr int kSizes[] = {16, 32, 48, 64, 128, 192, 256, 512};

// The logo pixel's grey level 0..255 as the main part shows it at rest: the DAC's 6-bit level
// of TargetGreys, scaled to 8 bits.
double Level(int x, int y) {
  int entry = kLogoPic[y * kLogoW + x];
  int dac = entry >= 120 && entry <= 122 ? 0 : TargetGreys[entry];
  return dac * 255.0 / 63.0;
}

// One side x side icon: every icon pixel is the mean of the crop's area it covers.
std::vector<std::uint8_t> Icon(int side) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  const double sx = static_cast<double>(kCropW) / side, sy = static_cast<double>(kCropH) / side;
  for (int v = 0; v < side; ++v) {
    const double y0 = v * sy, y1 = y0 + sy;
    for (int u = 0; u < side; ++u) {
      const double x0 = u * sx, x1 = x0 + sx;
      double sum = 0;
      for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
        const double h = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x) {
          const double w = std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x));
          sum += w * h * Level(kCropX + x, kCropY + y);
        }
      }
      grey[static_cast<std::size_t>(v * side + u)] =
          static_cast<std::uint8_t>(std::lround(sum / (sx * sy)));
    }
  }
  return grey;
}

}  // namespace

// Windows' icon file: a directory of the pictures, each stored whole as a PNG (as Windows reads
// them since Vista), largest last.
bool WriteIco(const std::string& path,
              const std::vector<std::pair<int, std::vector<std::uint8_t>>>& pngs) {
  std::vector<std::uint8_t> ico;
  auto put16 = [&](unsigned v) { ico.insert(ico.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto put32 = [&](std::size_t v) {
    put16(static_cast<unsigned>(v & 0xFFFF));
    put16(static_cast<unsigned>(v >> 16));
  };
  put16(0);  // reserved
  put16(1);  // an icon
  put16(static_cast<unsigned>(pngs.size()));
  std::size_t offset = 6 + 16 * pngs.size();
  for (const auto& [side, png] : pngs) {
    ico.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));  // 0 stands for 256
    ico.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));
    ico.push_back(0);  // no palette
    ico.push_back(0);
    put16(1);   // planes
    put16(32);  // bits a pixel
    put32(png.size());
    put32(offset);
    offset += png.size();
  }
  for (const auto& entry : pngs) ico.insert(ico.end(), entry.second.begin(), entry.second.end());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
  return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  static_assert(kCropX + kCropW <= kLogoW && kCropY + kCropH <= kLogoH);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons <window_icon.cpp> <icon dir>\n");
    return 2;
  }
  const std::string dir = argv[2];
  std::vector<std::pair<int, std::vector<std::uint8_t>>> pngs;
  for (int side : kSizes) {
    const std::vector<std::uint8_t> grey = Icon(side);
    std::vector<std::uint32_t> rgb;
    for (std::uint8_t g : grey) rgb.push_back(0x010101u * g);
    const std::string path = dir + "/velmora-" + std::to_string(side) + ".png";
    std::string error;
    if (!host::WritePngFile(path, side, side, rgb, &error)) {
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
    if (side <= 256) {  // the largest an icon file holds
      pngs.emplace_back(side, std::vector<std::uint8_t>());
      if (!host::EncodePng(rgb.data(), side, side, side, pngs.back().second, &error)) {
        std::fprintf(stderr, "make_icons: %s\n", error.c_str());
        return 1;
      }
    }
    if (side == host::kWindowIconSide) {
      std::vector<std::uint8_t> rgba;
      for (std::uint8_t g : grey) rgba.insert(rgba.end(), {g, g, g, 255});
      if (!carried::WriteByteArray(argv[1], "Made by tools/make_icons from the logo.",
                                   "host/picture/window_icon.h", "host::kWindowIconRgba", rgba)) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", argv[1]);
        return 1;
      }
    }
  }
  if (!WriteIco(dir + "/velmora.ico", pngs)) {
    std::fprintf(stderr, "make_icons: cannot write %s/velmora.ico\n", dir.c_str());
    return 1;
  }
  return 0;
}

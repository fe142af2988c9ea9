// Draws the warp part's logo and writes it as carried data.
//
//   make_logo <out.cpp> [--preview file.png]
//
// The picture is 320x160, one byte a pixel. Its background is a field of 20x20 bevelled cells in
// palette entries 20..119: in every cell, row 0 uses entry 20 + x, row 1 40 + x, rows 2..17
// 60 + x, row 18 80 + x and row 19 100 + x, x being the pixel's column in the cell. Rotating each
// group of 20 entries then makes light run across all cells at once.
//
// On top stand the emblem (a ringed planet pierced by a V, with warp streaks) and the group's
// name MORVANE, drawn in the three emblem entries: 120 light edge, 121 face, 122 shadow edge. The
// shapes are thick strokes and rings, listed below in logo pixels; edit them there.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/carried_source.h"
#include "tools/png_lite.h"

namespace {

constexpr int kW = 320, kH = 160;

struct Stroke {
  double x1, y1, x2, y2, width;
};
struct Ring {
  double cx, cy, rOuter, rInner, squash;  // squash < 1 flattens it into an ellipse
};

// The name: seven letters of strokes on a 30 x 40 box each, baseline at y 146.
// Letter strokes in letter-local units (0..30 across, 0..40 down).
struct Letter {
  char c;
  std::vector<Stroke> strokes;
};
const double kStem = 8.5;
const std::vector<Letter> kLetters = {
    {'M',
     {{3, 3, 3, 37, kStem}, {27, 3, 27, 37, kStem}, {3, 3, 15, 22, kStem}, {15, 22, 27, 3, kStem}}},
    {'O',
     {{3, 10, 3, 30, kStem},
      {27, 10, 27, 30, kStem},
      {10, 3, 20, 3, kStem},
      {10, 37, 20, 37, kStem},
      {3, 10, 10, 3, kStem},
      {20, 3, 27, 10, kStem},
      {27, 30, 20, 37, kStem},
      {10, 37, 3, 30, kStem}}},
    {'R',
     {{3, 3, 3, 37, kStem},
      {3, 3, 20, 3, kStem},
      {20, 3, 27, 10, kStem},
      {27, 10, 27, 14, kStem},
      {27, 14, 20, 21, kStem},
      {20, 21, 3, 21, kStem},
      {14, 21, 27, 37, kStem}}},
    {'V', {{3, 3, 15, 37, kStem}, {15, 37, 27, 3, kStem}}},
    {'A',
     {{3, 37, 3, 12, kStem},
      {3, 12, 12, 3, kStem},
      {12, 3, 18, 3, kStem},
      {18, 3, 27, 12, kStem},
      {27, 12, 27, 37, kStem},
      {3, 23, 27, 23, kStem}}},
    {'N', {{3, 3, 3, 37, kStem}, {27, 3, 27, 37, kStem}, {3, 3, 27, 37, kStem}}},
    {'E',
     {{3, 3, 3, 37, kStem}, {3, 3, 27, 3, kStem}, {3, 20, 21, 20, kStem}, {3, 37, 27, 37, kStem}}},
};
const double kLetterTop = 106, kLetterLeft = 26, kLetterAdvance = 39.5;

// The emblem: a planet ring around a bold V, and warp streaks to either side. It starts below
// row 19: the credits are typed over the top row of cells (rows 6-13), and rows 0-19 are shown
// again above the scroller, so they hold nothing but cells.
const std::vector<Ring> kRings = {{160, 58, 46, 38, 0.42}};
const std::vector<Stroke> kEmblem = {
    {132, 26, 160, 90, 11}, {160, 90, 188, 26, 11},  // the V
    {124, 26, 140, 26, 7},  {180, 26, 196, 26, 7},   // its serifs
    {28, 52, 96, 52, 5},    {52, 64, 104, 64, 5},    // streaks, left
    {224, 52, 292, 52, 5},  {216, 64, 268, 64, 5},   // streaks, right
};
constexpr int kFirstEmblemRow = 20;

double SegmentDistance(double px, double py, const Stroke& s) {
  double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / len2 : 0;
  t = std::fmax(0, std::fmin(1, t));
  double ex = s.x1 + t * dx - px, ey = s.y1 + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

// Ink of the emblem and lettering, sampled at pixel centres.
bool Inside(double px, double py) {
  for (const Stroke& s : kEmblem)
    if (SegmentDistance(px, py, s) <= s.width / 2) return true;
  for (const Ring& r : kRings) {
    double dx = px - r.cx, dy = (py - r.cy) / r.squash;
    double d = std::sqrt(dx * dx + dy * dy);
    // The ring passes behind the V's arms: a gap of two pixels each side of the V where the back
    // half of the ring meets it; the front half crosses in front of it.
    if (d <= r.rOuter && d >= r.rInner) {
      bool nearV = SegmentDistance(px, py, kEmblem[0]) <= kEmblem[0].width / 2 + 2.5 ||
                   SegmentDistance(px, py, kEmblem[1]) <= kEmblem[1].width / 2 + 2.5;
      if (!nearV || py > r.cy) return true;
    }
  }
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    double ox = kLetterLeft + kLetterAdvance * static_cast<double>(i), oy = kLetterTop;
    for (const Stroke& s : kLetters[i].strokes) {
      Stroke g{s.x1 + ox, s.y1 + oy, s.x2 + ox, s.y2 + oy, s.width};
      if (SegmentDistance(px, py, g) <= g.width / 2) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_logo <out.cpp> [--preview file.png]\n");
    return 2;
  }
  std::vector<std::uint8_t> pic(kW * kH);
  // The cell field.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int cx = x % 20, cy = y % 20;
      int group = cy == 0 ? 20 : cy == 1 ? 40 : cy <= 17 ? 60 : cy == 18 ? 80 : 100;
      pic[y * kW + x] = static_cast<std::uint8_t>(group + cx);
    }
  // The emblem and name, bevelled: light where the shape ends up and to the left, shadow where
  // it ends down and to the right, face inside.
  std::vector<std::uint8_t> ink(kW * kH);
  for (int y = kFirstEmblemRow; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ink[y * kW + x] = Inside(x + 0.5, y + 0.5);
  auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < kW && y < kH && ink[y * kW + x]; };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!at(x, y)) continue;
      bool light = !at(x - 1, y - 1) || !at(x - 2, y - 2) || !at(x, y - 1) || !at(x - 1, y);
      bool shadow = !at(x + 1, y + 1) || !at(x + 2, y + 2) || !at(x, y + 1) || !at(x + 1, y);
      std::uint8_t e = 121;
      if (shadow && !light)
        e = 122;
      else if (light && !shadow)
        e = 120;
      else if (light && shadow)
        e = !at(x - 1, y - 1) ? 120 : 122;
      pic[y * kW + x] = e;
    }
  if (!carried::WriteByteArray(argv[1], "Generated by make_logo.", "assets/logo_pic.h", "kLogoPic",
                               pic)) {
    std::fprintf(stderr, "make_logo: cannot write %s\n", argv[1]);
    return 1;
  }

  if (argc >= 4 && std::string(argv[2]) == "--preview") {
    // --preview-dark shows the emblem black, as it stands during the credits.
    const bool dark = argc >= 5 && std::string(argv[4]) == "dark";
    // Through the resting greys of the warp part: edges 56 and 32, faces 44, emblem 56/44/32.
    auto grey = [](int e) -> int {
      if (e == 20 || (e >= 40 && e <= 41) || (e >= 60 && e <= 61) || (e >= 80 && e <= 97) ||
          (e >= 100 && e <= 118) || e == 122)
        return 32;
      if ((e >= 62 && e <= 77) || e == 121) return 44;
      return 56;
    };
    std::vector<std::uint32_t> rgb(kW * 2 * kH * 2);
    for (int y = 0; y < kH * 2; ++y)
      for (int x = 0; x < kW * 2; ++x) {
        int e = pic[(y / 2) * kW + x / 2];
        int g = dark && e >= 120 ? 0 : grey(e);
        std::uint32_t v = static_cast<std::uint32_t>((g << 2) | (g >> 4));
        rgb[static_cast<std::size_t>(y) * kW * 2 + x] = (v << 16) | (v << 8) | v;
      }
    if (!pnglite::Write(argv[3], kW * 2, kH * 2, rgb)) return 1;
  }
  return 0;
}

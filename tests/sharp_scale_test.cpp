// The sharp scaler against a plain reference: the picture repeated pixel by pixel to a whole
// multiple, then each output pixel the exact area average of what it covers, in floating point.
#include "host/picture/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

pc::Picture RandomPicture(int w, int h, double pixelAspect, unsigned seed) {
  pc::Picture p;
  p.width = w, p.height = h, p.pixelAspect = pixelAspect;
  std::mt19937 rng(seed);
  p.rgb.resize(static_cast<std::size_t>(w) * h);
  for (auto& c : p.rgb) c = rng() & 0xFFFFFFu;
  return p;
}

// Averages the channel of the repeated picture over [x0, x1) x [y0, y1) (in repeated pixels).
double Covered(const pc::Picture& p, int kx, int ky, double x0, double x1, double y0, double y1,
               int shift) {
  double sum = 0;
  for (int y = static_cast<int>(std::floor(y0)); y < y1; ++y) {
    double hy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (int x = static_cast<int>(std::floor(x0)); x < x1; ++x) {
      double hx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
      std::uint32_t c = p.rgb[static_cast<std::size_t>(y / ky) * p.width + x / kx];
      sum += hx * hy * ((c >> shift) & 0xFF);
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

std::vector<std::uint32_t> Reference(const pc::Picture& p, int dstW, int dstH) {
  host::Box b = host::ShownBox(p, dstW, dstH);
  int kx = std::max(1, (b.w + p.width - 1) / p.width);
  int ky = std::max(1, (b.h + p.height - 1) / p.height);
  double sx = static_cast<double>(kx) * p.width / b.w,
         sy = static_cast<double>(ky) * p.height / b.h;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(dstW) * dstH, 0);
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x) {
      std::uint32_t c = 0;
      for (int shift : {0, 8, 16}) {
        double v = Covered(p, kx, ky, x * sx, (x + 1) * sx, y * sy, (y + 1) * sy, shift);
        c |= static_cast<std::uint32_t>(std::lround(v)) << shift;
      }
      out[static_cast<std::size_t>(b.y + y) * dstW + b.x + x] = c;
    }
  return out;
}

int LargestChannelDifference(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d = std::max(
        d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}

struct BoxCase {
  int srcW, srcH;
  double pixelAspect;
  int dstW, dstH;
  bool integerOnly;
  host::Box expected;
};

TEST(SharpScale, ShownBoxKeepsTheDisplayedShapeCentred) {
  const BoxCase cases[] = {
      {320, 200, 1 / 1.2, 1440, 1080, false, {0, 0, 1440, 1080}},
      {720, 400, 1 / 1.35, 1440, 1080, false, {0, 0, 1440, 1080}},
      {640, 350, 1 / 1.371, 1440, 1080, false, {0, 0, 1440, 1080}},
      {640, 200, 1 / 2.4, 1920, 1080, false, {240, 0, 1440, 1080}},  // bars left and right
      {320, 200, 1 / 1.2, 800, 900, false, {0, 150, 800, 600}},      // bars above and below
      // Whole multiples: the pair closest to 4:3 that fits, the largest first.
      {320, 200, 1 / 1.2, 1440, 1080, true, {80, 40, 1280, 1000}},
      {640, 200, 1 / 2.4, 1440, 1080, true, {80, 40, 1280, 1000}},
      {720, 400, 1 / 1.35, 1440, 1080, true, {0, 140, 1440, 800}},
      {320, 200, 1 / 1.2, 1600, 1200, true, {0, 0, 1600, 1200}},
      // Too small for even one whole copy: scaled down as without integerOnly.
      {720, 400, 1 / 1.35, 640, 480, true, {0, 0, 640, 480}},
  };
  for (const auto& c : cases) {
    pc::Picture p;
    p.width = c.srcW, p.height = c.srcH, p.pixelAspect = c.pixelAspect;
    host::Box b = host::ShownBox(p, c.dstW, c.dstH, c.integerOnly);
    EXPECT_EQ(b, c.expected) << c.srcW << "x" << c.srcH << " in " << c.dstW << "x" << c.dstH
                             << (c.integerOnly ? " whole" : "") << ": got " << b.x << "," << b.y
                             << " " << b.w << "x" << b.h;
  }
}

struct ScaleCase {
  int srcW, srcH;
  double pixelAspect;
  int dstW, dstH;
};

TEST(SharpScale, MatchesTheAreaAverageOfTheRepeatedPicture) {
  const ScaleCase cases[] = {
      {320, 200, 1 / 1.2, 1440, 1080},   {640, 200, 1 / 2.4, 1440, 1080},
      {640, 350, 1 / 1.371, 1440, 1080}, {720, 400, 1 / 1.35, 1440, 1080},
      {720, 400, 1 / 1.35, 640, 480},   // smaller than the picture: averaged down
      {320, 200, 1 / 1.2, 1920, 1080},  // bars
      {320, 200, 1 / 1.2, 333, 257},    // odd sizes
      {640, 350, 1 / 1.371, 2880, 2160},
  };
  host::SharpScaler scaler;
  unsigned seed = 1;
  for (const auto& c : cases) {
    pc::Picture p = RandomPicture(c.srcW, c.srcH, c.pixelAspect, seed++);
    // Rows of the output further apart than its width; the gap must stay untouched.
    const int pitch = c.dstW + 5;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * c.dstH, 0xDEADBEEFu);
    // Twice: the second call reuses the tables made by the first.
    scaler.Scale(p, out.data(), c.dstW, c.dstH, pitch);
    scaler.Scale(p, out.data(), c.dstW, c.dstH, pitch);
    std::vector<std::uint32_t> want = Reference(p, c.dstW, c.dstH);
    int worst = 0;
    bool gapKept = true;
    for (int y = 0; y < c.dstH; ++y) {
      for (int x = 0; x < c.dstW; ++x)
        worst = std::max(worst, LargestChannelDifference(out[y * pitch + x], want[y * c.dstW + x]));
      for (int x = c.dstW; x < pitch; ++x) gapKept &= out[y * pitch + x] == 0xDEADBEEFu;
    }
    // Weights are eighths of a per cent apart and each direction rounds once.
    EXPECT_LE(worst, 2) << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH;
    EXPECT_TRUE(gapKept) << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH;
  }
}

TEST(SharpScale, WholeMultiplesRepeatPixelsExactly) {
  // Exact 5 x 6 multiple of 320x200 in 1600x1200, and integerOnly in 1440x1080 (4 x 5): every
  // output pixel is one source pixel unchanged, the bars black.
  struct Case {
    int dstW, dstH;
    bool integerOnly;
    int x0, y0, kx, ky;
  } cases[] = {{1600, 1200, false, 0, 0, 5, 6}, {1440, 1080, true, 80, 40, 4, 5}};
  host::SharpScaler scaler;
  pc::Picture p = RandomPicture(320, 200, 1 / 1.2, 7);
  for (const auto& c : cases) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(c.dstW) * c.dstH, 1);
    scaler.Scale(p, out.data(), c.dstW, c.dstH, c.dstW, c.integerOnly);
    int wrong = 0;
    for (int y = 0; y < c.dstH; ++y)
      for (int x = 0; x < c.dstW; ++x) {
        int sx = (x - c.x0) / c.kx, sy = (y - c.y0) / c.ky;
        bool inside = x >= c.x0 && y >= c.y0 && sx < 320 && sy < 200;
        std::uint32_t want = inside ? p.rgb[sy * 320 + sx] : 0;
        wrong += out[static_cast<std::size_t>(y) * c.dstW + x] != want;
      }
    EXPECT_EQ(wrong, 0) << c.dstW << "x" << c.dstH;
  }
}

TEST(SharpScale, EdgesBlendAtMostOnePixel) {
  // Black and white columns: between two source columns at most one output column is grey.
  pc::Picture p;
  p.width = 320, p.height = 200, p.pixelAspect = 1 / 1.2;
  p.rgb.resize(320 * 200);
  for (int i = 0; i < 320 * 200; ++i) p.rgb[i] = (i % 320) % 2 ? 0xFFFFFFu : 0;
  std::vector<std::uint32_t> out(1440 * 1080);
  host::SharpScaler scaler;
  scaler.Scale(p, out.data(), 1440, 1080, 1440);
  int greyRun = 0, longest = 0;
  for (int x = 0; x < 1440; ++x) {
    std::uint32_t c = out[500 * 1440 + x];
    greyRun = c != 0 && c != 0xFFFFFFu ? greyRun + 1 : 0;
    longest = std::max(longest, greyRun);
  }
  EXPECT_LE(longest, 1);
}

}  // namespace

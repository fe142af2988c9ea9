// Planar drawing on the modelled adapter: the pixels each line lights, the writes it makes, and
// the graphics controller left in its default state.
#include "video/planar.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/vga.h"
#include "video/vga_io.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)
constexpr int kRows = 350;          // mode 10h
// One bit per pixel makes 640 / 8 = 80 bytes a row, so a plane holds 28000 bytes.
constexpr int kPlaneBytes = 80 * kRows;

// The same rules as the drawing code, one pixel at a time.
std::vector<Pixel> ReferenceLine(int x1, int y1, int x2, int y2) {
  // Integer error stepping, both end points included. The pixel is stored before the step, and an
  // error of exactly 0 already moves the minor axis: (0,0)-(1,10) starts at 2 - 10 = -8, reaches 0
  // at y = 4, and so has x = 1 from y = 5 on.
  std::vector<Pixel> out;
  if (x1 == x2) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) out.push_back({x1, y});
    return out;
  }
  // Going left to right whatever the argument order makes a line and its reverse identical.
  // Without the swap ties would differ: (0,0)-(2,1) passes through (1,1), but walked from the
  // right it would pass through (1,0).
  if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
  int dx = x2 - x1, dy = y2 - y1, sy = 1;
  if (dy < 0) dy = -dy, sy = -1;
  bool yMajor = dy > dx;
  int major = yMajor ? dy : dx, minor = yMajor ? dx : dy;
  int error = 2 * minor - major;
  int x = x1, y = y1;
  for (int i = 0; i <= major; ++i) {
    out.push_back({x, y});
    if (yMajor)
      y += sy;
    else
      ++x;
    if (error < 0) {
      error += 2 * minor;
    } else {
      error += 2 * minor - 2 * major;
      if (yMajor)
        ++x;
      else
        y += sy;
    }
  }
  return out;
}

// Bit-mask writes the drawing code is expected to make for a line's pixels: one per byte of a
// row in x-major lines, one per pixel in y-major ones, one for a vertical line, and whole
// bytes of a horizontal run under a single FFh.
int ExpectedMaskWrites(int x1, int y1, int x2, int y2, const std::vector<Pixel>& pixels) {
  // Must come before the horizontal case, so that coinciding end points count as one write.
  if (x1 == x2) return 1;
  if (y1 == y2) {
    int lo = std::min(x1, x2), hi = std::max(x1, x2);
    // Tested before the single-byte case: a run starting on a byte boundary has no partial left
    // byte and counts two writes, even when it ends in that same byte or exactly on a byte edge.
    // For 16 to 36 that is FFh for bytes 2 and 3, then a mask for 32 to 36.
    if (lo % 8 == 0) return 2;
    // 5 to 20 takes a left mask, FFh for the middle byte and a right mask. The count stays three
    // when the two end bytes are adjacent.
    return hi / 8 == lo / 8 ? 1 : 3;
  }
  if (std::abs(y2 - y1) > std::abs(x2 - x1)) return static_cast<int>(pixels.size());
  // The set merges pixels sharing a row and a byte. A 45 degree line lands here too, and as each
  // of its pixels has its own row, it counts one write per pixel.
  std::set<std::pair<int, int>> groups;
  for (auto [x, y] : pixels) groups.insert({y, x / 8});
  return static_cast<int>(groups.size());
}

class Planar : public ::testing::Test {
 protected:
  Planar() : scope_(m_) { SetVideoMode(0x10); }

  pc::Vga& Vga() { return m_.vga(); }
  std::uint8_t At(int x, int y) { return Vga().PlanarPixel(x, y, 80); }

  // Fills all four planes with a fixed noise pattern.
  void Noise(unsigned start) {
    std::mt19937 rng(start);
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < kPlaneBytes; ++i)
        Vga().MutablePlane(p)[i] = static_cast<std::uint8_t>(rng());
  }

  // Runs fn and returns the port accesses it made (each costs one bus cycle of virtual time).
  template <typename Fn>
  long PortAccesses(Fn fn) {
    // Counts by elapsed virtual time, so fn must do nothing else that spends time, or that would
    // be counted as port accesses.
    pc::Ns before = m_.Now();
    fn();
    return static_cast<long>((m_.Now() - before) / pc::kPortAccessNs);
  }

  // Pixel checks alone would not show a register left changed, which would only spoil whatever is
  // drawn next. Only the write mode bits of register 5 are compared.
  void ExpectDefaultState(const char* what) {
    EXPECT_EQ(Vga().GraphicsRegister(0x00), 0x00) << what << ": set/reset";
    EXPECT_EQ(Vga().GraphicsRegister(0x01), 0x00) << what << ": enable set/reset";
    EXPECT_EQ(Vga().GraphicsRegister(0x03), 0x00) << what << ": function select";
    EXPECT_EQ(Vga().GraphicsRegister(0x05) & 0x03, 0x00) << what << ": write mode";
    EXPECT_EQ(Vga().GraphicsRegister(0x08), 0xFF) << what << ": bit mask";
    EXPECT_EQ(Vga().SequencerRegister(0x02), 0x0F) << what << ": map mask";
  }

  // Any nonzero colour counts as lit, so this is useful only on a screen blanked by a mode set and
  // for lines not drawn in colour 0.
  std::set<Pixel> LitPixels() {
    std::set<Pixel> lit;
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < 640; ++x)
        if (At(x, y)) lit.insert({x, y});
    return lit;
  }

  // Declared before scope_, which is built from it and must be destroyed first.
  pc::Machine m_;
  pc::MachineScope scope_;
};

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<Pixel> pixels;  // empty: the reference's pixels
  // A negative value means the count comes from ExpectedMaskWrites.
  int maskWrites;
};

// Needs x1 <= x2. A reversed pair gives an empty list, which a LineCase would take as a request
// for the reference's pixels.
std::vector<Pixel> RowRun(int x1, int x2, int y) {
  std::vector<Pixel> out;
  for (int x = x1; x <= x2; ++x) out.push_back({x, y});
  return out;
}

std::vector<Pixel> Diagonal(int n) {
  std::vector<Pixel> out;
  for (int i = 0; i <= n; ++i) out.push_back({i, i});
  return out;
}

TEST_F(Planar, EdgeCasesLightTheirPixelsWithTheirWrites) {
  const LineCase cases[] = {
      {"coinciding end points", 77, 33, 77, 33, {{77, 33}}, 1},
      {"full row", 0, 9, 639, 9, RowRun(0, 639, 9), 2},
      {"run inside one byte", 3, 12, 5, 12, RowRun(3, 5, 12), 1},
      {"run inside one byte, reversed", 5, 12, 3, 12, RowRun(3, 5, 12), 1},
      {"run from a byte boundary", 16, 4, 36, 4, RowRun(16, 36, 4), 2},
      {"run across three bytes", 5, 4, 20, 4, RowRun(5, 20, 4), 3},
      {"45 degrees", 0, 0, 10, 10, Diagonal(10), 11},
      {"steep line (0,0)-(1,10)",
       0,
       0,
       1,
       10,
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}},
       11},
      {"shallow line: a full byte, then a step", 0, 0, 15, 1,
       [] {
         // The error starts at 2 - 15 = -13 and gains 2 a pixel, so it first turns positive at x =
         // 7 and the row changes right at the byte edge: one byte in each row, two writes.
         auto a = RowRun(0, 7, 0), b = RowRun(8, 15, 1);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }(),
       2},
      {"shallow line stepping inside a byte", 2, 0, 21, 1,
       [] {
         // The error starts at 2 - 19 = -17 and reaches 1 at x = 11, in the middle of byte 1. That
         // byte is written once in each row, giving bytes 0 and 1, then 1 and 2: four writes.
         auto a = RowRun(2, 11, 0), b = RowRun(12, 21, 1);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }(),
       4},
      {"vertical column", 13, 340, 13, 300, {}, 1},
      {"rising line", 600, 340, 100, 10, {}, -1},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetVideoMode(0x10);
    auto want = c.pixels.empty() ? ReferenceLine(c.x1, c.y1, c.x2, c.y2) : c.pixels;
    long ports = PortAccesses([&] {
      DrawLine(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
               static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2), 0x0B);
    });
    EXPECT_EQ(LitPixels(), std::set<Pixel>(want.begin(), want.end()));
    // The set comparison ignores colour, so each pixel's exact value is checked here.
    for (auto [x, y] : want) ASSERT_EQ(At(x, y), 0x0B) << x << "," << y;
    // Three registers set up, the bit-mask writes, four registers put back.
    int masks = c.maskWrites >= 0 ? c.maskWrites : ExpectedMaskWrites(c.x1, c.y1, c.x2, c.y2, want);
    EXPECT_EQ(ports, 3 + masks + 4);
    ExpectDefaultState(c.name);
  }
}

TEST_F(Planar, RunInsideOneByteIsOneWriteWithMask1Ch) {
  DrawLine(3, 0, 5, 0, 0x0F);
  // The leftmost pixel is the top bit, so pixels 3, 4 and 5 are 10h + 08h + 04h = 1Ch. Colour 0Fh
  // sets them in all four planes.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Vga().Plane(p)[0], 0x1C);
  EXPECT_EQ(PortAccesses([] { DrawLine(3, 1, 5, 1, 0x0F); }), 3 + 1 + 4);
}

TEST_F(Planar, LineAndItsReverseLightTheSamePixels) {
  const int lines[][4] = {{3, 7, 100, 40}, {100, 7, 3, 40}, {0, 349, 639, 0}, {5, 5, 9, 300}};
  for (const auto& l : lines) {
    SetVideoMode(0x10);
    DrawLine(static_cast<std::int16_t>(l[0]), static_cast<std::int16_t>(l[1]),
             static_cast<std::int16_t>(l[2]), static_cast<std::int16_t>(l[3]), 7);
    auto forward = LitPixels();
    SetVideoMode(0x10);
    DrawLine(static_cast<std::int16_t>(l[2]), static_cast<std::int16_t>(l[3]),
             static_cast<std::int16_t>(l[0]), static_cast<std::int16_t>(l[1]), 7);
    EXPECT_EQ(LitPixels(), forward) << l[0] << "," << l[1] << " - " << l[2] << "," << l[3];
  }
}

TEST_F(Planar, PutPixelSetsOnePixelAndKeepsItsNeighbours) {
  Noise(7);
  // Over noise, colour 0 has to clear bits as well as leave others alone, and F6h shows that only
  // the low four bits count: the pixel reads back as 6.
  const int points[][3] = {{0, 0, 0x0F}, {639, 349, 0x01}, {321, 100, 0x00}, {8, 3, 0xF6}};
  for (const auto& p : points) {
    std::array<std::uint8_t, 8> before{};
    // Masking off the low three bits gives the first pixel of the byte, 632 for x = 639.
    for (int i = 0; i < 8; ++i) before[i] = At((p[0] & ~7) + i, p[1]);
    long ports = PortAccesses([&] {
      PutPixel(static_cast<std::int16_t>(p[0]), static_cast<std::int16_t>(p[1]),
               static_cast<std::uint8_t>(p[2]));
    });
    EXPECT_EQ(ports, 6);
    EXPECT_EQ(At(p[0], p[1]), p[2] & 0x0F);
    for (int i = 0; i < 8; ++i) {
      if ((p[0] & ~7) + i == p[0]) continue;
      EXPECT_EQ(At((p[0] & ~7) + i, p[1]), before[i]);
    }
    ExpectDefaultState("PutPixel");
  }
}

// Many random lines over a noisy screen: DrawLine sets exactly the reference's pixels, XorLine
// flips exactly them, a second XorLine puts the screen back, and each one writes every byte of
// its run once.
TEST_F(Planar, RandomLinesMatchTheReference) {
  std::mt19937 rng(1992);
  std::vector<std::uint8_t> background(4 * kPlaneBytes), expected(4 * kPlaneBytes);
  // The 64 spare bytes let the last plane be copied from an offset of up to 63 without reading
  // past the end.
  std::vector<std::uint8_t> noise(4 * kPlaneBytes + 64);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  // Copies into existing storage, so the vector passed in must already hold four planes.
  auto snapshot = [&](std::vector<std::uint8_t>& out) {
    for (int p = 0; p < 4; ++p) std::memcpy(&out[p * kPlaneBytes], Vga().Plane(p), kPlaneBytes);
  };
  auto setPixel = [&](std::vector<std::uint8_t>& planes, int x, int y, std::uint8_t c, bool xr) {
    int off = y * 80 + x / 8, bit = 0x80 >> (x % 8);
    for (int p = 0; p < 4; ++p) {
      std::uint8_t& b = planes[p * kPlaneBytes + off];
      bool on = (c >> p) & 1;
      // XOR touches only the planes whose colour bit is set, while a plain draw also clears the
      // bit in the others.
      if (xr) {
        b = static_cast<std::uint8_t>(on ? b ^ bit : b);
      } else {
        b = static_cast<std::uint8_t>(on ? b | bit : b & ~bit);
      }
    }
  };
  for (int i = 0; i < 1500; ++i) {
    int x1 = static_cast<int>(rng() % 640), y1 = static_cast<int>(rng() % kRows), x2, y2;
    if (i % 3 == 0) {  // short lines: every octant and the byte edges close up
      // The offset runs from -20 to 20, and the clamp keeps the end point on the screen.
      x2 = std::clamp(x1 + static_cast<int>(rng() % 41) - 20, 0, 639);
      y2 = std::clamp(y1 + static_cast<int>(rng() % 41) - 20, 0, kRows - 1);
    } else {
      x2 = static_cast<int>(rng() % 640);
      y2 = static_cast<int>(rng() % kRows);
    }
    // Purely random end points would seldom give horizontal or vertical lines, which have write
    // counts of their own, so some are forced.
    if (i % 10 == 1) y2 = y1;
    if (i % 10 == 2) x2 = x1;
    auto colour = static_cast<std::uint8_t>(rng() % 16);
    bool xorLine = i % 2 == 1;
    SCOPED_TRACE(::testing::Message() << (xorLine ? "XorLine " : "DrawLine ") << x1 << "," << y1
                                      << " - " << x2 << "," << y2 << " colour " << int(colour));
    for (int p = 0; p < 4; ++p)  // the noise, shifted by a few bytes each time
      std::memcpy(Vga().MutablePlane(p), &noise[p * kPlaneBytes + (i % 64)], kPlaneBytes);
    snapshot(background);
    expected = background;
    auto pixels = ReferenceLine(x1, y1, x2, y2);
    for (auto [x, y] : pixels) setPixel(expected, x, y, colour, xorLine);

    auto draw = [&] {
      auto a = static_cast<std::int16_t>(x1), b = static_cast<std::int16_t>(y1);
      auto c = static_cast<std::int16_t>(x2), d = static_cast<std::int16_t>(y2);
      if (xorLine) {
        XorLine(a, b, c, d, colour);
      } else {
        DrawLine(a, b, c, d, colour);
      }
    };
    long ports = PortAccesses(draw);
    std::vector<std::uint8_t> got(4 * kPlaneBytes);
    snapshot(got);
    // Comparing whole planes also catches stray changes away from the line.
    ASSERT_TRUE(got == expected);
    ASSERT_EQ(ports, 3 + ExpectedMaskWrites(x1, y1, x2, y2, pixels) + 4);
    ExpectDefaultState("line");
    if (xorLine) {
      draw();
      snapshot(got);
      ASSERT_TRUE(got == background) << "the second XorLine did not undo the first";
    }
  }
}

}  // namespace

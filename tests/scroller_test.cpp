// The scroller's frame loop on a fresh machine: how long a run lasts, what the band, the DAC and
// the strip window hold after each frame, the masked window around the upload, and Esc.
#include "warp/scroller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/logo_pic.h"
#include "assets/strip_pic.h"
#include "demo/state.h"
#include "demo/velmora.h"
#include "host/outputs/png_file.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/rom_fonts.h"
#include "pc/trace.h"
#include "pc/vga.h"
#include "assets/column_font_widths.h"
#include "warp/column_font.h"
#include "warp/credits_text.h"
#include "warp/rainbow.h"
#include "warp/scroll_texts.h"

namespace {

constexpr const int* kWidths = column_font::kWidths;

// A distinctive mask for column k of a fixture glyph (the blank keeps no ink).
std::uint16_t FixtureMask(int code, int k) {
  if (code == ' ') return 0;
  return static_cast<std::uint16_t>(0x8001 | (code * 0x9E37 + k * 0x45D9) >> 1);
}

// A font block: the index, 6 bytes of filler, then the records in reverse code order, so that
// only the index finds them.
std::vector<std::uint8_t> FixtureFont() {
  std::vector<std::uint8_t> font(182, 0);
  font.insert(font.end(), 6, 0xA5);
  auto put = [&](int v) {
    font.push_back(static_cast<std::uint8_t>(v & 0xFF));
    font.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  for (int code = 122; code >= 32; --code) {
    auto at = font.size();
    font[2 * (code - 32)] = static_cast<std::uint8_t>(at & 0xFF);
    font[2 * (code - 32) + 1] = static_cast<std::uint8_t>(at >> 8);
    put(kWidths[code - 32]);
    for (int k = 0; k < kWidths[code - 32]; ++k) put(FixtureMask(code, k));
  }
  return font;
}

std::uint16_t Word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// What a run shows, worked out from the text and the font block: every character up to the end
// mark takes its width plus 3 frames (a blank before its columns, two after); the run then goes
// on to the next multiple of 20 frames, showing the characters after the end mark.
struct Expected {
  int frames = 0;
  std::vector<std::uint16_t> columns;  // the column of every frame, from the first
};

Expected Expect(const std::uint8_t* font, const std::uint8_t* text) {
  Expected e;
  int sum = 0;
  for (int i = 0; text[i] != '@'; ++i) sum += Word(font + Word(font + 2 * (text[i] - 32))) + 3;
  e.frames = (sum + 19) / 20 * 20;
  for (int i = 0; static_cast<int>(e.columns.size()) < e.frames; ++i) {
    if (text[i] == '@') continue;  // the end mark takes no column
    const std::uint8_t* rec = font + Word(font + 2 * (text[i] - 32));
    e.columns.push_back(0);
    for (int k = 0; k < Word(rec); ++k) e.columns.push_back(Word(rec + 2 + 2 * k));
    e.columns.push_back(0);
    e.columns.push_back(0);
  }
  e.columns.resize(static_cast<std::size_t>(e.frames));
  return e;
}

// Calls the probe at every retrace with the number of retraces since the run began. At retrace
// c the frames 1..c-1 are complete on screen.
class FrameProbe : public pc::HostLink {
 public:
  std::function<void(pc::Machine&, int)> probe;
  int frames = 0;
  void OnFrame(pc::Machine& m) override {
    ++frames;
    if (probe) probe(m, frames);
  }
};

struct Rig {
  pc::Machine m;
  pc::MachineScope scope{m};
  FrameProbe host;
  Rig() {
    ResetShowState();
    m.SetHost(&host);
    m.vga().SetMode(0x13);
    StripPic = kStripPic;
  }
  // One run; returns the frames it took.
  int Run(const std::string& text, const std::vector<std::uint8_t>& font) {
    return Run(reinterpret_cast<const std::uint8_t*>(text.c_str()), font.data());
  }
  int Run(const std::uint8_t* text, const std::uint8_t* font) {
    host.frames = 0;
    std::int64_t first = m.Frame();
    RunScroller(text, font);
    return static_cast<int>(m.Frame() - first);
  }
  std::uint8_t Px(int x, int y) { return m.vga().Pixel13(x, y); }
};

// The band pixel a column mask gives row r.
std::uint8_t BandPixel(std::uint16_t mask, int r) {
  return (mask >> (15 - r)) & 1 ? static_cast<std::uint8_t>(138 - r) : 0;
}

// Leaves the loop state as a finished earlier run might have, to show that a run resets it.
void LeaveStaleLoopState() {
  TextPos = 99;
  GlyphGap = 0;
  ColumnsLeft = 4;
  RotationPhase = 3;
  ScrollAbort = 1;
}

TEST(Scroller, RunLastsItsColumnsUpToTheNextRotationBoundary) {
  const std::vector<std::uint8_t> font = FixtureFont();
  struct Case {
    const char* text;
    int frames;
  } cases[] = {
      {"@  ", 0},          // ends before any frame
      {" @  ", 20},        // 11 frames, then on to the boundary
      {"W@  ", 20},        // 17 + 3: the end mark falls on the boundary
      {"W'@  ", 40},       // 20 + 4
      {"WW@  ", 40},       // exactly two rotations
      {"Hi, all@ z", 80},  // 14 + 7 + 5 + 11 + 12 + 7 + 7 = 63
      {"W@@  ", 20},       // a second end mark after the first costs nothing either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Rig rig;
    LeaveStaleLoopState();
    int frames = rig.Run(c.text, font);
    EXPECT_EQ(frames, Expect(font.data(), reinterpret_cast<const std::uint8_t*>(c.text)).frames);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(ScrollAbort, 1);
    EXPECT_EQ(RotationPhase, 20);
  }
}

TEST(Scroller, EndMarkFirstEndsBeforeAnyFrameIsDrawn) {
  Rig rig;
  for (int i = 0; i < 5120; ++i) ScrollBand[i] = static_cast<std::uint8_t>(i * 7);
  for (int e = 0; e < 256; ++e) WarpPalette[e] = static_cast<std::uint8_t>(e % 64);
  StripPattern = 0xFF;
  LeaveStaleLoopState();
  std::vector<std::uint8_t> screen(64000), dac(768);
  rig.m.vga().MoveFromA000(0, screen.data(), screen.size());
  for (int i = 0; i < 768; ++i) dac[i] = rig.m.vga().Dac(i / 3, i % 3);
  std::vector<std::uint8_t> band(ScrollBand, ScrollBand + 5120);
  pc::Ns before = rig.m.Now();

  EXPECT_EQ(rig.Run("@ABC", FixtureFont()), 0);
  EXPECT_LT(rig.m.Now() - before, 1000 * pc::kNsPerUs);  // no retrace waited for
  EXPECT_EQ(ScrollAbort, 1);
  EXPECT_EQ(StripPattern, 0xFF);
  EXPECT_EQ(RainbowPos, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(ScrollBand, ScrollBand + 5120), band);
  for (int e = 0; e < 256; ++e) ASSERT_EQ(WarpPalette[e], e % 64);
  std::vector<std::uint8_t> after(64000);
  rig.m.vga().MoveFromA000(0, after.data(), after.size());
  EXPECT_EQ(after, screen);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(rig.m.vga().Dac(i / 3, i % 3), dac[i]) << i;
}

// The band at rows 182-197 after every frame: the band it started with, moved left one pixel a
// frame, and the text's columns coming in at the right edge, row r in entry 138 - r.
TEST(Scroller, BandHoldsTheGlyphColumnsInTheirRowEntries) {
  const std::vector<std::uint8_t> font = FixtureFont();
  const std::string text = "Ay, Wq_ jolly!@  ";
  const Expected want = Expect(font.data(), reinterpret_cast<const std::uint8_t*>(text.c_str()));
  Rig rig;
  // The band a previous run left behind, and marks just above and below the band.
  std::vector<std::uint8_t> carried(5120);
  for (int i = 0; i < 5120; ++i)
    carried[i] = ScrollBand[i] = static_cast<std::uint8_t>(1 + i % 251);
  rig.m.vga().FillA000(181 * 320, 0xEE, 320);
  rig.m.vga().FillA000(198 * 320, 0xEE, 320);
  auto expectBand = [&](int done) {
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 320; ++x) {
        int age = 319 - x;  // frames since this pixel's column came in
        std::uint8_t v = done - age >= 1 ? BandPixel(want.columns[done - age - 1], r)
                                         : carried[320 * r + x + done];
        ASSERT_EQ(rig.Px(x, 182 + r), v) << "after frame " << done << " at " << x << "," << r;
      }
  };
  int checked = 0;
  rig.host.probe = [&](pc::Machine&, int c) {
    if (c < 2) return;
    expectBand(c - 1);
    ++checked;
  };
  int frames = rig.Run(text, font);
  EXPECT_EQ(frames, want.frames);
  EXPECT_EQ(checked, frames - 1);
  expectBand(frames);
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(rig.Px(x, 181), 0xEE);
    EXPECT_EQ(rig.Px(x, 198), 0xEE);
  }
  for (int i = 0; i < 5120; ++i) ASSERT_EQ(rig.Px(i % 320, 182 + i / 320), ScrollBand[i]);
}

// All three carried texts, with the carried font: each run lasts the frames its characters
// take, rounded up to a rotation, and its last band shows the last columns of the text.
TEST(Scroller, CarriedTextsRunForTheFramesOfTheirCharacters) {
  Rig rig;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("text " + std::to_string(n));
    const std::uint8_t* text = ScrollText(n);
    const Expected want = Expect(ColumnFontIndex(), text);
    ASSERT_GT(want.frames, 320);
    std::vector<std::uint8_t> previous(ScrollBand, ScrollBand + 5120);
    bool carriedOver = false;
    rig.host.probe = [&](pc::Machine&, int c) {
      if (c != 2) return;  // after the first frame: the previous run's band moved by one
      carriedOver = true;
      for (int i = 0; i < 5120; ++i)
        if (i % 320 != 319) {
          ASSERT_EQ(rig.Px(i % 320, 182 + i / 320), previous[i + 1]) << i;
        }
    };
    EXPECT_EQ(rig.Run(text, ColumnFontIndex()), want.frames);
    EXPECT_TRUE(carriedOver);
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(rig.Px(x, 182 + r), BandPixel(want.columns[want.frames - 320 + x], r))
            << x << "," << r;
  }
}

TEST(Rainbow, TriplesFollowTheColourWheel) {
  struct Case {
    int k, r, g, b;
  } cases[] = {
      {0, 63, 0, 0},   {1, 62, 1, 0},    {62, 1, 62, 0},  {63, 0, 63, 0},  {100, 0, 26, 37},
      {126, 0, 0, 63}, {150, 24, 0, 39}, {188, 62, 0, 1}, {189, 63, 0, 0}, {204, 48, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(RainbowCycle[3 * c.k + 0], c.r);
    EXPECT_EQ(RainbowCycle[3 * c.k + 1], c.g);
    EXPECT_EQ(RainbowCycle[3 * c.k + 2], c.b);
  }
  for (int i = 0; i < 48; ++i) EXPECT_EQ(RainbowCycle[189 * 3 + i], RainbowCycle[i]);
}

// DAC 123-138 after every frame: the 16 triples from RainbowPos on, bottom row first, whatever
// the tint; RainbowPos goes round 0..189 and carries into the next run.
TEST(Scroller, BandColoursAreTheRainbowWindowAtRainbowPos) {
  const std::vector<std::uint8_t> font = FixtureFont();
  Rig rig;
  RainbowPos = 170;
  ColourMode = 2;
  int total = 0;  // frames over both runs
  auto expectRainbow = [&](int done) {
    int pos = (170 + done) % 190;
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(rig.m.vga().Dac(123 + i, c), RainbowCycle[3 * (pos + i) + c])
            << "after frame " << done << " entry " << 123 + i;
  };
  rig.host.probe = [&](pc::Machine&, int c) {
    if (total + c >= 2) expectRainbow(total + c - 1);
  };
  total += rig.Run("WWW@  ", font);
  EXPECT_EQ(RainbowPos, (170 + total) % 190);
  ColourMode = 5;
  total += rig.Run("WWWWWWWWW@  ", font);
  EXPECT_EQ(total, 240);
  expectRainbow(total);
  EXPECT_EQ(RainbowPos, (170 + 240) % 190);
}

// DAC 20-119 after every frame: the levels of WarpPalette turned one place a frame within each
// group of 20, in the components ColourMode selects; the entries no frame writes keep theirs.
TEST(Scroller, LogoEntriesCarryTheTintOfColourMode) {
  const std::vector<std::uint8_t> font = FixtureFont();
  struct Case {
    std::uint8_t mode;
    bool r, g, b;
  } cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {3, 1, 1, 0}, {4, 0, 0, 1},
               {5, 1, 0, 1}, {6, 0, 1, 1}, {7, 1, 1, 1}};
  for (const Case& tint : cases) {
    SCOPED_TRACE("ColourMode " + std::to_string(tint.mode));
    Rig rig;
    std::uint8_t start[256];
    for (int e = 0; e < 256; ++e)
      start[e] = WarpPalette[e] = static_cast<std::uint8_t>(1 + e * 7 % 63);
    pc::Outp(0x3C8, 0);  // every entry a marker colour first
    for (int i = 0; i < 768; ++i) pc::Outp(0x3C9, 33);
    ColourMode = tint.mode;
    auto expectLogo = [&](int done) {
      for (int e = 0; e < 256; ++e) {
        if (e >= 123 && e <= 138) continue;  // the band's rainbow
        bool logo = e >= 20 && e < 120;
        int first = logo ? 20 + (e - 20) / 20 * 20 : 0;
        std::uint8_t v = logo ? start[first + ((e - first - done) % 20 + 20) % 20] : 33;
        ASSERT_EQ(rig.m.vga().Dac(e, 0), logo && !tint.r ? 0 : v)
            << "entry " << e << " frame " << done;
        ASSERT_EQ(rig.m.vga().Dac(e, 1), logo && !tint.g ? 0 : v)
            << "entry " << e << " frame " << done;
        ASSERT_EQ(rig.m.vga().Dac(e, 2), logo && !tint.b ? 0 : v)
            << "entry " << e << " frame " << done;
      }
    };
    rig.host.probe = [&](pc::Machine&, int c) {
      if (c >= 2) expectLogo(c - 1);
    };
    EXPECT_EQ(rig.Run("WW@  ", font), 40);
    expectLogo(40);
    for (int e = 0; e < 256; ++e) ASSERT_EQ(WarpPalette[e], start[e]) << "back in place at the end";
  }
}

// A tint key pressed during a run changes the logo from the next upload on, never the band.
TEST(Scroller, ColourModeIsReadEveryFrame) {
  Rig rig;
  for (int e = 0; e < 256; ++e) WarpPalette[e] = 40;
  std::uint8_t modeOfFrame[64] = {};
  rig.host.probe = [&](pc::Machine& m, int c) {
    if (c >= 2) {
      std::uint8_t mode = modeOfFrame[c - 1];
      for (int e = 20; e < 120; ++e)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(m.vga().Dac(e, k), (mode >> k) & 1 ? 40 : 0) << c;
      int pos = (c - 1) % 190;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(m.vga().Dac(123, k), RainbowCycle[3 * pos + k]);
    }
    ColourMode = modeOfFrame[c] = static_cast<std::uint8_t>(1 + c % 7);
  };
  EXPECT_EQ(rig.Run("WW@  ", FixtureFont()), 40);
}

// The strip window (x 260-319 of rows 162-177) under pattern 148 shows StripPic rows n..n+15,
// n going 0, 1, ..., 89, 0, ... on the 1st, 4th and 6th frame of every 8, across runs; under
// pattern 0 it never changes.
TEST(Scroller, StripStepsOnTheFirstFourthAndSixthFrameOfEight) {
  const std::vector<std::uint8_t> font = FixtureFont();
  std::vector<std::uint8_t> pic(12000);
  for (int i = 0; i < 12000; ++i) pic[i] = static_cast<std::uint8_t>(i / 60);  // the row number
  Rig rig;
  StripPic = pic.data();
  for (int y = 160; y < 182; ++y)
    rig.m.vga().FillA000(static_cast<std::uint16_t>(y * 320), 0xEE, 320);
  auto stepsAfter = [](int frames) {
    int steps = 0;
    for (int k = 1; k <= frames; ++k)
      steps += (k - 1) % 8 == 0 || (k - 1) % 8 == 3 || (k - 1) % 8 == 5;
    return steps;
  };
  auto expectWindow = [&](int steps) {
    for (int y = 160; y < 182; ++y)
      for (int x = 0; x < 320; ++x) {
        bool window = y >= 162 && y < 178 && x >= 260;
        auto v = static_cast<std::uint8_t>(window && steps > 0 ? (steps - 1) % 90 + y - 162 : 0xEE);
        ASSERT_EQ(rig.Px(x, y), v) << x << "," << y << " after " << steps << " steps";
      }
  };
  int total = 0;
  rig.host.probe = [&](pc::Machine&, int c) {
    if (total + c >= 2) expectWindow(stepsAfter(total + c - 1));
  };
  StripPattern = 148;
  total += rig.Run(std::string(13, 'W') + "@  ", font);
  EXPECT_EQ(total, 260);
  EXPECT_EQ(stepsAfter(260), 98);  // round all 90 rows and on again
  EXPECT_EQ(StripPattern, static_cast<std::uint8_t>(148 << 4 | 148 >> 4));  // turned, not reset
  EXPECT_EQ(StripOffset, 8 * 60);
  total += rig.Run("W' @  ", font);  // the next run goes on where this one stopped
  EXPECT_EQ(total, 300);
  expectWindow(stepsAfter(300));
  EXPECT_EQ(StripPattern, static_cast<std::uint8_t>(148 << 4 | 148 >> 4));  // 300 = 37 * 8 + 4

  // Pattern 0: the window keeps what it shows.
  std::vector<std::uint8_t> before(64000);
  rig.m.vga().MoveFromA000(0, before.data(), before.size());
  StripPattern = 0;
  std::uint16_t offset = StripOffset;
  rig.host.probe = [&](pc::Machine& m, int) {
    for (int y = 162; y < 178; ++y)
      for (int x = 260; x < 320; ++x) ASSERT_EQ(m.vga().Pixel13(x, y), before[y * 320 + x]);
  };
  EXPECT_EQ(rig.Run("WWW@  ", font), 60);
  EXPECT_EQ(StripOffset, offset);
  EXPECT_EQ(StripPattern, 0);
}

// Esc sets ScrollAbort at any moment; the run ends on the first frame after it at which the
// logo palette is back in place, at most 19 frames later.
TEST(Scroller, EscapeEndsTheRunAtTheNextRotationBoundary) {
  const std::vector<std::uint8_t> font = FixtureFont();
  for (int pressedAt : {1, 2, 13, 19, 20, 21, 40, 57}) {
    SCOPED_TRACE("Esc at retrace " + std::to_string(pressedAt));
    Rig rig;
    for (int e = 0; e < 256; ++e) WarpPalette[e] = static_cast<std::uint8_t>(e % 64);
    rig.host.probe = [&](pc::Machine&, int c) {
      if (c == pressedAt) ScrollAbort = 1;
    };
    int frames = rig.Run(std::string(50, 'W') + "@  ", font);
    EXPECT_EQ(frames, (pressedAt + 19) / 20 * 20);
    EXPECT_LT(frames - pressedAt, 20);
    EXPECT_EQ(RotationPhase, 20);
    for (int e = 0; e < 256; ++e) ASSERT_EQ(WarpPalette[e], e % 64);
  }
}

// The palette upload and the band copy happen with interrupts masked from the start of the
// retrace on: a timer interrupt due meanwhile is taken only after both, at the unmasking.
struct TimerWatch {
  std::vector<pc::Ns> late;  // handler runs inside a frame's masked window
  int afterUpload = 0;       // handler runs that found the frame's upload and band complete
  int bad = 0;               // ... and found it incomplete
  std::vector<std::uint8_t> band = std::vector<std::uint8_t>(5120);
  int pos = 0;
  bool armed = false;  // a retrace of the run has begun
} gTimer;

void TimerHandler() {
  pc::Machine& m = pc::M();
  pc::Ns since = m.Now() - pc::FrameStart(m.Frame());
  if (!gTimer.armed) since = -1;  // the retrace the run began in was not waited for
  // The polls around the retrace's first microsecond run with interrupts let in (up to 2 us in);
  // the 350 DAC writes of the upload follow, 1 us each, and only then are interrupts let in.
  if (since > 2 * pc::kPortAccessNs && since < 351 * pc::kPortAccessNs)
    gTimer.late.push_back(since);
  if (since >= 351 * pc::kPortAccessNs && since <= 352 * pc::kPortAccessNs) {
    bool done = true;
    for (int c = 0; c < 3; ++c)
      done &= m.vga().Dac(138, c) == RainbowCycle[3 * (gTimer.pos + 15) + c];
    for (int i = 0; i < 5120; ++i)
      done &= m.vga().Pixel13(i % 320, 182 + i / 320) == gTimer.band[i];
    (done ? gTimer.afterUpload : gTimer.bad)++;
  }
  pc::Outp(0x20, 0x20);  // end of interrupt
}

TEST(Scroller, InterruptsWaitUntilTheUploadAndBandCopyAreDone) {
  Rig rig;
  gTimer = TimerWatch{};
  pc::WriteVectorDirect(0x08, &TimerHandler);
  pc::Outp(0x43, 0x36);  // timer channel 0, low then high byte, square wave
  pc::Outp(0x40, 100);   // about 11.9 kHz: several ticks fall into every upload
  pc::Outp(0x40, 0);
  rig.host.probe = [&](pc::Machine&, int) {
    std::memcpy(gTimer.band.data(), ScrollBand, 5120);  // this frame's band and colours
    gTimer.pos = RainbowPos;
    gTimer.armed = true;
  };
  EXPECT_EQ(rig.Run("WWWWW@  ", FixtureFont()), 100);
  EXPECT_TRUE(gTimer.late.empty()) << gTimer.late.size() << " ticks taken inside the upload, first "
                                   << (gTimer.late.empty() ? 0 : gTimer.late[0]) << " ns in";
  EXPECT_GE(gTimer.afterUpload, 95);  // nearly every frame has a tick waiting at the unmasking
  EXPECT_EQ(gTimer.bad, 0);
}

// The whole show, headless and without a sound card: every scroller stage of the trace lasts the
// frames of its text; in the second the credits are typed from its frame 100 on, black letters
// over the logo's top cells. With VELMORA_PROOF_DIR set, writes pictures of the second run.
class StageFrames : public pc::TraceSink {
 public:
  std::map<std::string, std::int64_t> begin, end;
  void Line(std::string_view json) override {
    if (json.find("\"ev\":\"stage\"") == std::string_view::npos) return;
    auto name = json.substr(json.find("\"name\":\"") + 8);
    name = name.substr(0, name.find('"'));
    std::int64_t frame = std::atoll(std::string(json.substr(json.find("\"frame\":") + 8)).c_str());
    (json.find("\"begin\"") != std::string_view::npos ? begin : end)[std::string(name)] = frame;
  }
};

class SecondRunWatch : public pc::HostLink {
 public:
  StageFrames* stages = nullptr;
  int creditsChecked = 0;
  std::vector<int> pictures = {120, 137, 700, 2000};  // frames of the second run
  void OnFrame(pc::Machine& m) override {
    auto b = stages->begin.find("scroller2");
    if (b == stages->begin.end() || stages->end.count("scroller2")) return;
    int done = static_cast<int>(m.Frame() - b->second) - 1;  // frames of the run complete
    if (done >= 90 && done <= 400) CheckCredits(m, done);
    const char* dir = std::getenv("VELMORA_PROOF_DIR");
    for (int f : pictures)
      if (dir && f == done) {
        pc::Picture pic;
        m.vga().Render(pic);
        host::WritePng(std::string(dir) + "/scroller2_frame" + std::to_string(f) + ".png", pic);
      }
  }
  void CheckCredits(pc::Machine& m, int done) {
    ++creditsChecked;
    for (int i = 0; i < 31; ++i) {
      int t = done - 100 - i;
      int code = t < 0 ? -1 : CreditsText[32 * (t / 231) + i];
      for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x) {
          int px = 40 + 8 * i + x, py = 6 + r;
          auto ink =
              static_cast<std::uint8_t>(code < 0 ? 0 : (pc::kRomFont8x8[8 * code + r] << x) & 0x80);
          ASSERT_EQ(m.vga().Pixel13(px, py), kLogoPic[py * 320 + px] | ink)
              << "frame " << done << " of the second run, cell " << i;
        }
    }
  }
};

TEST(ScrollerShow, EachRunOfTheShowLastsItsTextsFrames) {
  pc::MachineConfig config;
  config.sound.present = false;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  StageFrames stages;
  SecondRunWatch watch;
  watch.stages = &stages;
  m.trace().SetSink(&stages);
  m.SetHost(&watch);
  m.LoadImage(VelmoraImage());
  ResetShowState();
  EXPECT_EQ(m.runTime().Run(&VelmoraProgram), 0);
  for (int n = 1; n <= 3; ++n) {
    std::string name = "scroller" + std::to_string(n);
    SCOPED_TRACE(name);
    ASSERT_TRUE(stages.begin.count(name) && stages.end.count(name));
    EXPECT_EQ(stages.end[name] - stages.begin[name],
              Expect(ColumnFontIndex(), ScrollText(n)).frames);
  }
  EXPECT_EQ(watch.creditsChecked, 311);
}

}  // namespace

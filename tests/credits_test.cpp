// The teletext credits: which characters stand in the 31 cells after every frame, the countdown,
// and that only bit 7 of the covered pixels ever changes.
#include "warp/credits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/strip_pic.h"
#include "demo/state.h"
#include "pc/machine.h"
#include "pc/rom_fonts.h"
#include "pc/vga.h"
#include "warp/column_font.h"
#include "warp/credits_text.h"
#include "warp/scroll_texts.h"
#include "warp/scroller.h"

namespace {

constexpr int kCycleFrames = 40 * (31 + 200) + 200;  // 9440

// A fresh machine in mode 13h whose screen holds arbitrary bytes, bit 7 set in about half.
struct Rig {
  pc::Machine m;
  pc::MachineScope scope{m};
  std::vector<std::uint8_t> start = std::vector<std::uint8_t>(64000);
  Rig() {
    ResetShowState();
    m.vga().SetMode(0x13);
    std::uint32_t state = 12345;
    for (auto& b : start) {
      state = state * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(state >> 16);
    }
    m.vga().MoveToA000(0, start.data(), start.size());
  }
  std::uint8_t Px(int x, int y) { return m.vga().Pixel13(x, y); }
};

// The character cell i shows after frame n of the credits, counted from the frame CreditsDelay
// was set to 100: the characters of a line come one a frame from frame 100 on, a line every
// 231 frames (31 typed, 200 standing), the whole text every 9440. -1: nothing typed there yet.
int CharacterAt(int n, int i) {
  int t = n - 100 - i;
  if (t < 0) return -1;
  int line = t % kCycleFrames / 231;
  if (line > 39) line = 39;  // the last line stands on while the end is read
  return CreditsText[32 * line + i];
}

// Checks bit 7 of every pixel of the 31 cells against the character that stands there, and
// bits 0-6 against the screen the rig began with.
void ExpectCells(Rig& rig, int n) {
  for (int i = 0; i < 31; ++i) {
    int code = CharacterAt(n, i);
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) {
        int px = 40 + 8 * i + x, py = 6 + r;
        std::uint8_t was = rig.start[py * 320 + px];
        auto bit7 = static_cast<std::uint8_t>(
            code < 0 ? was & 0x80 : (pc::kRomFont8x8[8 * code + r] << x) & 0x80);
        ASSERT_EQ(rig.Px(px, py), (was & 0x7F) | bit7)
            << "after frame " << n << ", cell " << i << " ('" << char(code) << "') at " << px << ","
            << py;
      }
  }
}

// Two whole cycles and a bit: one character a frame from frame 100, each line standing 200
// frames, the text again after 9440 frames. Nothing but bit 7 of the cells changes.
TEST(Credits, LinesAreTypedOneCharacterAFrameAndStand200Frames) {
  Rig rig;
  CreditsDelay = 100;
  const int frames = 100 + 2 * kCycleFrames + 300;
  for (int n = 1; n <= frames; ++n) {
    CreditsStep();
    // Every frame near the start of a line and of a cycle, every 7th frame elsewhere.
    int intoLine = (n - 100) % kCycleFrames % 231;
    if (n < 140 || intoLine < 33 || intoLine > 229 || n % 7 == 0) ExpectCells(rig, n);
  }
  ExpectCells(rig, frames);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      if (y >= 6 && y < 14 && x >= 40 && x < 288) continue;
      ASSERT_EQ(rig.Px(x, y), rig.start[y * 320 + x]) << x << "," << y;
    }
}

// The countdown wraps: from 0 it takes 65536 frames to the next step; from 64000 (the first
// run) and 65535 (the third) nothing is typed for that long.
TEST(Credits, CountdownRunsModulo65536) {
  for (int delay : {0, 64000, 65535}) {
    SCOPED_TRACE(delay);
    Rig rig;
    CreditsDelay = static_cast<std::uint16_t>(delay);
    int wait = delay == 0 ? 65536 : delay;
    for (int n = 1; n < wait; ++n) CreditsStep();
    EXPECT_EQ(CreditsPos, 0);
    for (int y = 6; y < 14; ++y)
      for (int x = 40; x < 288; ++x) ASSERT_EQ(rig.Px(x, y), rig.start[y * 320 + x]);
    CreditsStep();
    EXPECT_EQ(CreditsPos, 1);
    EXPECT_EQ(CreditsDelay, 1);
  }
}

// In the second scroller run (CreditsDelay 100 before it) the first cell is typed in frame 100
// and the line goes on one cell a frame; the next run goes on where this one stopped.
TEST(Credits, SecondRunTypesFromFrame100) {
  struct Probe : pc::HostLink {
    Rig* rig = nullptr;
    int frames = 0;  // retraces since the first run began
    void OnFrame(pc::Machine&) override {
      if (++frames >= 2) ExpectCells(*rig, frames - 1);
    }
  } probe;
  Rig rig;
  probe.rig = &rig;
  rig.m.SetHost(&probe);
  StripPic = kStripPic;
  CreditsDelay = 100;
  // 18 x (17 + 3) frames: the first line, its 200 frames, and most of the second line.
  const std::string first = std::string(18, 'W') + "@  ";
  RunScroller(reinterpret_cast<const std::uint8_t*>(first.c_str()), ColumnFontIndex());
  ASSERT_EQ(probe.frames, 360);
  ExpectCells(rig, 360);
  EXPECT_EQ(CreditsPos, 32 + 360 - 331 + 1);
  probe.frames = 360;
  RunScroller(reinterpret_cast<const std::uint8_t*>("WW@  "), ColumnFontIndex());
  ASSERT_EQ(probe.frames, 400);
  ExpectCells(rig, 400);
}

}  // namespace

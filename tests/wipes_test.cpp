// The tile wipes and the wipe stage: the cell tables, what one step draws, how long each pass
// takes, and the screen the stage leaves for the third text.
#include "warp/wipes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "assets/logo_pic.h"
#include "demo/state.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/vga.h"
#include "warp/fades.h"
#include "warp/wipe_tables.h"

namespace {

using Screen = std::vector<std::uint8_t>;  // the 64000 bytes at A000h

Screen Snapshot() {
  Screen s(64000);
  for (std::uint16_t i = 0; i < 64000; ++i) s[i] = pc::PeekA000(i);
  return s;
}

std::uint16_t CellOffset(int c, int r) {
  return static_cast<std::uint16_t>(6400 * r + 20 * c);
}

// The cells of the 16 x 9 grid (as column/row) whose 20x20 pixels differ between a and b.
std::set<std::pair<int, int>> ChangedCells(const Screen& a, const Screen& b) {
  std::set<std::pair<int, int>> out;
  for (int i = 0; i < 57600; ++i)
    if (a[i] != b[i]) out.insert({i % 320 / 20, i / 320 / 20});
  return out;
}

bool CellShows(const Screen& s, std::uint16_t offset, const std::uint8_t* tile) {
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (s[offset + 320 * y + x] != (tile ? tile[20 * y + x] : 0)) return false;
  return true;
}

// Counts retraces; the probe runs at each with the count so far.
class Frames : public pc::HostLink {
 public:
  void OnFrame(pc::Machine& m) override {
    ++count;
    if (probe) probe(m, count);
  }
  int count = 0;
  std::function<void(pc::Machine&, int)> probe;
};

// Mode 13h with the logo on the top 160 rows, its top row of cells again below it, and the band
// rows 180-199 holding a pattern.
struct WipeScreen {
  pc::Machine m;
  pc::MachineScope scope{m};
  Frames frames;
  WipeScreen() {
    ResetShowState();
    m.SetHost(&frames);
    m.vga().SetMode(0x13);
    pc::MoveToA000(0, kLogoPic, 51200);
    pc::MoveToA000(51200, kLogoPic, 6400);
    for (std::uint16_t i = 57600; i < 64000; ++i)
      pc::PokeA000(i, static_cast<std::uint8_t>(i * 7 + 3));
    frames.count = 0;
  }
};

TEST(WipeTables, AAndBHoldEveryCellOnceAndEveryTableHasItsSkipMarkers) {
  struct Table {
    const std::uint16_t* entries;
    int count;
  };
  const Table tables[] = {{WipeOrderA, 113}, {WipeOrderB, 43}, {WipeOrderC, 53}};
  std::set<std::uint16_t> grid;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 16; ++c) grid.insert(CellOffset(c, r));
  std::vector<int> usesAB(65536, 0);
  for (const Table& t : tables) {
    std::set<std::uint16_t> seen;
    for (int i = 0; i < t.count; ++i) {
      bool end = i < 3 || i >= t.count - 3;
      if (end) {
        EXPECT_EQ(t.entries[i], kSkipCell) << "entry " << i << " of " << t.count;
        continue;
      }
      EXPECT_TRUE(grid.count(t.entries[i])) << "entry " << i << " is not a cell";
      EXPECT_TRUE(seen.insert(t.entries[i]).second) << "entry " << i << " repeats a cell";
      if (t.entries != WipeOrderC) ++usesAB[t.entries[i]];
    }
  }
  for (std::uint16_t cell : grid) EXPECT_EQ(usesAB[cell], 1) << "cell at " << cell;
  // The listed orders, first and last cells.
  EXPECT_EQ(WipeOrderA[3], CellOffset(2, 5));
  EXPECT_EQ(WipeOrderA[109], CellOffset(15, 7));
  EXPECT_EQ(WipeOrderB[3], CellOffset(7, 4));
  EXPECT_EQ(WipeOrderB[39], CellOffset(8, 4));
  EXPECT_EQ(WipeOrderC[3], CellOffset(9, 5));
  EXPECT_EQ(WipeOrderC[49], CellOffset(1, 2));
}

TEST(TileBlit, CopiesAllFourHundredPixelsAndSkipsTheMarker) {
  WipeScreen w;
  pc::FillA000(0, 0x55, 64000);
  Screen before = Snapshot();
  TileBlit(FlipTiles[3], kSkipCell);
  TileClear(kSkipCell);
  EXPECT_EQ(Snapshot(), before);

  TileBlit(FlipTiles[3], CellOffset(15, 8));  // black pixels of the tile are copied too
  TileClear(CellOffset(0, 0));
  Screen after = Snapshot();
  EXPECT_TRUE(CellShows(after, CellOffset(15, 8), FlipTiles[3]));
  EXPECT_TRUE(CellShows(after, CellOffset(0, 0), nullptr));
  EXPECT_EQ(ChangedCells(before, after), (std::set<std::pair<int, int>>{{15, 8}, {0, 0}}));
  for (int i = 57600; i < 64000; ++i) ASSERT_EQ(after[i], 0x55) << "offset " << i;
}

// The first and last steps of a pass: what changes on the screen and what it shows after.
TEST(WipeSteps, FirstAndLastStepsOfWipeOutAndWipeIn) {
  struct Case {
    bool in;
    const std::uint16_t* order;
    int steps;
  };
  for (const Case& c :
       {Case{false, WipeOrderA, 110}, Case{false, WipeOrderC, 50}, Case{true, WipeOrderC, 50}}) {
    WipeScreen w;
    if (!c.in) {  // wipe C out of a screen where END stands
      for (int i = 3; i < c.steps + 3; ++i) TileBlit(FlipTiles[0], c.order[i]);
    }
    std::vector<Screen> afterStep;  // the screen after steps 0 .. steps-2 (seen at retrace 3k+4)
    Screen start = Snapshot();
    w.frames.probe = [&](pc::Machine&, int n) {
      if (n % 3 == 1 && n > 1) afterStep.push_back(Snapshot());
    };
    if (c.in)
      WipeIn(c.order, c.steps);
    else
      WipeOut(c.order, c.steps);
    Screen end = Snapshot();
    ASSERT_EQ(afterStep.size(), static_cast<std::size_t>(c.steps - 1));

    const std::uint16_t first = c.order[3], last = c.order[c.steps - 1];
    auto cellOf = [](std::uint16_t o) { return std::pair<int, int>{o % 320 / 20, o / 6400}; };
    EXPECT_EQ(ChangedCells(start, afterStep[0]), std::set{cellOf(first)});
    EXPECT_TRUE(CellShows(afterStep[0], first, c.in ? FlipTiles[3] : FlipTiles[1]));
    EXPECT_EQ(ChangedCells(afterStep.back(), end), std::set{cellOf(last)});
    EXPECT_TRUE(CellShows(end, last, c.in ? FlipTiles[0] : nullptr));
    // A cell passes through tiles 1, 2, 3 out (3, 2, 1 in) on three successive steps.
    const std::uint16_t second = c.order[4];
    EXPECT_TRUE(CellShows(afterStep[1], first, FlipTiles[2]));
    EXPECT_TRUE(CellShows(afterStep[2], first, c.in ? FlipTiles[1] : FlipTiles[3]));
    EXPECT_TRUE(CellShows(afterStep[3], first, c.in ? FlipTiles[0] : nullptr));
    EXPECT_TRUE(CellShows(afterStep[3], second, c.in ? FlipTiles[1] : FlipTiles[3]));
  }
}

TEST(WipeSteps, EachPassTakesThreeFramesAStepWithInterruptsOpen) {
  struct Case {
    bool in;
    const std::uint16_t* order;
    int steps, frames;
  };
  for (const Case& c : {Case{false, WipeOrderA, 110, 330}, Case{false, WipeOrderB, 40, 120},
                        Case{true, WipeOrderC, 50, 150}, Case{false, WipeOrderC, 50, 150}}) {
    WipeScreen w;
    int masked = 0;
    w.frames.probe = [&](pc::Machine& m, int) { masked += !m.InterruptsEnabled(); };
    std::uint8_t picMask = pc::Inp(0x21);
    if (c.in)
      WipeIn(c.order, c.steps);
    else
      WipeOut(c.order, c.steps);
    EXPECT_EQ(w.frames.count, c.frames) << c.steps << " steps";
    EXPECT_EQ(masked, 0);
    EXPECT_EQ(pc::Inp(0x21), picMask);
  }
}

// All but THE go, a pause, THE goes, END flips in, a pause, END goes.
TEST(WipeSequence, FourPassesAndTwoPausesLeaveTheGridBlack) {
  WipeScreen w;
  WaitRetrace();
  w.frames.count = 0;
  std::vector<std::pair<int, Screen>> changes;  // frame, screen, whenever the screen changed
  Screen last = Snapshot();
  w.frames.probe = [&](pc::Machine&, int n) {
    Screen now = Snapshot();
    if (now != last) changes.push_back({n, now});
    last = now;
  };
  const pc::Ns start = w.m.Now();
  WipeSequence();
  const pc::Ns elapsed = w.m.Now() - start;
  changes.push_back({w.frames.count + 1, Snapshot()});

  // 110 + 40 + 50 + 50 steps of three frames, and two pauses of 1500 ms (105 whole frames each).
  EXPECT_EQ(w.frames.count, 750 + 2 * 105);
  // The pass after a pause waits only for the rest of the frame the pause ended in.
  EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(pc::FrameStart(960)),
              static_cast<double>(pc::kNsPerMs));
  ASSERT_EQ(changes.size(), 250u);
  // Steps are three frames apart, except across the two pauses.
  std::vector<int> gaps;
  for (std::size_t i = 1; i < changes.size(); ++i)
    if (changes[i].first - changes[i - 1].first != 3) gaps.push_back(static_cast<int>(i));
  EXPECT_EQ(gaps, (std::vector<int>{110, 200}));
  EXPECT_EQ(changes[110].first - changes[109].first, 3 + 105);
  EXPECT_EQ(changes[200].first - changes[199].first, 3 + 105);

  auto blackGrid = [](const Screen& s) {
    for (int i = 0; i < 57600; ++i)
      if (s[i]) return false;
    return true;
  };
  // After the first pass only THE stands, in logo cells; after the second the grid is black.
  const Screen& afterA = changes[109].second;
  for (int i = 3; i < 40; ++i) {
    std::uint16_t o = WipeOrderB[i];
    for (int y = 0; y < 20; ++y)
      ASSERT_EQ(std::memcmp(&afterA[o + 320 * y], &kLogoPic[o + 320 * y], 20), 0) << o;
  }
  EXPECT_EQ(ChangedCells(afterA, Screen(64000, 0)).size(), 37u);
  EXPECT_TRUE(blackGrid(changes[149].second));
  // After the third, END stands in flat tiles.
  for (int i = 3; i < 50; ++i)
    EXPECT_TRUE(CellShows(changes[199].second, WipeOrderC[i], FlipTiles[0]));
  EXPECT_EQ(ChangedCells(changes[199].second, Screen(64000, 0)).size(), 47u);
  const Screen& end = changes.back().second;
  EXPECT_TRUE(blackGrid(end));
  for (std::uint16_t i = 57600; i < 64000; ++i)
    ASSERT_EQ(end[i], static_cast<std::uint8_t>(i * 7 + 3)) << "band row pixel " << i;
}

TEST(WipeStage, ClearsBitSevenAndTheBandBringsTheEmblemBackAndWipesAll) {
  WipeScreen w;
  // As the second run leaves things: credits in bit 7 of the top rows, a band, palette rotated.
  Screen top(6400);
  for (int i = 0; i < 6400; ++i) top[i] = static_cast<std::uint8_t>(i * 37 + 11);  // all 256 values
  pc::MoveToA000(0, top.data(), 6400);
  for (int i = 0; i < 5120; ++i) ScrollBand[i] = static_cast<std::uint8_t>(i | 1);
  for (int e = 0; e < 256; ++e) WarpPalette[e] = static_cast<std::uint8_t>(e % 64);
  WarpPalette[120] = WarpPalette[121] = WarpPalette[122] = 0;
  const Screen before = Snapshot();

  Screen atFirstFrame;
  int masked = 0;
  w.frames.probe = [&](pc::Machine& m, int n) {
    if (n == 1) atFirstFrame = Snapshot();
    masked += !m.InterruptsEnabled();
  };
  WipeStage();

  ASSERT_FALSE(atFirstFrame.empty());
  for (int i = 0; i < 6400; ++i)
    ASSERT_EQ(atFirstFrame[i], top[i] & 0x7F) << "row " << i / 320 << " x " << i % 320;
  EXPECT_TRUE(std::equal(before.begin() + 6400, before.end(), atFirstFrame.begin() + 6400));
  for (std::uint8_t b : ScrollBand) ASSERT_EQ(b, 0);
  // Two palette writes, 57 emblem steps of two frames, then the wipes.
  EXPECT_EQ(w.frames.count, 2 + 114 + 960);
  EXPECT_EQ(masked, 0);
  for (int e = 20; e <= 142; ++e) {
    int want = e <= 119 ? e % 64 : TargetGreys[e];
    if (e <= 122) {
      EXPECT_EQ(WarpPalette[e], want) << "WarpPalette entry " << e;
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(w.m.vga().Dac(e, c), want) << "DAC entry " << e;
  }
  const Screen after = Snapshot();
  for (int i = 0; i < 57600; ++i) ASSERT_EQ(after[i], 0) << "grid pixel " << i;
  EXPECT_TRUE(std::equal(before.begin() + 57600, before.end(), after.begin() + 57600));
}

}  // namespace

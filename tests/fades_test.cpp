// The fade-in after the first text: its palette on every frame, where it ends, how long it takes,
// and that without sound it leaves the voice driver alone.
#include "warp/fades.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/logo_pic.h"
#include "demo/state.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/vga.h"
#include "warp/wipe_tables.h"

namespace {

class Lines : public pc::TraceSink {
 public:
  void Line(std::string_view json) override { lines.emplace_back(json); }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(what) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

// Counts retraces and keeps, for every frame, the grey each palette entry shows during it. The
// show writes the DAC just after a retrace begins, so what frame n shows is seen at retrace n+1.
class GreyLog : public pc::HostLink {
 public:
  void OnFrame(pc::Machine& m) override {
    ++frames;
    if (frames < 2) return;
    std::vector<int> greys(256);
    for (int e = 0; e < 256; ++e) {
      greys[e] = m.vga().Dac(e, 0);
      if (m.vga().Dac(e, 1) != greys[e] || m.vga().Dac(e, 2) != greys[e]) greys[e] = -1;
    }
    shown.push_back(greys);  // shown[n - 1]: frame n
  }
  int Shown(int frame, int entry) const { return shown.at(frame - 1).at(entry); }
  int frames = 0;
  std::vector<std::vector<int>> shown;
};

// The warp screen as the first scroller run leaves it: mode 13h, the logo, a black palette.
struct WarpScreen {
  pc::Machine m;
  pc::MachineScope scope{m};
  GreyLog log;
  Lines trace;
  WarpScreen() {
    ResetShowState();
    m.SetHost(&log);
    m.trace().SetSink(&trace);
    m.vga().SetMode(0x13);
    SetGreys(WarpPalette, 0, 255);
    pc::MoveToA000(0, kLogoPic, 51200);
    log.frames = 0;
    log.shown.clear();
  }
};

TEST(WarpFadeIn, EndsOnTheBevelGreysWithTheEmblemBlack) {
  WarpScreen w;
  WarpFadeIn();
  for (int e = 0; e < 256; ++e) {
    int want = e >= 20 && e <= 119 ? TargetGreys[e] : e >= 120 && e <= 122 ? 0 : 44;
    EXPECT_EQ(WarpPalette[e], want) << "WarpPalette entry " << e;
  }
  // The DAC shows the same for 20..122 and nothing else was written.
  for (int e = 0; e < 255; ++e) {
    int want = e >= 20 && e <= 122 ? WarpPalette[e] : 0;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(w.m.vga().Dac(e, c), want) << "DAC entry " << e;
  }
  EXPECT_EQ(SoundOn, 0);
}

TEST(WarpFadeIn, WithoutSoundTakes228FramesAndMakesNoDriverCall) {
  WarpScreen w;
  WarpFadeIn();
  EXPECT_EQ(w.log.frames, 228);
  EXPECT_EQ(w.trace.Count("\"ev\":\"voice\""), 0);
}

// Flash (frames 1-90, two a level), settle (91-114, two a step), emblem out (115-228).
TEST(WarpFadeIn, FlashSettleAndEmblemFrameByFrame) {
  WarpScreen w;
  WarpFadeIn();
  ASSERT_EQ(w.log.shown.size(), 227u);
  struct Case {
    int frame, entry, grey;
  };
  const Case cases[] = {
      {1, 20, 0},     {2, 60, 0},     {3, 60, 1},     {4, 122, 1},    {44, 100, 21},
      {89, 21, 44},   {90, 120, 44},  {91, 20, 43},   {91, 21, 45},   {91, 62, 44},
      {91, 120, 45},  {92, 122, 43},  {113, 20, 32},  {113, 21, 56},  {114, 119, 56},
      {114, 120, 56}, {114, 121, 44}, {114, 122, 32}, {115, 120, 55}, {115, 121, 43},
      {115, 122, 31}, {115, 62, 44},  {175, 122, 1},  {177, 122, 0},  {177, 121, 12},
      {223, 120, 1},  {225, 120, 0},  {227, 121, 0},  {227, 21, 56},  {227, 80, 32},
  };
  for (const Case& c : cases)
    EXPECT_EQ(w.log.Shown(c.frame, c.entry), c.grey)
        << "frame " << c.frame << ", entry " << c.entry;
  // Every frame shows greys only, and the entries outside 20..122 stay black.
  for (int f = 1; f <= 227; ++f)
    for (int e = 0; e < 255; ++e) {
      if (e >= 20 && e <= 122)
        ASSERT_GE(w.log.Shown(f, e), 0) << "frame " << f << ", entry " << e;
      else
        ASSERT_EQ(w.log.Shown(f, e), 0) << "frame " << f << ", entry " << e;
    }
}

}  // namespace

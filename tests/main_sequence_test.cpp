// Whole runs of the show in virtual time: the order of the stages, the warp part's first screen,
// and the way out with and without Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "assets/logo_pic.h"
#include "demo/state.h"
#include "demo/velmora.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "pc/vga.h"
#include "pc/vga_tables.h"
#include "tests/trace_lines.h"

namespace {

using Lines = test_support::TraceLines;

// Calls the probe at every retrace while the warp part's mode 13h is on.
class WarpWatch : public pc::HostLink {
 public:
  // May be left empty. It gets the frame number counted from 1, because warpFrames goes up before
  // the call.
  std::function<void(pc::Machine&, int)> probe;
  int warpFrames = 0;
  void OnFrame(pc::Machine& m) override {
    // Retraces in other modes are not counted, so a probe's frame numbers do not depend on how
    // long the text screens last.
    if (m.vga().Mode() != 0x13) return;
    ++warpFrames;
    if (probe) probe(m, warpFrames);
  }
};

struct ShowRun {
  // Stays -1 until Run returns, so a run that gave no code cannot pass as exit 0.
  int code = -1;
  Lines trace;
};

// Plays one whole show on a machine of its own and leaves the exit code and trace in `run`. Key
// times are in seconds and are scaled to nanoseconds: 1.5 is queued at 1.5 * kNsPerSecond.
// EscapePressed and its like are globals that outlive the machine, so ResetShowState must come
// before Run, or one test's Esc could reach the next.
void RunShow(ShowRun& run, WarpWatch& watch,
             const std::vector<std::pair<double, std::uint8_t>>& keys = {}) {
  pc::MachineConfig config;
  config.sound.present = false;  // no card: no set-up questions
  pc::Machine m(config);
  pc::MachineScope scope(m);
  m.trace().SetSink(&run.trace);
  m.SetHost(&watch);
  m.LoadImage(VelmoraImage());
  for (auto [t, b] : keys) m.keyboard().Queue(static_cast<pc::Ns>(t * pc::kNsPerSecond), b);
  ResetShowState();
  run.code = m.runTime().Run(&VelmoraProgram);
}

}  // namespace

TEST(MainSequence, StagesInOrderFromTextModeToTextModeAndExitZero) {
  ShowRun run;
  WarpWatch watch;
  RunShow(run, watch);
  EXPECT_EQ(run.code, 0);
  std::vector<std::string> stages = run.trace.Matching("\"ev\":\"stage\"");
  std::vector<std::string> want;
  // Seven names by two phases make 14 entries. Comparing the whole list also catches a repeated,
  // extra or overlapping stage.
  for (const char* s : {"boot", "intro", "scroller1", "fadein", "scroller2", "wipe", "scroller3"})
    for (const char* p : {"begin", "end"})
      want.push_back(std::string("\"ev\":\"stage\",\"name\":\"") + s + "\",\"phase\":\"" + p +
                     "\"}");
  EXPECT_EQ(stages, want);
  std::vector<std::string> modes = run.trace.Matching("\"ev\":\"mode\"");
  // Guards the size() - 2 index below. The trace writes modes in decimal, so 19 is mode 13h and 3
  // is text mode.
  ASSERT_GE(modes.size(), 2u);
  EXPECT_EQ(modes[modes.size() - 2], "\"ev\":\"mode\",\"mode\":19}");
  EXPECT_EQ(modes.back(), "\"ev\":\"mode\",\"mode\":3}");
  std::vector<std::string> halts = run.trace.Matching("\"ev\":\"halt\"");
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(halts[0], "\"ev\":\"halt\",\"code\":0}");
  for (const auto& t : run.trace.Texts()) EXPECT_EQ(t.find("Terminated"), std::string::npos);
}

TEST(MainSequence, FirstWarpScreenRepeatsTheLogosTopRowAndBlacksThePalette) {
  ShowRun run;
  WarpWatch watch;
  // The assertions sit inside the probe, so a run that never reached frame 2 would pass without
  // this flag.
  bool checked = false;
  watch.probe = [&](pc::Machine& m, int frame) {
    // Frame 1 falls inside the palette blackout's retrace wait; by frame 2 the logo is copied.
    if (frame != 2) return;
    checked = true;
    pc::Vga& vga = m.vga();
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(vga.Pixel13(x, y), kLogoPic[y * 320 + x]);
    // Row 160 must equal logo row 0, and row 179 logo row 19.
    for (int y = 160; y < 180; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(vga.Pixel13(x, y), kLogoPic[(y - 160) * 320 + x]);
    for (int y = 180; y < 200; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(vga.Pixel13(x, y), 0) << x << "," << y;
    // The loop stops at 254: entry 255 is left out of the blackout and must still hold the mode's
    // default colour.
    for (int e = 0; e < 255; ++e)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(vga.Dac(e, c), 0) << "entry " << e;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(vga.Dac(255, c), pc::ModeDefaults(0x13).dac[255][c]);
  };
  RunShow(run, watch);
  EXPECT_TRUE(checked);
}

TEST(MainSequence, EscapeEndsWithTheTwoMessagesInOrder) {
  ShowRun run;
  WarpWatch watch;
  // Sets the flag directly at the third warp retrace, so the test does not depend on key timing.
  watch.probe = [](pc::Machine&, int frame) {
    if (frame == 3) EscapePressed = 1;
  };
  RunShow(run, watch);
  EXPECT_EQ(run.code, 0);
  std::vector<std::string> texts = run.trace.Texts();
  auto it = std::find(texts.begin(), texts.end(), "Terminated by pressing Esc.");
  ASSERT_NE(it, texts.end());
  // The first message could be the last text in the trace; this keeps the next line from reading
  // past the end.
  ASSERT_NE(it + 1, texts.end());
  EXPECT_EQ(*(it + 1), "Now you haven't seen the entire demo...     Too bad");
  // Esc in the first run skips the fade-in and the later runs.
  EXPECT_TRUE(run.trace.Matching("\"name\":\"fadein\"").empty());
  EXPECT_TRUE(run.trace.Matching("\"name\":\"scroller3\"").empty());
}

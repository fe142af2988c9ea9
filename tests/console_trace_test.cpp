// The trace records a console line when it is complete on screen: at its line end, or when the
// cursor moves away from it (GotoXY, a mode set, the BIOS's cursor service), at that moment.
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "tests/trace_lines.h"

namespace {

constexpr pc::Ns kMs = pc::kNsPerMs;

void WritesAndMoves() {
  pc::Write("ended by a line end");
  pc::M().AdvanceTo(100 * kMs);
  pc::WriteLn();
  pc::M().AdvanceTo(150 * kMs);
  pc::Write("left by GotoXY");
  pc::M().AdvanceTo(200 * kMs);
  pc::GotoXY(10, 10);
  pc::M().AdvanceTo(250 * kMs);  // the next write comes later
  pc::Write("left by a mode set");
  pc::M().AdvanceTo(300 * kMs);
  pc::Registers r;
  r.ax = 0x000E;
  pc::Intr(0x10, r);
  pc::M().AdvanceTo(350 * kMs);
  pc::SetDirectVideo(false);
  pc::Write("left by the cursor service");
  pc::M().AdvanceTo(400 * kMs);
  r.ax = 0x0200;
  r.dx = 0x0500;
  pc::Intr(0x10, r);
  pc::M().AdvanceTo(450 * kMs);
  pc::Write("still open at the end");
  pc::M().AdvanceTo(500 * kMs);
  pc::Halt(0);
}

TEST(ConsoleTrace, ALineIsRecordedWhenItIsCompleteOnScreen) {
  pc::Machine m;
  pc::MachineScope scope(m);
  test_support::TraceLines trace;
  m.trace().SetSink(&trace);
  ASSERT_EQ(m.runTime().Run(&WritesAndMoves), 0);
  const std::pair<const char*, double> expected[] = {
      {"ended by a line end", 0.1},
      {"left by GotoXY", 0.2},
      {"left by a mode set", 0.3},
      {"left by the cursor service", 0.4},
  };
  for (auto [line, at] : expected) {
    const double t = trace.TimeOf("\"line\":\"" + std::string(line) + "\"");
    EXPECT_GE(t, at) << line;
    EXPECT_LT(t, at + 0.001) << line;  // the move itself takes a service call's time
  }
  // A line nothing has completed is not recorded.
  EXPECT_LT(trace.TimeOf("still open at the end"), 0);
}

}  // namespace

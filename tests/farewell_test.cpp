// The farewell at every end of the program past the boot screen: the show's own end, Esc, a
// run-time error; the driver's terminate when sound was on; the exit chain going on after it.
#include "startup/farewell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/state.h"
#include "demo/velmora.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "startup/boot_screen.h"
#include "startup_helpers.h"

namespace {

using Text = std::vector<std::string>;
using startup_test::kFarewell;

// The last n console lines.
Text Last(const Text& all, std::size_t n) {
  // The clamp keeps the start iterator inside the vector: with 3 lines and n = 5 all 3 come back,
  // and the caller's comparison then fails on the length.
  return Text(all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end());
}

// Runs the program on a new machine and returns its exit code. Each entry of bytes is a time in
// seconds and one raw scan code, so a key press takes two entries, make and break.
int RunProgram(startup_test::Lines& trace, const pc::MachineConfig& config, void (*program)(),
               const std::vector<std::pair<double, std::uint8_t>>& bytes = {}) {
  pc::Machine m(config);
  pc::MachineScope scope(m);
  m.trace().SetSink(&trace);
  m.LoadImage(VelmoraImage());
  for (auto [t, b] : bytes) m.keyboard().Queue(static_cast<pc::Ns>(t * pc::kNsPerSecond), b);
  ResetShowState();
  return m.runTime().Run(program);
}

pc::MachineConfig NoCard() {
  pc::MachineConfig config;
  config.sound.present = false;
  return config;
}

void StartupThenRunError() {
  IdentifyCpu();
  BootScreen();
  pc::RunError(204);
}

int gBeforeRan = 0;
pc::FarProc gBeforeNext = nullptr;
// Puts back the link saved at installation before leaving its mark, so the chain can go on to the
// handlers below it.
void HookedBefore() {
  pc::ExitChain() = gBeforeNext;
  gBeforeRan = 1;
}
// Hooks the chain before the startup code does. HookedBefore therefore runs only if whatever
// startup puts on top hands the chain on.
void StartupAfterAHookOfItsOwn() {
  gBeforeNext = pc::ExitChain();
  pc::ExitChain() = &HookedBefore;
  startup_test::StartupOnly();
}

}  // namespace

TEST(Farewell, FollowsTheShowsOwnEndAndTerminatesTheDriverFirst) {
  startup_test::Lines trace;
  pc::MachineConfig config;  // a card at 220h, line 7
  // Y goes down at 0.1 s and up at 0.15 s; the break code is the make code plus 80h.
  EXPECT_EQ(RunProgram(trace, config, &VelmoraProgram, {{0.1, 0x15}, {0.15, 0x95}}), 0);
  Text texts = trace.Texts();
  EXPECT_EQ(Last(texts, kFarewell.size()), kFarewell);
  // The driver is terminated before the first farewell line, and nothing is sent after it.
  std::size_t terminate = 0, firstLine = 0, lastVoice = 0;
  // terminate and lastVoice keep the last match, firstLine the first. Index 0 also stands for "not
  // found".
  for (std::size_t i = 0; i < trace.lines.size(); ++i) {
    const std::string& l = trace.lines[i];
    if (l.find("\"ev\":\"voice\",\"fn\":9}") != std::string::npos) terminate = i;
    if (l.find("\"ev\":\"voice\"") != std::string::npos) lastVoice = i;
    if (!firstLine && l.find("\"line\":\"Morvane Velmora\"") != std::string::npos) firstLine = i;
  }
  // Without this check a trace with no driver calls would pass the next one as 0 == 0.
  EXPECT_GT(terminate, 0u);
  EXPECT_EQ(lastVoice, terminate);
  EXPECT_LT(terminate, firstLine);
}

TEST(Farewell, ComesAfterTheEscMessages) {
  startup_test::Lines trace;
  EXPECT_EQ(RunProgram(trace, NoCard(), &VelmoraProgram, {{40.0, 0x01}, {40.1, 0x81}}), 0);
  Text want = {"Terminated by pressing Esc.",
               "Now you haven't seen the entire demo...     Too bad"};
  want.insert(want.end(), kFarewell.begin(), kFarewell.end());
  // Comparing the whole tail also proves that nothing is printed between the Esc messages and the
  // farewell.
  EXPECT_EQ(Last(trace.Texts(), want.size()), want);
  EXPECT_TRUE(trace.Matching("\"ev\":\"voice\"").empty()) << "no sound: the driver is left alone";
}

TEST(Farewell, FollowsARunTimeErrorAndKeepsItsCode) {
  startup_test::Lines trace;
  // The exit code must still be the error's 204 after the farewell has been written.
  EXPECT_EQ(RunProgram(trace, NoCard(), &StartupThenRunError), 204);
  EXPECT_EQ(Last(trace.Texts(), kFarewell.size()), kFarewell);
}

TEST(Farewell, PutsBackTheChainItFound) {
  startup_test::Lines trace;
  // A global outlives the machine, so the mark is cleared before the run.
  gBeforeRan = 0;
  EXPECT_EQ(RunProgram(trace, NoCard(), &StartupAfterAHookOfItsOwn), 0);
  EXPECT_EQ(gBeforeRan, 1);
  EXPECT_EQ(Last(trace.Texts(), kFarewell.size()), kFarewell);
}

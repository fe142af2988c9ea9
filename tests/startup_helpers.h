// What the start-up tests share: a trace that keeps its lines, the console lines of a run, and
// the short program that runs the start-up units and halts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "demo/state.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "pc/trace.h"
#include "startup/boot_screen.h"
#include "startup/identify_cpu.h"
#include "tests/trace_lines.h"

namespace startup_test {

using Lines = test_support::TraceLines;

// The start-up units as the program runs them, then a halt.
inline void StartupOnly() {
  IdentifyCpu();
  BootScreen();
  pc::Halt(0);
}

// Set-1 make and break codes of a key the dialogue takes.
inline void QueueKey(pc::Machine& m, pc::Ns at, char key) {
  static const std::string kDigits = "1234567890";
  std::uint8_t code = 0;
  auto d = kDigits.find(key);
  if (d != std::string::npos)
    code = static_cast<std::uint8_t>(0x02 + d);
  else if (key == 'y')
    code = 0x15;
  else if (key == 'n')
    code = 0x31;
  else if (key == 'x')
    code = 0x2D;
  m.keyboard().Queue(at, code);
  m.keyboard().Queue(at + 50 * pc::kNsPerMs, static_cast<std::uint8_t>(code | 0x80));
}

// The farewell's lines, exactly, as the console prints them at every end past the boot screen.
inline const std::vector<std::string> kFarewell = {
    "",
    "",
    "Morvane Velmora",
    "Second Release, Smaller and better.",
    "Released Sunday 15th of March 1992.",
    "",
    "Contact :   Morvane",
    "            Lantern Row 17",
    "            9999 Nowhere Harbour",
    "            Fictonia",
    "",
    "",
};

struct StartupRun {
  int code = -1;
  Lines trace;
};

}  // namespace startup_test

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

namespace startup_test {

class Lines : public pc::TraceSink {
 public:
  void Line(std::string_view json) override { lines.emplace_back(json); }
  std::vector<std::string> lines;

  // Each console line, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      auto p = l.find("\"ev\":\"text\",\"line\":\"");
      if (p == std::string::npos) continue;
      p += 20;
      out.push_back(l.substr(p, l.rfind('"') - p));
    }
    return out;
  }
  // The lines holding what, from "ev" on (time and frame cut off).
  std::vector<std::string> Matching(const std::string& what) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.find(what) != std::string::npos) out.push_back(l.substr(l.find("\"ev\"")));
    return out;
  }
  // Show time in seconds of the first line holding what, or -1.
  double TimeOf(const std::string& what) const {
    for (const auto& l : lines)
      if (l.find(what) != std::string::npos) return std::stod(l.substr(5));
    return -1;
  }
};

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

struct StartupRun {
  int code = -1;
  Lines trace;
};

}  // namespace startup_test

// However the program ends once the voice driver is set up, the driver is terminated (function 9)
// and gives its interrupt vector back before the program leaves; without a set-up it is never
// called at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/run/session.h"

namespace {

namespace fs = std::filesystem;
constexpr pc::Ns kMs = pc::kNsPerMs;

struct EndCase {
  const char* what;
  std::vector<host::KeyScript> keys;
  bool card;
  int status;
  bool terminated;  // function 9 is called, once, and the card's vector comes back after it
};

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Index of the first (or last) line holding what, or -1.
int Find(const std::vector<std::string>& lines, const std::string& what, bool last = false) {
  int found = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].find(what) != std::string::npos) {
      found = i;
      if (!last) break;
    }
  return found;
}

TEST(DriverExit, EveryEndAfterTheSetUpTerminatesTheDriverFirst) {
  const EndCase cases[] = {
      // Ctrl-Break at a console write of the boot screen after the answer: status 255.
      {"Ctrl-Break after the set-up",
       {{"y", 0}, {"ctrl", 1500 * kMs, 200 * kMs}, {"break", 1550 * kMs}},
       true,
       255,
       true},
      {"Ctrl-Break before the question",
       {{"ctrl", 500 * kMs, 200 * kMs}, {"break", 550 * kMs}, {"y", 800 * kMs}},
       true,
       255,
       false},
      {"Esc in the first scroller run", {{"y", 0}, {"esc", 40000 * kMs}}, true, 0, true},
      {"no card", {{"esc", 40000 * kMs}}, false, 0, false},
  };
  const fs::path dir =
      fs::temp_directory_path() / ("velmora_driver_exit_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    host::SessionOptions o;
    o.headless = true;
    o.printLastScreen = false;
    o.keys = c.keys;
    o.machine.sound.present = c.card;
    o.tracePath = (dir / "trace.jsonl").string();
    std::string error;
    EXPECT_EQ(host::RunHeadless(o, &error), c.status) << error;
    const auto lines = Lines(o.tracePath);
    const int setUp = Find(lines, "\"ev\":\"voice\",\"fn\":5");
    const int terminate = Find(lines, "\"ev\":\"voice\",\"fn\":9");
    const int halt = Find(lines, "\"ev\":\"halt\"");
    EXPECT_EQ(terminate >= 0, c.terminated);
    if (!c.terminated) continue;
    EXPECT_EQ(Find(lines, "\"ev\":\"voice\",\"fn\":9", true), terminate) << "called once";
    EXPECT_GT(terminate, setUp);
    EXPECT_GT(terminate, halt);
    // Interrupt line 7's vector (0Fh) comes back after the termination, and the run time's
    // Ctrl-Break vector (1Bh) last of all.
    const int cardVector = Find(lines, "\"ev\":\"vector\",\"n\":15", true);
    const int breakVector = Find(lines, "\"ev\":\"vector\",\"n\":27", true);
    EXPECT_GT(cardVector, terminate);
    EXPECT_GT(breakVector, cardVector);
  }
  fs::remove_all(dir);
}

}  // namespace

// One run of the show on a fresh machine, as the command line asked for it: headless or with a
// window, scripted keys, screenshots, trace.
#pragma once

#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/config.h"
#include "pc/machine.h"

namespace host {

struct KeyScript {
  std::string key;       // esc, space, enter, f1-f12, 0-9, a-z
  pc::Ns at = 0;         // press time
  pc::Ns holdNs = 100 * pc::kNsPerMs;
};

struct ScreenshotRequest {
  pc::Ns at = 0;
  std::string path;
};

struct SessionOptions {
  bool headless = false;
  std::vector<KeyScript> keys;
  std::vector<ScreenshotRequest> screenshots;
  std::string tracePath;
  pc::MachineConfig machine;
};

// Set-1 scan code bytes for pressing and releasing a named key; false for an unknown name.
bool ScanCodesFor(const std::string& key, std::vector<unsigned char>& press,
                  std::vector<unsigned char>& release);

// Runs the whole show headless; returns the exit status (the show's exit code, or 3 when the
// show waited for a key that no script would give).
int RunHeadless(const SessionOptions& options, std::string* error = nullptr);

}  // namespace host

// The program's command line, with the settings file below it. Parsing only fills in the options
// (reading the settings file is all it does on disk): nothing is written or started, so a bad
// argument or a broken settings file ends the program before anything runs.
#pragma once

#include <string>

#include "host/run/session.h"

namespace host {

struct CommandLine {
  bool run = false;  // false: print and exit with status
  int status = 0;
  std::string out;  // for standard output (--help, --version)
  // For standard error: one line naming the bad argument and what is wrong with it (at most 200
  // characters), then one line pointing to --help.
  std::string err;
};

// settingsPath: the settings file a window run reads when no --config names one (see
// DefaultSettingsPath); empty reads none.
CommandLine ParseCommandLine(int argc, const char* const* argv, SessionOptions& options,
                             const std::string& settingsPath = {});

// Limits that fit the show: scripted keys in one run, and show times (and hold durations) up to
// a day.
constexpr std::size_t kMaxScriptedKeys = 100000;
constexpr pc::Ns kMaxShowTimeNs = 24 * 3600 * pc::kNsPerSecond;

// Show time from text: seconds as a plain decimal number (12, 0.5, 3.25), exact to the
// nanosecond, at most kMaxShowTimeNs; false for anything else.
bool ParseSeconds(const std::string& text, pc::Ns& out);

}  // namespace host

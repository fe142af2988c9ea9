// The program's command line. Parsing only fills in the options: nothing is opened or started,
// so a bad argument ends the program before anything runs.
#pragma once

#include <string>

#include "host/core/session.h"

namespace host {

struct CommandLine {
  bool run = false;  // false: print and exit with status
  int status = 0;
  std::string out;  // for standard output (--help, --version)
  std::string err;  // for standard error: one line naming the bad argument, then the usage
};

CommandLine ParseCommandLine(int argc, const char* const* argv, SessionOptions& options);

// Show time from text: seconds as a plain decimal number (12, 0.5, 3.25), exact to the
// nanosecond; false for anything else.
bool ParseSeconds(const std::string& text, pc::Ns& out);

}  // namespace host

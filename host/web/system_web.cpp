// The program's place and start in a web page: there is no program file, no settings file, no
// terminal and no module to load. The show's own file comes from the program image
// (web_main.cpp's ImageFile), so nothing asks for a file by the program's path.
#include "host/platform/system.h"
#include "host/run/stop_watcher.h"

namespace host::platform {

std::string SelfExecutablePath() {
  return {};
}

std::string ProgramDirectory() {
  return {};
}

std::string DefaultSettingsPath() {
  return {};
}

const char* const kVideoModuleName = "";

void* LoadModuleFunction(const std::string&, const char*, std::string* why) {
  if (why) *why = "a web page loads no modules";
  return nullptr;
}

bool IsTerminal(std::FILE*) {
  return false;
}

std::vector<std::string> StartProgram(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

QuietStderr::QuietStderr() {
  saved_ = -1;  // nothing to put back: a page has no standard error of its own to quiet
}
QuietStderr::~QuietStderr() = default;

}  // namespace host::platform

// A page has no stops from outside (no signals, no console): no watcher waits for its runs.

namespace host {

RunInProgress::RunInProgress() = default;
RunInProgress::~RunInProgress() = default;
void RunInProgress::Ended(int) {}

}  // namespace host

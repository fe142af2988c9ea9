// The program's place and start on a POSIX system.
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "host/platform/system.h"

namespace host::platform {

std::string SelfExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramDirectory() {
  std::string path = SelfExecutablePath();
  return path.substr(0, path.rfind('/') + 1);
}

std::string DefaultSettingsPath() {
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/velmora/velmora.ini";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/velmora/velmora.ini";
  return {};
}

int ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

bool IsTerminal(std::FILE* stream) {
  return stream && ::isatty(::fileno(stream)) == 1;
}

std::vector<std::string> StartProgram(int argc, char** argv) {
  // A standard stream closed by the caller (>&-) would be reused by the next file opened, and
  // the last screen printed into a trace. Each closed one is held by /dev/null opened for
  // reading only, so writes to it still fail (and are reported) while no output file can take
  // its place.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  return std::vector<std::string>(argv, argv + argc);
}

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  saved_ = ::dup(2);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
  if (null >= 0) ::close(null);
}

QuietStderr::~QuietStderr() {
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
}

}  // namespace host::platform

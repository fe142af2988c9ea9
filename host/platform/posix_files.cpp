#include "host/platform/posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

namespace host {

void PosixFiles::Map(std::string dosPath, std::string realPath) {
  dosPath_ = std::move(dosPath);
  realPath_ = std::move(realPath);
}

int PosixFiles::OpenRead(const std::string& dosPath) {
  if (dosPath != dosPath_ || realPath_.empty()) return -1;
  return ::open(realPath_.c_str(), O_RDONLY | O_CLOEXEC);
}

long PosixFiles::Read(int handle, void* buffer, long n) {
  long total = 0;
  while (total < n) {
    ssize_t got =
        ::read(handle, static_cast<char*>(buffer) + total, static_cast<size_t>(n - total));
    if (got < 0) return -1;
    if (got == 0) break;
    total += got;
  }
  return total;
}

void PosixFiles::Close(int handle) {
  ::close(handle);
}

std::string SelfExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace host

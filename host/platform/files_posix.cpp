// The host's files on a POSIX system (Linux; the web page's file system too).
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/platform/files.h"

namespace host::platform {

namespace {

int Fd(FileHandle file) {
  return static_cast<int>(file);
}

}  // namespace

bool IsSeparator(char c) {
  return c == '/';
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string ErrorText(int err) {
  return std::strerror(err);
}

std::string TargetProblem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (S_ISLNK(st.st_mode)) {
    // A link stands for what it leads to. One to a FIFO, device or directory, or to an open
    // file of a process (/dev/stdout, /dev/stderr), is refused like that itself: replacing it
    // would never write where it was meant to, and would take a name away from the system.
    char to[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
    if (n > 0 && std::string(to, static_cast<std::size_t>(n)).rfind("/proc/", 0) == 0)
      return "not a regular file";
    struct stat dest {};
    if (::stat(path.c_str(), &dest) != 0) return "";  // leads nowhere: replaced
    if (S_ISDIR(dest.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(dest.st_mode)) return "not a regular file";
    return "";
  }
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return "";
}

int ResolveDirectory(const std::string& dir, std::string* resolved) {
  char real[PATH_MAX];
  if (!::realpath(dir.c_str(), real)) return errno;
  struct stat st {};
  if (::stat(real, &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  *resolved = real;
  return 0;
}

std::string FileKey(const std::string& resolvedDir, const std::string& name) {
  return resolvedDir + (resolvedDir == "/" ? "" : "/") + name;
}

int DirectoryWritable(const std::string& dir) {
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int CreateTemporary(const std::string& path, FileHandle* file) {
  int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  *file = fd;
  return 0;
}

int WriteAt(FileHandle file, const void* p, std::size_t n, std::uint64_t at) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  while (n > 0) {
    ssize_t w = ::pwrite(Fd(file), bytes, n, static_cast<off_t>(at));
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return ENOSPC;
    bytes += w;
    n -= static_cast<std::size_t>(w);
    at += static_cast<std::uint64_t>(w);
  }
  return 0;
}

int ReadAt(FileHandle file, void* p, std::size_t n, std::uint64_t at) {
  auto* bytes = static_cast<unsigned char*>(p);
  while (n > 0) {
    ssize_t r = ::pread(Fd(file), bytes, n, static_cast<off_t>(at));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return -1;
    bytes += r;
    n -= static_cast<std::size_t>(r);
    at += static_cast<std::uint64_t>(r);
  }
  return 0;
}

void StartWriteback(FileHandle file, std::uint64_t at, std::size_t n) {
  ::sync_file_range(Fd(file), static_cast<off_t>(at), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

int FinishTemporary(FileHandle file) {
  // EINVAL: a file system that has no sync at all; the data is as safe as it can be made there.
  while (::fsync(Fd(file)) != 0 && errno != EINVAL) {
    if (errno != EINTR) {
      int err = errno;
      ::close(Fd(file));
      return err;
    }
  }
  // close() may report a late write error (network file systems); EINTR still closes on Linux.
  if (::close(Fd(file)) != 0 && errno != EINTR) return errno;
  return 0;
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::close(Fd(file));
}

int MoveOver(const std::string& temp, const std::string& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
  // Make the rename itself durable; the data already is.
  std::string dir, name;
  SplitPath(target, dir, name);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

void RemoveFile(const char* path) {
  ::unlink(path);
}

bool RandomBytes(unsigned char* p, std::size_t n) {
  return ::getrandom(p, n, GRND_NONBLOCK) == static_cast<ssize_t>(n);
}

static_assert(sizeof(sigset_t) <= sizeof(std::uint64_t[16]));

StopsHeld::StopsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(saved_));
}

StopsHeld::~StopsHeld() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

FileKind KindOf(const std::string& path, std::uint64_t* size, int* err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::kMissing;
    if (err) *err = errno;
    return FileKind::kUnreadable;
  }
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  if (!S_ISREG(st.st_mode)) return FileKind::kOther;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return FileKind::kRegular;
}

bool IsLink(const std::string& path, std::string* to) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  if (to) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) *to = resolved;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::FILE* OpenForReading(const std::string& path) {
  return std::fopen(path.c_str(), "rb");
}

int MakePrivateDirectory(const std::string& dir) {
  return ::mkdir(dir.c_str(), 0700) == 0 ? 0 : errno;
}

bool FileMode(const std::string& path, unsigned* mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

void SetFileMode(const std::string& path, unsigned mode) {
  ::chmod(path.c_str(), mode);
}

FileHandle OpenRead(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

long ReadSome(FileHandle file, void* buffer, long n) {
  long total = 0;
  while (total < n) {
    ssize_t got =
        ::read(Fd(file), static_cast<char*>(buffer) + total, static_cast<size_t>(n - total));
    if (got < 0) return -1;
    if (got == 0) break;
    total += got;
  }
  return total;
}

}  // namespace host::platform

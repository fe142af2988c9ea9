#include "host/outputs/output_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "host/outputs/message_text.h"
#include "host/platform/files.h"

namespace host {

namespace {

// Writes are collected into blocks this large: a sound file changes level thousands of times a
// second, and one system call per change would cost more than the show itself.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// The registry of live temporaries: fixed slots of plain characters, so that a signal handler
// can walk it and unlink every path without allocating or locking.
constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2, kRemoved = 3 };
struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};
Slot g_slots[kSlots];

// Held while a temporary comes into being or goes (created and registered, moved over its target
// or removed, and unregistered), and by RemoveLiveTemporaries as the program ends: so that a stop
// taken on another thread never ends the program between a file's creation and its registration,
// which would leave the file behind.
std::timed_mutex g_temporaries;

void RemoveRegistered() {
  for (Slot& s : g_slots) {
    // Marked first, so that its file is never committed after this: on Windows a file removed
    // while it is open could otherwise still be kept.
    int live = kLive;
    if (s.state.compare_exchange_strong(live, kRemoved)) platform::RemoveFile(s.path);
  }
}

int Register(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].state.store(kLive);
      return i;
    }
  }
  return -1;  // more open outputs than slots: still written, just not removable from a signal
}

void Unregister(int slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree);
}

// A file name as messages show it: control characters as ?, and a long name shortened in the
// middle, so that a message stays one line of a readable length with its reason still at the end.
std::string Shown(const std::string& path) {
  constexpr std::size_t kMax = 120, kHead = 60;
  std::string s = Printable(path);
  if (s.size() <= kMax) return s;
  // Never half a UTF-8 character on either side of the cut.
  std::size_t head = kHead, tail = s.size() - (kMax - kHead - 3);
  while (head > 0 && Utf8Continuation(s[head])) --head;
  while (tail < s.size() && Utf8Continuation(s[tail])) ++tail;
  return s.substr(0, head) + "..." + s.substr(tail);
}

std::string Message(const std::string& path, int err) {
  return "cannot write " + Shown(path) + ": " + platform::ErrorText(err);
}

std::string Message(const std::string& path, const char* why) {
  return "cannot write " + Shown(path) + ": " + why;
}

std::string RandomSuffix() {
  static std::atomic<unsigned> counter{0};
  unsigned char bytes[8] = {};
  if (!platform::RandomBytes(bytes, sizeof bytes)) {
    // Without the system's random bytes: the counter's address (which differs from run to run
    // where addresses are randomised) spread over all bits by multiplicative hashing (2^32 over
    // the golden ratio), plus a count so that two names in one run differ.
    const auto address = reinterpret_cast<std::uintptr_t>(&counter);
    unsigned mix = static_cast<unsigned>(address) * 2654435761u + counter.fetch_add(1);
    for (auto& b : bytes) b = static_cast<unsigned char>(mix >>= 3);
  }
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % 36];
  return s;
}

}  // namespace

struct OutputFile::Writer {
  std::mutex mu;
  std::condition_variable cv;
  bool busy = false, quit = false;
  platform::FileHandle fd = platform::kNoFile;
  int err = 0;
  std::vector<unsigned char> block;  // the buffer being written
  std::size_t length = 0;
  std::uint64_t at = 0;
  std::thread thread{[this] { Loop(); }};

  ~Writer() {
    {
      std::lock_guard lock(mu);
      quit = true;
    }
    cv.notify_all();
    thread.join();
  }
  void Loop() {
    // Stops go to the program's other threads, which answer them.
    platform::StopsHeld held;
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [this] { return busy || quit; });
      if (!busy) return;
      lock.unlock();
      int e = platform::WriteAt(fd, block.data(), length, at);
      if (e == 0) platform::StartWriteback(fd, at, length);
      lock.lock();
      err = e;
      busy = false;
      cv.notify_all();
    }
  }
  // Waits until the block in hand is written: 0, or the reason it could not be.
  int Wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return !busy; });
    return std::exchange(err, 0);
  }
  // Takes the buffer's bytes to write (after Wait); hands back the buffer it wrote before.
  void Post(platform::FileHandle file, std::vector<unsigned char>& buffer, std::size_t n,
            std::uint64_t offset) {
    {
      std::lock_guard lock(mu);
      block.swap(buffer);
      fd = file;
      length = n;
      at = offset;
      busy = true;
    }
    cv.notify_all();
  }
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Open(const std::string& target, std::string* error) {
  Abandon();
  target_ = target;
  error_.clear();
  buffered_ = 0;
  flushed_ = size_ = 0;
  auto refuse = [&](std::string message) {
    error_ = std::move(message);
    if (error) *error = error_;
    return false;
  };
  if (target.empty()) return refuse("cannot write an output without a file name");
  std::string dir, name;
  platform::SplitPath(target, dir, name);
  if (name.empty() || name == "." || name == "..") return refuse(Message(target, EISDIR));
  std::string problem = platform::TargetProblem(target);
  if (!problem.empty()) return refuse(Message(target, problem.c_str()));

  // A hidden name of its own beside the target, so the rename stays on one file system; the
  // name part is shortened so the temporary's name stays within the system's limit.
  std::string stem = "." + name.substr(0, std::min<std::size_t>(name.size(), 200)) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = (dir == "/" ? "/" : dir + "/") + stem + RandomSuffix() + ".tmp";
    platform::FileHandle fd = platform::kNoFile;
    int err;
    {
      platform::StopsHeld held;
      std::lock_guard lock(g_temporaries);
      err = platform::CreateTemporary(temp, &fd);
      if (err == 0) slot_ = Register(temp);
    }
    if (err != 0) {
      if (err == EEXIST) continue;
      return refuse(Message(target, err));
    }
    fd_ = fd;
    temp_ = std::move(temp);
    return true;
  }
  return refuse(Message(target, "no free temporary name"));
}

// The first failure is kept for Commit to report; the temporary goes at once, so that a full disk
// gets its space back for the other outputs still being written.
bool OutputFile::Fail(const char* verb, int err) {
  if (error_.empty())
    error_ = std::string("cannot ") + verb + " " + Shown(target_) + ": " + platform::ErrorText(err);
  Abandon();
  return false;
}

bool OutputFile::PutAt(const unsigned char* p, std::size_t n, std::uint64_t at) {
  if (int e = platform::WriteAt(fd_, p, n, at)) return Fail("write", e);
  return true;
}

bool OutputFile::Flush(bool background) {
  if (writer_)
    if (int e = writer_->Wait()) return Fail("write", e);
  if (buffered_ == 0) return true;
  if (background) {
    if (!writer_) writer_ = std::make_unique<Writer>();
    writer_->Post(fd_, buffer_, buffered_, flushed_);
    buffer_.resize(kBufferBytes);
  } else {
    if (!PutAt(buffer_.data(), buffered_, flushed_)) return false;
    platform::StartWriteback(fd_, flushed_, buffered_);
  }
  flushed_ += buffered_;
  buffered_ = 0;
  return true;
}

bool OutputFile::WriteSlow(const void* p, std::size_t n) {
  if (fd_ == platform::kNoFile || Failed()) return false;
  const auto* bytes = static_cast<const unsigned char*>(p);
  if (buffer_.empty()) buffer_.resize(kBufferBytes);
  while (n > 0) {
    std::size_t room = buffer_.size() - buffered_;
    std::size_t take = std::min(room, n);
    std::memcpy(buffer_.data() + buffered_, bytes, take);
    buffered_ += take;
    size_ += take;
    bytes += take;
    n -= take;
    if (buffered_ == buffer_.size() && !Flush(true)) return false;
  }
  return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, const void* p, std::size_t n) {
  if (fd_ == platform::kNoFile || Failed() || !Flush()) return false;
  if (!PutAt(static_cast<const unsigned char*>(p), n, offset)) return false;
  flushed_ = size_ = std::max(size_, offset + n);
  return true;
}

bool OutputFile::Read(std::uint64_t offset, void* p, std::size_t n) {
  if (fd_ == platform::kNoFile || Failed() || !Flush()) return false;
  if (offset + n > size_) return false;
  int e = platform::ReadAt(fd_, p, n, offset);
  if (e > 0) return Fail("read", e);
  return e == 0;
}

void OutputFile::Close() {
  platform::CloseFile(fd_);
  fd_ = platform::kNoFile;
}

bool OutputFile::Commit(std::string* error) {
  auto failed = [&] {
    if (error_.empty()) error_ = Message(target_, "not open");
    if (error) *error = error_;
    Abandon();
    return false;
  };
  if (fd_ == platform::kNoFile || Failed() || !Flush()) return failed();
  if (slot_ >= 0 && g_slots[slot_].state.load() == kRemoved) return Fail("write", ENOENT), failed();
  platform::FileHandle fd = std::exchange(fd_, platform::kNoFile);
  if (int e = platform::FinishTemporary(fd)) return Fail("write", e), failed();
  {
    platform::StopsHeld held;
    std::lock_guard lock(g_temporaries);
    if (int e = platform::MoveOver(temp_, target_)) {
      Fail("write", e);
      if (error) *error = error_;
      return false;
    }
    Unregister(slot_);
    slot_ = -1;
  }
  temp_.clear();
  buffer_.clear();
  buffer_.shrink_to_fit();
  return true;
}

void OutputFile::Abandon() {
  if (writer_) writer_->Wait();  // the writer lets go of the file first
  Close();
  if (!temp_.empty()) {
    platform::StopsHeld held;
    std::lock_guard lock(g_temporaries);
    platform::RemoveFile(temp_.c_str());
    Unregister(slot_);
    slot_ = -1;
    temp_.clear();
  }
  buffered_ = 0;
}

bool CheckOutputs(const std::vector<OutputTarget>& targets, std::string* error) {
  auto refuse = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  std::vector<std::pair<std::string, const OutputTarget*>> resolved;
  for (const OutputTarget& t : targets) {
    if (t.path.empty()) return refuse(t.what + " needs a file name");
    std::string dir, name;
    platform::SplitPath(t.path, dir, name);
    if (name.empty() || name == "." || name == "..") return refuse(Message(t.path, EISDIR));
    std::string real;
    if (int err = platform::ResolveDirectory(dir, &real)) return refuse(Message(t.path, err));
    // What stands under the name first: a device in a directory the user may not write to
    // (/dev/null) is refused for what it is, not for the directory.
    std::string problem = platform::TargetProblem(t.path);
    if (!problem.empty()) return refuse(Message(t.path, problem.c_str()));
    if (int err = platform::DirectoryWritable(real)) return refuse(Message(t.path, err));
    std::string key = platform::FileKey(real, name);
    for (const auto& [other, by] : resolved)
      if (other == key)
        return refuse(by->what + " and " + t.what + " name the same file: " + Shown(t.path));
    resolved.emplace_back(std::move(key), &t);
  }
  return true;
}

bool CheckOutputs(const std::vector<std::string>& targets, std::string* error) {
  std::vector<OutputTarget> named;
  for (const auto& t : targets) named.push_back({t, t});
  return CheckOutputs(named, error);
}

void RemoveLiveTemporaries() {
  std::lock_guard lock(g_temporaries);
  RemoveRegistered();
}

void RemoveTemporariesAndHold() {
  // Kept once taken: the program ends next, and no temporary is begun after these are gone. A
  // thread stuck in a file operation (a hung disk) is not waited for beyond a moment.
  (void)g_temporaries.try_lock_for(std::chrono::milliseconds(250));
  RemoveRegistered();
}

}  // namespace host

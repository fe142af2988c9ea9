// Every file the program writes goes through OutputFile: a uniquely named temporary beside the
// target, written through a large buffer with every write checked, flushed, synced and renamed
// onto the target only when complete. A stopped or failed run never leaves a partial file under
// the name asked for, and an existing file of that name is touched only by the final rename.
//
// The target must be a regular file, a symbolic link or absent. A symbolic link is replaced by
// the new file (the file it pointed to is left as it was), the same for every output, when it
// leads to a regular file or nowhere; one to a FIFO, device, directory or a process's open file
// (/dev/stdout) is refused like that itself. A FIFO or device is refused before anything is
// opened, so nothing ever blocks on one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/files.h"

namespace host {

class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // abandons an uncommitted file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary beside target. False (with a message naming the file and the system's
  // reason) when the target is not a regular file or the directory cannot take a new file.
  bool Open(const std::string& target, std::string* error);
  // Appends through the buffer. A failure is sticky: every later call fails too, and Commit
  // reports the first failure.
  bool Write(const void* p, std::size_t n) {
    // The common case, a few bytes into a buffer with room, stays inline: the sound file makes
    // one call for every level the card sets, tens of thousands a second.
    if (n <= buffer_.size() - buffered_ && fd_ != platform::kNoFile && error_.empty()) {
      std::memcpy(buffer_.data() + buffered_, p, n);
      buffered_ += n;
      size_ += n;
      return true;
    }
    return WriteSlow(p, n);
  }
  // Overwrites bytes already written (headers whose sizes are known only at the end).
  bool WriteAt(std::uint64_t offset, const void* p, std::size_t n);
  // Reads back bytes already written.
  bool Read(std::uint64_t offset, void* p, std::size_t n);
  // Bytes in the file so far, buffered ones included.
  std::uint64_t Size() const { return size_; }
  // Flushes, checks, syncs, closes and renames onto the target. False (nothing left behind) on
  // any failure, with the first failure's message.
  bool Commit(std::string* error);
  // Removes the temporary; the target stays as it was.
  void Abandon();

  bool IsOpen() const { return fd_ != platform::kNoFile; }
  bool Failed() const { return !error_.empty(); }
  // The first failure ("cannot write x.wav: No space left on device"), or empty.
  const std::string& error() const { return error_; }
  const std::string& target() const { return target_; }

 private:
  bool WriteSlow(const void* p, std::size_t n);
  bool PutAt(const unsigned char* p, std::size_t n, std::uint64_t at);  // all n bytes, or fails
  // Writes the buffer out; in the background: handed to the writer thread while the next one
  // fills. Either way it first waits for the block the writer has in hand.
  bool Flush(bool background = false);
  bool Fail(const char* verb, int err);
  void Close();

  platform::FileHandle fd_ = platform::kNoFile;
  int slot_ = -1;  // in the registry of live temporaries
  std::string target_, temp_, error_;
  std::vector<unsigned char> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t flushed_ = 0;  // bytes in the file itself
  std::uint64_t size_ = 0;     // logical size, buffered bytes included
  // A thread of the file's own that writes full buffers to the disk while the next one fills,
  // started with the first full buffer (small files never have one).
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

// An output named on the command line: what asked for it ("--trace") and its file name.
struct OutputTarget {
  std::string what;
  std::string path;
};

// Checks before anything starts that every target can be written: its directory exists and is
// writable, the target is a regular file, a symbolic link or absent (never a FIFO, device or
// directory), and no two targets name one file (after resolving ".", ".." and symbolically
// linked directories). Touches nothing on disk.
bool CheckOutputs(const std::vector<OutputTarget>& targets, std::string* error);
bool CheckOutputs(const std::vector<std::string>& targets, std::string* error);

// Removes every temporary still open, at once; none of them can be committed afterwards.
void RemoveLiveTemporaries();
// The same as the program ends without finishing (the stop watcher's last resort): from here on
// any other thread that begins, commits or removes a temporary waits, so that no file made in
// the meantime is left behind. The program must end right after it.
void RemoveTemporariesAndHold();

}  // namespace host

// What the host asks of the system's files, the same on every system: files_posix.cpp and
// files_win32.cpp each give it for theirs. Paths are UTF-8 everywhere (Windows' wide paths are
// made here); a failure is an errno value (0 is none), so that messages read alike everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host::platform {

// An open file: a file descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Whether c separates a path's parts ('/', and on Windows '\\' too; '/' works everywhere).
bool IsSeparator(char c);

// A name in a directory, with the system's separator between.
std::string JoinPath(const std::string& dir, const std::string& name);

// Directory part ("." when none) and name part of a path.
void SplitPath(const std::string& path, std::string& dir, std::string& name);

// The text of an errno value ("No space left on device").
std::string ErrorText(int err);

// What may stand under an output's name: nothing, a regular file or a symbolic link that leads to
// a regular file or nowhere (replaced). Empty when fine, else the reason. A directory, device,
// FIFO or the like (on Windows also a reserved name such as NUL or CON) is refused, so that
// nothing ever blocks on one or writes where it was not meant to.
std::string TargetProblem(const std::string& path);

// The directory a path names, resolved (".", ".." and links followed) so that two names of one
// directory compare equal: 0, or the reason it is no directory.
int ResolveDirectory(const std::string& dir, std::string* resolved);
// What names one file the same way however it was spelt: a resolved directory and a name in it
// (on Windows, where names differ not by case, in capitals).
std::string FileKey(const std::string& resolvedDir, const std::string& name);
// Whether new files may be made in a (resolved) directory: 0, or the reason not.
int DirectoryWritable(const std::string& dir);

// A new file that nobody else has opened, created exclusively (never over an existing name nor
// through a link), for reading and writing. On Windows it is marked to go when its handle closes
// until FinishTemporary keeps it, so that a program ended at any moment leaves none behind.
int CreateTemporary(const std::string& path, FileHandle* file);
// Writes all n bytes at offset `at`: 0, or the reason (ENOSPC for a write that took nothing).
int WriteAt(FileHandle file, const void* p, std::size_t n, std::uint64_t at);
// Reads all n bytes at `at`: 0, -1 at the end of the file before n bytes, or the reason.
int ReadAt(FileHandle file, void* p, std::size_t n, std::uint64_t at);
// Starts writing n bytes at `at` to the disk while the program goes on: only a hint.
void StartWriteback(FileHandle file, std::uint64_t at, std::size_t n);
// Flushes the file to the disk, keeps it (see CreateTemporary) and closes it: 0, or the reason.
// The handle is closed either way.
int FinishTemporary(FileHandle file);
// Closes a file without keeping it.
void CloseFile(FileHandle file);
// Moves a finished temporary over the target in one step (the target replaced whole, or left as
// it was) and makes the move durable: 0, or the reason.
int MoveOver(const std::string& temp, const std::string& target);
// Removes a file by name. Allocates nothing and takes no lock, so that a stop handler may call it.
void RemoveFile(const char* path);
// Fills n bytes with the system's random numbers; false when it has none to give.
bool RandomBytes(unsigned char* p, std::size_t n);

// Holds back the program's stops (signals) on this thread while it lives, so that a temporary
// never exists unknown to the stop handler (POSIX); on Windows, where a temporary goes by itself,
// it does nothing.
class StopsHeld {
 public:
  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  std::uint64_t saved_[16];  // the signal mask before
};

// What stands under a name, following links.
enum class FileKind { kMissing, kRegular, kDirectory, kOther, kUnreadable };
// kUnreadable with *err set when the system could not say; *size the size of a regular file.
FileKind KindOf(const std::string& path, std::uint64_t* size = nullptr, int* err = nullptr);
// Whether the name itself is a symbolic link; *to what it leads to, resolved, when asked.
bool IsLink(const std::string& path, std::string* to = nullptr);
// Whether the name exists at all (a link that leads nowhere does).
bool Exists(const std::string& path);

// Opens a file for reading through stdio (a wide name on Windows), or null with errno set.
std::FILE* OpenForReading(const std::string& path);
// Makes a directory only its owner may enter: 0, or the reason (EEXIST when it is there).
int MakePrivateDirectory(const std::string& dir);
// The permissions of a file, to give to its replacement (a private file stays private); false
// where the system has none to keep.
bool FileMode(const std::string& path, unsigned* mode);
void SetFileMode(const std::string& path, unsigned mode);

// Raw reading of the program's own file, for the stand-in DOS.
FileHandle OpenRead(const std::string& path);
// Up to n bytes, fewer only at the end: the count, or -1.
long ReadSome(FileHandle file, void* buffer, long n);

}  // namespace host::platform

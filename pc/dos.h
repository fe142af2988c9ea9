// DOS services the show uses: interrupt vectors (functions 35h and 25h), the program's own path,
// and reading a file in fixed-size records.
//
// Reading is charged the time a 1992 hard disk takes: the first record after an open costs an
// average access (seek and half a turn, kDiskAccessNs); each further 512-byte record the time one
// sector passes under the head at 3600 rpm with 17 sectors a track and DOS's own work
// (kDiskRecordNs).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/clock.h"

namespace pc {

class Machine;
using FarProc = void (*)();

class Dos {
 public:
  explicit Dos(Machine& m);

  static constexpr Ns kDiskAccessNs = 28 * kNsPerMs;
  static constexpr Ns kDiskRecordNs = 1100 * kNsPerUs;

  FarProc GetVector(int n);
  void SetVector(int n, FarProc handler);

  // The program's full path, as DOS hands it to the program at start-up.
  const std::string& ProgramPath() const;

  // Open for reading only; returns a handle, or -1 when the file cannot be opened.
  int OpenRead(const std::string& path);
  // Reads up to n bytes; returns the bytes read (fewer at the end of the file), -1 on an error.
  long Read(int handle, void* buffer, long n);
  void Close(int handle);
  int OpenFiles() const;

 private:
  Machine& m_;
  struct Handle {
    int host = -1;
    bool fresh = false;
  };
  std::array<Handle, 8> handles_{};
};

}  // namespace pc

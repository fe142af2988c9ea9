// A WAV file being written: 16-bit mono PCM, through an OutputFile, so a stopped run never leaves
// a half-written file under the name asked for.
#pragma once

#include <cstdint>
#include <string>

#include "host/outputs/output_file.h"

namespace host {

class WavFile {
 public:
  WavFile() = default;  // an unfinished file is abandoned when destroyed
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  bool Open(const std::string& path, int rateHz, std::string* error);
  void Append(const std::int16_t* samples, std::size_t n);
  // Completes the header and puts the file in place.
  bool Finish(std::string* error);
  // Removes the unfinished file.
  void Abandon();
  // Opened and not yet finished: also after a failed write, so that Finish reports it.
  bool IsOpen() const { return out_.IsOpen() || out_.Failed(); }

 private:
  OutputFile out_;
  int rateHz_ = 44100;
  std::uint64_t dataBytes_ = 0;
};

}  // namespace host

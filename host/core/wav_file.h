// A WAV file being written: 16-bit mono PCM. It is written beside its name (NAME.tmp) and renamed
// when finished, so a stopped run never leaves a half-written file under the name asked for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class WavFile {
 public:
  WavFile() = default;
  ~WavFile();  // abandons an unfinished file
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  bool Open(const std::string& path, int rateHz, std::string* error);
  void Append(const std::int16_t* samples, std::size_t n);
  // Completes the header and puts the file in place.
  bool Finish(std::string* error);
  // Removes the unfinished file.
  void Abandon();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_, tmp_;
  int rateHz_ = 44100;
  std::uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

}  // namespace host

// A WAV file being written: 16-bit mono PCM, through an OutputFile, so a stopped run never leaves
// a half-written file under the name asked for.
#pragma once

#include <cstdint>
#include <string>

#include "host/outputs/output_file.h"

namespace host {

class WavFile {
 public:
  // The most sound a WAV header can count (its sizes are 32-bit): 4 GiB less the header, in
  // whole samples; about 13.5 hours at 44100 Hz.
  static constexpr std::uint64_t kMaxDataBytes = (0xFFFFFFFFull - 36) & ~std::uint64_t{1};

  WavFile() = default;  // an unfinished file is abandoned when destroyed
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // maxDataBytes: where the file ends (tests make it small).
  bool Open(const std::string& path, int rateHz, std::string* error,
            std::uint64_t maxDataBytes = kMaxDataBytes);
  // Appends samples. The one that reaches the limit completes the file there, valid and in place;
  // later ones are dropped.
  void Append(const std::int16_t* samples, std::size_t n);
  // Completes the header and puts the file in place (already done at the limit).
  bool Finish(std::string* error);
  // Removes the unfinished file.
  void Abandon();
  // Opened and not yet finished: also after a failed write, so that Finish reports it.
  bool IsOpen() const { return out_.IsOpen() || out_.Failed(); }
  // The file reached the limit and was completed there.
  bool Full() const { return full_; }
  // How long the sound at the limit lasts, in seconds.
  double LimitSeconds() const;

 private:
  bool Complete(std::string* error);

  OutputFile out_;
  int rateHz_ = 44100;
  std::uint64_t dataBytes_ = 0, maxDataBytes_ = kMaxDataBytes;
  bool full_ = false;
};

}  // namespace host

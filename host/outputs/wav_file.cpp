#include "host/outputs/wav_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace host {

namespace {

void Put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// The 44-byte header of a canonical PCM WAV file.
std::array<unsigned char, 44> Header(int rateHz, std::uint32_t dataBytes) {
  std::array<unsigned char, 44> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], 36 + dataBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], 16);                                      // format chunk size
  Put16(&h[20], 1);                                       // PCM
  Put16(&h[22], 1);                                       // mono
  Put32(&h[24], static_cast<std::uint32_t>(rateHz));      // sample rate
  Put32(&h[28], static_cast<std::uint32_t>(rateHz) * 2);  // bytes a second
  Put16(&h[32], 2);                                       // bytes a sample frame
  Put16(&h[34], 16);                                      // bits a sample
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], dataBytes);
  return h;
}

}  // namespace

bool WavFile::Open(const std::string& path, int rateHz, std::string* error,
                   std::uint64_t maxDataBytes) {
  rateHz_ = rateHz;
  dataBytes_ = 0;
  maxDataBytes_ = std::min(maxDataBytes, kMaxDataBytes) & ~std::uint64_t{1};
  full_ = false;
  if (!out_.Open(path, error)) return false;
  auto h = Header(rateHz, 0);
  out_.Write(h.data(), h.size());
  return true;
}

void WavFile::Append(const std::int16_t* samples, std::size_t n) {
  if (!out_.IsOpen()) return;
  const std::uint64_t room = (maxDataBytes_ - dataBytes_) / 2;
  const bool reaches = n >= room;
  if (reaches) n = static_cast<std::size_t>(room);
  dataBytes_ += 2 * n;
  if constexpr (std::endian::native == std::endian::little) {
    out_.Write(samples, 2 * n);  // already the file's byte order
  } else {
    unsigned char buf[8192];
    while (n > 0) {
      std::size_t chunk = std::min(n, sizeof buf / 2);
      for (std::size_t i = 0; i < chunk; ++i)
        Put16(&buf[2 * i], static_cast<std::uint16_t>(samples[i]));
      out_.Write(buf, 2 * chunk);
      samples += chunk;
      n -= chunk;
    }
  }
  if (reaches) {
    // The file ends here, complete; a failure stays with it for Finish to report.
    full_ = true;
    Complete(nullptr);
  }
}

bool WavFile::Complete(std::string* error) {
  auto h = Header(rateHz_, static_cast<std::uint32_t>(dataBytes_));
  out_.WriteAt(0, h.data(), h.size());
  return out_.Commit(error);
}

bool WavFile::Finish(std::string* error) {
  if (out_.Failed()) return out_.Commit(error);  // reports the first failure
  if (full_) return true;
  if (!out_.IsOpen()) {
    if (error) *error = "cannot write " + out_.target() + ": not open";
    return false;
  }
  return Complete(error);
}

double WavFile::LimitSeconds() const {
  return static_cast<double>(maxDataBytes_ / 2) / rateHz_;
}

void WavFile::Abandon() {
  out_.Abandon();
}

}  // namespace host

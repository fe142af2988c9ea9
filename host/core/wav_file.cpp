#include "host/core/wav_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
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

WavFile::~WavFile() {
  Abandon();
}

bool WavFile::Open(const std::string& path, int rateHz, std::string* error) {
  path_ = path;
  tmp_ = path + ".tmp";
  rateHz_ = rateHz;
  file_ = std::fopen(tmp_.c_str(), "wb");
  if (!file_) {
    if (error) *error = "cannot write " + tmp_ + ": " + std::strerror(errno);
    return false;
  }
  auto h = Header(rateHz, 0);
  failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
  dataBytes_ = 0;
  return true;
}

void WavFile::Append(const std::int16_t* samples, std::size_t n) {
  if (!file_ || failed_) return;
  unsigned char buf[8192];
  while (n > 0) {
    std::size_t chunk = std::min(n, sizeof buf / 2);
    for (std::size_t i = 0; i < chunk; ++i)
      Put16(&buf[2 * i], static_cast<std::uint16_t>(samples[i]));
    if (std::fwrite(buf, 2, chunk, file_) != chunk) failed_ = true;
    dataBytes_ += 2 * chunk;
    samples += chunk;
    n -= chunk;
  }
}

bool WavFile::Finish(std::string* error) {
  if (!file_) return false;
  if (dataBytes_ > 0xFFFFFFFFull - 36) failed_ = true;  // past what a WAV header can count
  auto h = Header(rateHz_, static_cast<std::uint32_t>(dataBytes_));
  if (!failed_ && (std::fseek(file_, 0, SEEK_SET) != 0 ||
                   std::fwrite(h.data(), 1, h.size(), file_) != h.size()))
    failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_ || std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    if (error) *error = "cannot write " + path_;
    std::remove(tmp_.c_str());
    return false;
  }
  return true;
}

void WavFile::Abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(tmp_.c_str());
}

}  // namespace host

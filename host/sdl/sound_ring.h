// The show's samples on their way to the sound device: one writer (the show's thread), one reader
// (the device's callback), no locks, so neither ever waits for the other.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class SoundRing {
 public:
  // capacity: a power of two, in samples.
  explicit SoundRing(std::size_t capacity = 1u << 15) : data_(capacity), mask_(capacity - 1) {}

  // Appends what fits; returns how many samples were taken.
  std::size_t Write(const std::int16_t* samples, std::size_t n) {
    std::uint64_t w = written_.load(std::memory_order_relaxed);
    std::uint64_t r = read_.load(std::memory_order_acquire);
    n = std::min<std::size_t>(n, data_.size() - static_cast<std::size_t>(w - r));
    for (std::size_t i = 0; i < n; ++i) data_[(w + i) & mask_] = samples[i];
    written_.store(w + n, std::memory_order_release);
    return n;
  }

  // Takes up to n samples; returns how many there were.
  std::size_t Read(std::int16_t* out, std::size_t n) {
    std::uint64_t r = read_.load(std::memory_order_relaxed);
    std::uint64_t w = written_.load(std::memory_order_acquire);
    n = std::min<std::size_t>(n, static_cast<std::size_t>(w - r));
    for (std::size_t i = 0; i < n; ++i) out[i] = data_[(r + i) & mask_];
    read_.store(r + n, std::memory_order_release);
    return n;
  }

  // Drops the n oldest samples (the reader's side).
  void Skip(std::size_t n) {
    std::uint64_t r = read_.load(std::memory_order_relaxed);
    std::uint64_t w = written_.load(std::memory_order_acquire);
    read_.store(r + std::min<std::uint64_t>(n, w - r), std::memory_order_release);
  }

  // Samples written and not yet read.
  std::size_t Fill() const {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                    read_.load(std::memory_order_acquire));
  }
  std::size_t Capacity() const { return data_.size(); }

 private:
  std::vector<std::int16_t> data_;
  std::size_t mask_;
  std::atomic<std::uint64_t> written_{0}, read_{0};
};

}  // namespace host

// The show's sound on the host's sound device, at the device's own rate: mono samples at that
// rate, converted by SDL (SDL_AudioStream) to the device's sample format and channels, and queued
// a little ahead of the device, so that what the show does is heard about 15 ms later.
//
// The samples come at the device's rate because SDL 2's resampler holds back about 1024 input
// frames (some 23 ms) before it hands anything on, which alone would make a key's sound late.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class SoundOut {
 public:
  SoundOut() = default;
  ~SoundOut() { Close(); }
  SoundOut(const SoundOut&) = delete;
  SoundOut& operator=(const SoundOut&) = delete;

  // Opens the default device; false with a reason when there is none or it fails.
  bool Open(std::string* why);
  // The next samples of the show (mono, at DeviceRateHz()), in time order, as they are made.
  void Push(const std::int16_t* samples, std::size_t n);
  void Close();
  bool IsOpen() const { return device_ != 0; }

  int DeviceRateHz() const { return have_.freq; }
  int DeviceBufferFrames() const { return have_.samples; }
  // Sound queued ahead of the device, in milliseconds.
  double QueuedMs() const;
  // Queue depth the feeding keeps, in milliseconds.
  double TargetMs() const;

 private:
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioStream* stream_ = nullptr;
  SDL_AudioSpec have_{};
  std::uint32_t frameBytes_ = 0;
  std::uint32_t msBytes_ = 0, targetBytes_ = 0, maxBytes_ = 0;
  bool started_ = false;
  double level_ = 0;  // mean bytes queued
  std::chrono::steady_clock::time_point lastPush_;
  std::vector<std::uint8_t> converted_;
};

}  // namespace host

// The show's sound on the host's sound device: the 44100 Hz samples converted by SDL's own
// resampler (SDL_AudioStream) to the device's own rate and channels, and queued a little ahead
// of the device, so that what the show does is heard about 10 ms later.
#pragma once

#include <SDL.h>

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
  // The next samples of the show (44100 Hz mono), in time order, as they are made.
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
  std::uint32_t targetBytes_ = 0, highBytes_ = 0;
  std::vector<std::uint8_t> converted_;
};

}  // namespace host

// The show's sound on SDL's audio device, at the device's own rate: the show's thread writes mono
// samples into a ring, and the device's callback takes them from there, so the sound never waits
// for the window (a resize, a full-screen switch, a drag).
//
// The queue is kept as short as the device allows: one device buffer and a few milliseconds. If
// the device runs dry while the show plays, the queue's target grows a little; after ten calm
// seconds it comes back down a millisecond at a time.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/sdl/host_sound.h"
#include "host/sdl/sound_ring.h"

namespace host {

class SoundOut : public HostSound {
 public:
  SoundOut() = default;
  ~SoundOut() override { Close(); }
  SoundOut(const SoundOut&) = delete;
  SoundOut& operator=(const SoundOut&) = delete;

  // Opens the default device; false with a reason when there is none or it fails.
  bool Open(std::string* why);
  void Close() override;
  const char* Kind() const override { return "sdl"; }
  bool IsOpen() const { return device_ != 0; }

  // SoundSink, for the show's thread.
  int RateHz() const override { return have_.freq; }
  void Write(const std::int16_t* samples, std::size_t n) override { ring_.Write(samples, n); }
  std::size_t Queued() const override { return ring_.Fill(); }
  std::size_t Target() const override { return queue_.Now(); }
  bool WaitForRoom(std::chrono::milliseconds timeout) override;
  void SetLive(bool live) override { live_ = live; }
  bool Flowing() override;

 private:
  static void SDLCALL Callback(void* self, Uint8* out, int len);
  void Fill(Uint8* out, int len);

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  SoundRing ring_;
  std::vector<std::int16_t> mono_;
  std::int16_t last_ = 0;  // held when the ring runs dry, as the card holds its level
  std::atomic<bool> live_{false};
  SteadyCalls calls_;  // the callback's, steady when no more than three buffers apart
  std::int64_t bufferNs_ = 0;
  std::mutex mutex_;
  std::condition_variable taken_;
  std::uint64_t takes_ = 0;  // callbacks so far, guarded by mutex_
};

}  // namespace host

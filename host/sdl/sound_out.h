// The show's sound on the host's sound device, at the device's own rate: the show's thread
// writes mono samples into a ring, and the device's callback takes them from there, so the sound
// never waits for the window (a resize, a full-screen switch, a drag).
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

#include "host/sdl/show_player.h"
#include "host/sdl/sound_ring.h"

namespace host {

class SoundOut : public SoundSink {
 public:
  SoundOut() = default;
  ~SoundOut() override { Close(); }
  SoundOut(const SoundOut&) = delete;
  SoundOut& operator=(const SoundOut&) = delete;

  // Opens the default device; false with a reason when there is none or it fails.
  bool Open(std::string* why);
  void Close();
  bool IsOpen() const { return device_ != 0; }

  // SoundSink, for the show's thread.
  int RateHz() const override { return have_.freq; }
  void Write(const std::int16_t* samples, std::size_t n) override { ring_.Write(samples, n); }
  std::size_t Queued() const override { return ring_.Fill(); }
  std::size_t Target() const override { return target_.load(); }
  bool WaitForRoom(std::chrono::milliseconds timeout) override;
  void SetLive(bool live) override { live_ = live; }
  bool Flowing() const override;

  // Volume 0-100 (perceived loudness: the gain is its square), and mute.
  void SetVolume(int volume);
  int Volume() const { return volume_.load(); }
  void SetMuted(bool muted) { muted_ = muted, UpdateGain(); }
  bool Muted() const { return muted_.load(); }

  int DeviceBufferFrames() const { return have_.samples; }
  // Times the device ran dry while the show played, and times the target grew.
  int Underruns() const { return underruns_.load(); }
  int Growths() const { return growths_.load(); }
  std::size_t LargestTarget() const { return largestTarget_.load(); }

 private:
  static void SDLCALL Callback(void* self, Uint8* out, int len);
  void Fill(Uint8* out, int len);
  void UpdateGain();

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  SoundRing ring_;
  std::vector<std::int16_t> mono_;
  std::int16_t last_ = 0;  // held when the ring runs dry, as the card holds its level
  std::size_t minTarget_ = 0, maxTarget_ = 0, stepTarget_ = 0;
  std::atomic<std::size_t> target_{0}, largestTarget_{0};
  std::atomic<bool> live_{false}, muted_{false};
  std::atomic<int> volume_{100}, gainQ15_{32768};
  std::atomic<int> underruns_{0}, growths_{0};
  std::uint64_t played_ = 0, calmSince_ = 0;  // device frames
  // The callback's last call (steady clock, ns) and its calls since a pause of three buffers.
  std::atomic<std::int64_t> lastCall_{0};
  std::atomic<int> steadyCalls_{0};
  std::int64_t bufferNs_ = 0;
  std::mutex mutex_;
  std::condition_variable taken_;
  std::uint64_t takes_ = 0;  // callbacks so far, guarded by mutex_
};

}  // namespace host

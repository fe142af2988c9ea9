// The host's sound device as both threads see it: the show's thread writes through SoundSink, the
// window's thread sets the volume and reads how the device fared. Two kinds: the sound server's
// own stream (PulseAudio, or PipeWire's stand-in for it), fed straight from the show's thread, and
// SDL's audio device for every other system.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/sdl/frame_pacing.h"
#include "host/sdl/show_player.h"

namespace host {

// The device's calls for samples, noted on its thread and asked about on the show's: whether they
// come steadily, at least four in a row, each within gapNs of the one before and the last one
// within gapNs of now.
class SteadyCalls {
 public:
  void Note(std::int64_t gapNs) {
    const std::int64_t now = SteadyNs();
    if (now - last_.load() > gapNs) count_ = 0;
    count_.fetch_add(1);
    last_ = now;
  }
  bool Steady(std::int64_t gapNs) const {
    return count_.load() >= 4 && SteadyNs() - last_.load() < gapNs;
  }

 private:
  std::atomic<std::int64_t> last_{0};
  std::atomic<int> count_{0};
};

// How much the device keeps queued: a step more each time it ran dry while the show played, half
// a step less after ten calm seconds, never below the shortest nor above the longest.
class QueueLength {
 public:
  void Reset(std::size_t shortest, std::size_t longest, std::size_t step, int rateHz) {
    shortest_ = shortest, longest_ = longest, step_ = step, rateHz_ = rateHz;
    now_ = shortest, largest_ = shortest;
    played_ = calmSince_ = 0;
  }
  std::size_t Now() const { return now_.load(); }
  std::size_t Shortest() const { return shortest_; }
  // After frames more were played; ranDry: the device ran out while the show played, live:
  // running dry counts (not while paused, replaying or before the start). True when Now() changed.
  bool Played(std::size_t frames, bool ranDry, bool live) {
    played_ += frames;
    std::size_t length = now_.load();
    if (ranDry) {
      underruns_.fetch_add(1);
      calmSince_ = played_;
      if (length >= longest_) return false;
      now_ = std::min(longest_, length + step_);
      growths_.fetch_add(1);
      largest_ = std::max(largest_.load(), now_.load());
      return true;
    }
    if (!live) {
      calmSince_ = played_;
    } else if (length > shortest_ && played_ - calmSince_ > 10u * static_cast<unsigned>(rateHz_)) {
      now_ = std::max(shortest_, length - step_ / 2);
      calmSince_ = played_;
      return true;
    }
    return false;
  }
  int Underruns() const { return underruns_.load(); }
  int Growths() const { return growths_.load(); }
  std::size_t Largest() const { return largest_.load(); }

 private:
  std::size_t shortest_ = 0, longest_ = 0, step_ = 0;
  int rateHz_ = 48000;
  std::atomic<std::size_t> now_{0}, largest_{0};
  std::atomic<int> underruns_{0}, growths_{0};
  std::uint64_t played_ = 0, calmSince_ = 0;  // frames
};

class HostSound : public SoundSink {
 public:
  virtual void Close() = 0;
  // "server" or "sdl": which kind this is.
  virtual const char* Kind() const = 0;

  // Volume 0-100 (perceived loudness: the gain is its square), and mute.
  void SetVolume(int volume) {
    volume_ = std::clamp(volume, 0, 100);
    UpdateGain();
  }
  int Volume() const { return volume_.load(); }
  void SetMuted(bool muted) {
    muted_ = muted;
    UpdateGain();
  }
  bool Muted() const { return muted_.load(); }

  // Times the device ran dry while the show played, times its queue grew, and the longest queue
  // (frames).
  int Underruns() const { return queue_.Underruns(); }
  int Growths() const { return queue_.Growths(); }
  std::size_t LargestTarget() const { return queue_.Largest(); }

 protected:
  // A sample at the volume.
  static std::int16_t Gained(std::int16_t s, int gainQ15) {
    return static_cast<std::int16_t>(gainQ15 == 32768 ? s : s * gainQ15 / 32768);
  }
  int GainQ15() const { return gainQ15_.load(); }

  QueueLength queue_;

 private:
  void UpdateGain() {
    int v = muted_.load() ? 0 : volume_.load();
    gainQ15_ = v * v * 32768 / 10000;
  }

  std::atomic<bool> muted_{false};
  std::atomic<int> volume_{100}, gainQ15_{32768};
};

// The sound server's own stream, connected, where the system has a server to play to (Linux's
// PulseAudio or PipeWire: pulse_out.cpp); else none, and SDL's device plays (no_sound_server.cpp
// where there is no such server at all). hung: a server is there but does not answer.
struct ServerSound {
  std::unique_ptr<HostSound> sound;
  bool hung = false;
};
ServerSound OpenServerSound(std::string* why);

}  // namespace host

// The video's sound track lined up with its pictures. The file's time zero is its first frame;
// its sound is the card's levels sampled on the grid from power-on (as the sound file's samples
// are), from the first sample at or after that frame on, so that sample n of the track sounds at
// the first frame's time plus n / rate, give or take less than one sample.
//
// Used by the encoder on the show's thread: levels as the card makes them, the first picture's
// time once it comes, and the track's samples taken with each frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/outputs/level_sampler.h"
#include "pc/clock.h"

namespace host {

class VideoSoundTrack {
 public:
  explicit VideoSoundTrack(int rateHz) : rateHz_(rateHz), sampler_(rateHz) {
    sampler_.AddConsumer([this](const std::int16_t* s, std::size_t n) { Take(s, n); });
  }
  VideoSoundTrack(const VideoSoundTrack&) = delete;
  VideoSoundTrack& operator=(const VideoSoundTrack&) = delete;

  // The card's levels, from power-on.
  void OnLevel(pc::Ns t, std::uint8_t level) { sampler_.OnLevel(t, level); }
  // The first frame is at t: the track begins at the sample at or after it. A sampler already
  // past it (it ran ahead of the first picture) leaves the start it dropped as silence.
  void Start(pc::Ns t) {
    firstSample_ = LevelSampler::SampleAt(t, rateHz_);
    firstAt_ = t;
    if (samplesSeen_ > firstSample_)
      pending_.assign(static_cast<std::size_t>(samplesSeen_ - firstSample_), 0);
  }
  // Samples up to show time t, for the frame at t.
  void RunTo(pc::Ns t) { sampler_.RunTo(t); }
  // The track's samples since the last call.
  void TakePending(std::vector<std::int16_t>& into) {
    into.swap(pending_);
    pending_.clear();
  }
  // Where a video ending at end stops its sound: there, or, when that leaves no sound at all (a
  // recording started and stopped at once), after its one picture's frame.
  pc::Ns End(pc::Ns end) const {
    if (firstSample_ >= 0 && LevelSampler::SampleAt(end, rateHz_) <= firstSample_)
      return firstAt_ + pc::FrameStart(1);
    return end;
  }
  // The track's first sample, counted from power-on; -1 before the first frame.
  std::int64_t FirstSample() const { return firstSample_; }

 private:
  void Take(const std::int16_t* s, std::size_t n) {
    const std::int64_t from = samplesSeen_;
    samplesSeen_ += static_cast<std::int64_t>(n);
    if (firstSample_ < 0 || samplesSeen_ <= firstSample_) return;
    const auto skip = static_cast<std::size_t>(std::max<std::int64_t>(0, firstSample_ - from));
    pending_.insert(pending_.end(), s + skip, s + n);
  }

  int rateHz_;
  LevelSampler sampler_;
  std::int64_t samplesSeen_ = 0;   // samples the sampler has made, from power-on
  std::int64_t firstSample_ = -1;  // the first to keep, once the first frame has come
  pc::Ns firstAt_ = 0;
  std::vector<std::int16_t> pending_;
};

}  // namespace host

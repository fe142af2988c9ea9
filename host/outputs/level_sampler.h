// The sound card's output levels, stamped with virtual time, as 16-bit samples at a fixed rate
// (44100 Hz for the sound file, the device's own rate for the sound device).
//
// Sample n is the level in effect at show time n / rate exactly (a level set at t holds until the
// next one, as the card's converter holds it), from power-on on. Samples are made in time order
// and handed to the consumers in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/audio.h"
#include "pc/clock.h"

namespace host {

class LevelSampler : public pc::AudioSink {
 public:
  static constexpr std::int64_t kWavRateHz = 44100;
  using Consumer = std::function<void(const std::int16_t* samples, std::size_t n)>;

  explicit LevelSampler(std::int64_t rateHz = kWavRateHz) : rateHz_(rateHz) {}
  std::int64_t RateHz() const { return rateHz_; }

  void AddConsumer(Consumer consumer) { consumers_.push_back(std::move(consumer)); }
  // Hands samples over only in whole blocks and at RunTo, instead of at every level: a file
  // takes them far faster so, and needs none before the end.
  void HandOverInBlocks() { inBlocks_ = true; }

  // Levels come in time order. One stamped before samples already made applies from the next
  // sample on (the past is not rewritten).
  void OnLevel(pc::Ns t, std::uint8_t level) override;
  // Makes every sample whose time lies before t.
  void RunTo(pc::Ns t);

  std::int64_t SamplesMade() const { return made_ + static_cast<std::int64_t>(filled_); }
  // Index of the first sample at or after t.
  static std::int64_t SampleAt(pc::Ns t, std::int64_t rateHz = kWavRateHz);
  // 8-bit unsigned level (128 = silence) as a 16-bit signed sample.
  static std::int16_t SampleOf(std::uint8_t level) {
    return static_cast<std::int16_t>((level - 128) * 256);
  }

 private:
  void Emit(std::int64_t upTo);
  void HandOver();

  std::int64_t rateHz_;
  std::vector<Consumer> consumers_;
  std::int16_t current_ = 0;
  std::int64_t made_ = 0;
  static constexpr std::size_t kBlock = 4096;
  std::vector<std::int16_t> block_;  // kBlock samples once used; the first filled_ not handed over
  std::size_t filled_ = 0;
  bool inBlocks_ = false;
};

}  // namespace host

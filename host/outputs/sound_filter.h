// The optional softening of the show's sound for the sound device (--sound-filter). The card's
// converter holds each level until the next, and that zero-order hold, steps and all, is its
// sound: the default passes the samples through untouched. The low-pass is a gentle second-order
// one (Butterworth, -3 dB at 8 kHz, falling 12 dB an octave) for listeners who prefer it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// --sound-filter: none (the default) or lowpass.
enum class SoundFilter { kNone, kLowPass };

class SoundFilterStage {
 public:
  static constexpr double kLowPassCornerHz = 8000.0;

  SoundFilterStage(SoundFilter kind, int rateHz);

  // Filters a block of 16-bit mono samples in place; the state carries over to the next block, so
  // a stream cut into any blocks comes out the same.
  void Process(std::int16_t* samples, std::size_t n);
  // Forgets the past (after a seek: the new stream does not follow on from the old one).
  void Reset();

  SoundFilter Kind() const { return kind_; }

 private:
  SoundFilter kind_;
  // Biquad coefficients (a0 normalised to 1) and the direct form II transposed state.
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
};

}  // namespace host

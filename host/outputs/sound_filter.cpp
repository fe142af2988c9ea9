#include "host/outputs/sound_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {

SoundFilterStage::SoundFilterStage(SoundFilter kind, int rateHz) : kind_(kind) {
  if (kind_ != SoundFilter::kLowPass) return;
  // The bilinear transform of a Butterworth low-pass (Q = 1/sqrt 2). A device slower than twice
  // the corner gets its corner at 0.45 of its rate, below the folding point.
  const double rate = std::max(rateHz, 8000);
  const double corner = std::min(kLowPassCornerHz, 0.45 * rate);
  const double w = 2 * std::numbers::pi * corner / rate;
  const double q = 1 / std::numbers::sqrt2;
  const double alpha = std::sin(w) / (2 * q);
  const double cosw = std::cos(w);
  const double a0 = 1 + alpha;
  b0_ = (1 - cosw) / 2 / a0;
  b1_ = (1 - cosw) / a0;
  b2_ = b0_;
  a1_ = -2 * cosw / a0;
  a2_ = (1 - alpha) / a0;
}

void SoundFilterStage::Reset() {
  z1_ = z2_ = 0;
}

void SoundFilterStage::Process(std::int16_t* samples, std::size_t n) {
  if (kind_ != SoundFilter::kLowPass) return;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = samples[i];
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    // The filter overshoots a full-scale step by a few percent: clip, as a converter would.
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(y, -32768.0, 32767.0)));
  }
}

}  // namespace host

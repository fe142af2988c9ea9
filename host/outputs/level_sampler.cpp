#include "host/outputs/level_sampler.h"

#include <algorithm>

namespace host {

std::int64_t LevelSampler::SampleAt(pc::Ns t, std::int64_t rateHz) {
  if (t <= 0) return 0;
  // Smallest n with n * 1e9 >= t * rate. Exact in 64 bits for runs of up to two days.
  return (t * rateHz + pc::kNsPerSecond - 1) / pc::kNsPerSecond;
}

void LevelSampler::OnLevel(pc::Ns t, std::uint8_t level) {
  Emit(SampleAt(t, rateHz_));
  current_ = SampleOf(level);
}

void LevelSampler::RunTo(pc::Ns t) {
  Emit(SampleAt(t, rateHz_));
  HandOver();
}

// While the consumers run, SamplesMade() is the index of the block's first sample.
void LevelSampler::HandOver() {
  const std::size_t n = filled_;
  if (n == 0) return;
  filled_ = 0;
  for (auto& c : consumers_) c(block_.data(), n);
  made_ += static_cast<std::int64_t>(n);
}

void LevelSampler::Emit(std::int64_t upTo) {
  if (consumers_.empty()) made_ = std::max(made_, upTo);
  while (SamplesMade() < upTo) {
    if (block_.empty()) block_.resize(kBlock);
    auto n = static_cast<std::size_t>(
        std::min(static_cast<std::int64_t>(kBlock - filled_), upTo - SamplesMade()));
    std::fill_n(block_.data() + filled_, n, current_);
    filled_ += n;
    if (!inBlocks_ || filled_ == kBlock) HandOver();
  }
}

}  // namespace host

#include "host/core/level_sampler.h"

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
  if (block_.empty()) return;
  handing_.swap(block_);
  for (auto& c : consumers_) c(handing_.data(), handing_.size());
  made_ += static_cast<std::int64_t>(handing_.size());
  handing_.clear();
}

void LevelSampler::Emit(std::int64_t upTo) {
  constexpr std::int64_t kBlock = 4096;
  if (consumers_.empty()) made_ = std::max(made_, upTo);
  while (SamplesMade() < upTo) {
    auto n = static_cast<std::size_t>(
        std::min(kBlock - static_cast<std::int64_t>(block_.size()), upTo - SamplesMade()));
    block_.insert(block_.end(), n, current_);
    if (!inBlocks_ || block_.size() == static_cast<std::size_t>(kBlock)) HandOver();
  }
}

}  // namespace host

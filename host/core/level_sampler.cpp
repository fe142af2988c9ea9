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
}

void LevelSampler::Emit(std::int64_t upTo) {
  constexpr std::int64_t kBlock = 4096;
  if (consumers_.empty()) made_ = std::max(made_, upTo);
  while (made_ < upTo) {
    auto n = static_cast<std::size_t>(std::min(kBlock, upTo - made_));
    block_.assign(n, current_);
    for (auto& c : consumers_) c(block_.data(), n);
    made_ += static_cast<std::int64_t>(n);
  }
}

}  // namespace host

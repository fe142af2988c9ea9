// What a sound device played, read back from a raw 16-bit file (SDL's "disk" driver, a sound
// server's monitor): the samples, and the levels they held in order, each run of one once, silence
// left out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace test_support {

inline std::vector<std::int16_t> RawSamples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::int16_t> samples;
  for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
  return samples;
}

inline std::vector<std::int16_t> LevelsHeard(const std::vector<std::int16_t>& samples) {
  std::vector<std::int16_t> levels;
  for (std::int16_t s : samples)
    if (levels.empty() || levels.back() != s) levels.push_back(s);
  levels.erase(std::remove(levels.begin(), levels.end(), 0), levels.end());
  return levels;
}

}  // namespace test_support

// The sound file: its header counts exactly the samples written, and a sampler handing them over
// in blocks (as the sound file takes them) gives the very samples, at the very indices, of one
// handing them over at every level.
#include "host/outputs/wav_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/outputs/level_sampler.h"
#include "tests/test_system.h"

namespace {

struct Taken {
  std::vector<std::int16_t> samples;
  std::vector<std::int64_t> firstIndex;  // SamplesMade() as each block was handed over
};

Taken Sample(bool inBlocks) {
  host::LevelSampler sampler;
  if (inBlocks) sampler.HandOverInBlocks();
  Taken taken;
  sampler.AddConsumer([&](const std::int16_t* s, std::size_t n) {
    EXPECT_EQ(sampler.SamplesMade(), static_cast<std::int64_t>(taken.samples.size()));
    taken.firstIndex.push_back(sampler.SamplesMade());
    taken.samples.insert(taken.samples.end(), s, s + n);
  });
  // Levels at a card's pace, a pause, and a level at the very time of a sample.
  pc::Ns t = 0;
  for (int i = 0; i < 30000; ++i) {
    t += 45351 + (i % 7) * 1000;
    sampler.OnLevel(t, static_cast<std::uint8_t>(i * 37));
  }
  sampler.OnLevel(t + 3 * pc::kNsPerSecond, 200);
  sampler.OnLevel(host::LevelSampler::SampleAt(t + 4 * pc::kNsPerSecond) * pc::kNsPerSecond /
                      host::LevelSampler::kWavRateHz,
                  10);
  sampler.RunTo(t + 5 * pc::kNsPerSecond);
  EXPECT_EQ(sampler.SamplesMade(), static_cast<std::int64_t>(taken.samples.size()));
  return taken;
}

// A file's bytes, the file closed again at once (Windows removes no open file).
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 32-bit little-endian field at byte `at` of a WAV header.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes[at + b]);
  return v;
}

}  // namespace

TEST(WavFile, BlocksGiveTheSamplesOfEveryLevel) {
  Taken each = Sample(false), blocks = Sample(true);
  EXPECT_EQ(blocks.samples, each.samples);
  EXPECT_LT(blocks.firstIndex.size(), each.firstIndex.size() / 10);
}

TEST(WavFile, HeaderCountsTheSamples) {
  const std::string dir = testsys::MakeTempDir("velmora_wav_").string();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/s.wav";
  std::vector<std::int16_t> samples(700001);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7919);
  {
    host::WavFile wav;
    std::string error;
    ASSERT_TRUE(wav.Open(path, 44100, &error)) << error;
    for (std::size_t at = 0; at < samples.size(); at += 999)
      wav.Append(samples.data() + at, std::min<std::size_t>(999, samples.size() - at));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(wav.Finish(&error)) << error;
  }
  const std::string s = FileBytes(path);
  auto le32 = [&](std::size_t at) { return Le32(s, at); };
  ASSERT_EQ(s.size(), 44 + 2 * samples.size());
  EXPECT_EQ(s.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(4), s.size() - 8);
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(le32(40), 2 * samples.size());
  // Little-endian 16-bit samples, in order.
  EXPECT_EQ(static_cast<unsigned char>(s[44 + 2 * 5]), static_cast<unsigned char>(5 * 7919));
  EXPECT_EQ(static_cast<unsigned char>(s[45 + 2 * 5]), static_cast<unsigned char>(5 * 7919 >> 8));
  std::filesystem::remove_all(dir);
}

// At its limit the file ends, complete and in place at once; later samples are dropped, and
// Finish has nothing left to do. The limit falls within a block, at its end, or is odd (whole
// samples only).
TEST(WavFile, EndsCompleteAtItsLimit) {
  struct Case {
    std::uint64_t limit;
    std::size_t block;
    std::size_t kept;  // samples in the file
  } cases[] = {{1000, 333, 500}, {1000, 500, 500}, {1001, 7, 500}, {2, 1, 1}};
  const std::string dir = testsys::MakeTempDir("velmora_wav_").string();
  ASSERT_FALSE(dir.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const std::string path = dir + "/s.wav";
    std::vector<std::int16_t> samples(c.block, 1234);
    host::WavFile wav;
    std::string error;
    ASSERT_TRUE(wav.Open(path, 44100, &error, c.limit)) << error;
    std::size_t appended = 0;
    while (!wav.Full() && appended < 100000) {
      wav.Append(samples.data(), samples.size());
      appended += samples.size();
    }
    ASSERT_TRUE(wav.Full());
    EXPECT_TRUE(std::filesystem::exists(path));  // in place before the run ends
    wav.Append(samples.data(), samples.size());  // dropped
    EXPECT_TRUE(wav.Finish(&error)) << error;
    const std::string s = FileBytes(path);
    auto le32 = [&](std::size_t at) { return Le32(s, at); };
    ASSERT_EQ(s.size(), 44 + 2 * c.kept);
    EXPECT_EQ(le32(4), s.size() - 8);
    EXPECT_EQ(le32(40), 2 * c.kept);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(dir);
}

// The sound device's optional low-pass: untouched samples without it, the response of a gentle
// 8 kHz low-pass with it, and the same output whatever blocks the stream comes in.
#include "host/outputs/sound_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using host::SoundFilter;
using host::SoundFilterStage;

std::vector<std::int16_t> Sine(double hz, int rateHz, int n, double amplitude = 12000) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rateHz)));
  return s;
}

double Rms(const std::vector<std::int16_t>& s, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(s.size() - from));
}

// Gain in dB of the filter for a sine, measured after the filter has settled.
double GainDb(double hz, int rateHz) {
  auto in = Sine(hz, rateHz, rateHz / 5);
  auto out = in;
  SoundFilterStage f(SoundFilter::kLowPass, rateHz);
  f.Process(out.data(), out.size());
  const std::size_t settled = static_cast<std::size_t>(rateHz / 50);
  return 20 * std::log10(Rms(out, settled) / Rms(in, settled));
}

}  // namespace

TEST(SoundFilter, NoneLeavesEverySampleAsItWas) {
  std::vector<std::int16_t> s = {0, 32767, -32768, 1, -1, 12345, -256, 0};
  auto original = s;
  SoundFilterStage f(SoundFilter::kNone, 48000);
  f.Process(s.data(), s.size());
  EXPECT_EQ(s, original);
}

TEST(SoundFilter, LowPassResponse) {
  struct Case {
    int rateHz;
    double hz;
    double minDb, maxDb;
  };
  const Case cases[] = {
      {48000, 100, -0.1, 0.1},    // the pass band is flat
      {48000, 1000, -0.1, 0.1},   //
      {48000, 8000, -3.6, -2.4},  // the corner
      {48000, 16000, -22, -12},   // an octave above: second order, steeper near the folding point
      {44100, 8000, -3.6, -2.4},  // the corner holds at another device rate
      {44100, 18000, -30, -12},   //
      {22050, 1000, -0.3, 0.1},   // a slow device: the corner moves below its folding point
      {22050, 10500, -60, -10},   //
  };
  for (const Case& c : cases) {
    double db = GainDb(c.hz, c.rateHz);
    EXPECT_GE(db, c.minDb) << c.hz << " Hz at " << c.rateHz << " Hz";
    EXPECT_LE(db, c.maxDb) << c.hz << " Hz at " << c.rateHz << " Hz";
  }
}

TEST(SoundFilter, LowPassKeepsLevelsAndNeverWraps) {
  // Full-scale steps overshoot: the output clips instead of wrapping round to the other sign, and
  // a held level comes out as itself once the filter has settled.
  constexpr std::size_t kStep = 500;
  const std::int16_t levels[] = {-32768, 32767, -32768, 32767, 5000, 0};
  std::vector<std::int16_t> s;
  for (auto level : levels) s.insert(s.end(), kStep, level);
  SoundFilterStage f(SoundFilter::kLowPass, 48000);
  f.Process(s.data(), s.size());
  for (std::size_t k = 1; k < std::size(levels); ++k) {
    const std::size_t start = k * kStep;
    const bool up = levels[k] > levels[k - 1];
    // Past the first few samples of the edge the output is on the new level's side of the old one
    // and moves towards it.
    for (std::size_t i = start + 8; i < start + kStep; ++i) {
      EXPECT_TRUE(up ? s[i] > levels[k - 1] / 2 : s[i] < levels[k - 1] / 2) << i;
    }
    EXPECT_NEAR(s[start + kStep - 1], levels[k], 1) << k;
  }
}

TEST(SoundFilter, BlocksOfAnySizeGiveTheSameStream) {
  auto whole = Sine(3000, 48000, 5000);
  auto pieces = whole;
  SoundFilterStage a(SoundFilter::kLowPass, 48000), b(SoundFilter::kLowPass, 48000);
  a.Process(whole.data(), whole.size());
  std::size_t at = 0;
  for (std::size_t n : {1u, 7u, 480u, 1u, 1024u, 3u}) {
    b.Process(pieces.data() + at, n);
    at += n;
  }
  b.Process(pieces.data() + at, pieces.size() - at);
  EXPECT_EQ(pieces, whole);

  // After a reset the filter starts from silence again, as a fresh one does.
  auto again = Sine(3000, 48000, 5000);
  b.Reset();
  b.Process(again.data(), again.size());
  EXPECT_EQ(again, whole);
}

// Scripted keys played as show time reaches them give exactly the bytes, at exactly the times,
// of the whole script played at once, however the time is sliced; and nothing is made ahead.
#include "host/keys/typematic_script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Change = host::TypematicScript::Change;
using Sent = std::vector<std::pair<pc::Ns, std::vector<std::uint8_t>>>;

constexpr pc::Ns kS = pc::kNsPerSecond, kMs = pc::kNsPerMs;
constexpr host::PcKey kA{0x1E}, kB{0x30}, kPause = host::kPauseKey;

Sent PlaySliced(const std::vector<Change>& changes, pc::Ns step, pc::Ns end) {
  host::TypematicScript script(changes);
  Sent sent;
  auto send = [&](pc::Ns at, const std::vector<std::uint8_t>& bytes) {
    // Never anything before what was already handed over, never at or past the slice's end.
    if (!sent.empty()) {
      EXPECT_LE(sent.back().first, at);
    }
    sent.emplace_back(at, bytes);
  };
  for (pc::Ns t = step; t < end; t += step) {
    script.PlayUntil(t, send);
    if (!sent.empty()) {
      EXPECT_LT(sent.back().first, t);
    }
  }
  script.PlayUntil(pc::kNever, send);
  EXPECT_TRUE(script.Done());
  return sent;
}

}  // namespace

TEST(TypematicScript, SlicedPlayIsTheWholePlay) {
  const std::pair<const char*, std::vector<Change>> scripts[] = {
      {"one hold", {{1 * kS, true, kA}, {3 * kS, false, kA}}},
      {"second key takes over the repeat",
       {{0, true, kA}, {600 * kMs, true, kB}, {700 * kMs, false, kB}, {2 * kS, false, kA}}},
      // A release at the very time a repeat falls due: the repeat is not sent.
      {"release on a repeat's time", {{0, true, kA}, {500 * kMs, false, kA}}},
      // A change of another key at a repeat's time comes before that repeat.
      {"other key on a repeat's time",
       {{0, true, kA}, {500 * kMs, true, kB}, {500 * kMs, false, kB}, {1 * kS, false, kA}}},
      {"pause stops the repeat", {{0, true, kA}, {800 * kMs, true, kPause}, {3 * kS, false, kA}}},
      {"given out of order", {{5 * kS, false, kA}, {2 * kS, true, kA}}},
      {"same key twice", {{0, true, kA}, {1 * kS, true, kA}, {1100 * kMs, false, kA}}},
  };
  for (const auto& [name, changes] : scripts) {
    Sent whole = PlaySliced(changes, pc::kNever, 0);
    EXPECT_FALSE(whole.empty()) << name;
    for (pc::Ns step : {1 * kMs, 14 * kMs, pc::Ns{91743119}, 1 * kS})
      EXPECT_EQ(PlaySliced(changes, step, 6 * kS), whole) << name << ", slices of " << step;
  }
}

TEST(TypematicScript, MakesNothingAheadOfTime) {
  // Held for a day: a minute in, only that minute's repeats exist.
  host::TypematicScript script({{0, true, kA}, {86400 * kS, false, kA}});
  std::size_t sent = 0;
  script.PlayUntil(60 * kS, [&](pc::Ns at, const std::vector<std::uint8_t>&) {
    EXPECT_LT(at, 60 * kS);
    ++sent;
  });
  EXPECT_EQ(sent, 1u + 649u);  // the make, then 10.9 repeats a second after the first 0.5 s
  EXPECT_FALSE(script.Done());
}

// When the window presents the show's pictures: the show's thread hands them over in bursts, as
// the sound device lets it run, and each is presented at the wall time its show time maps to.
// The show's thread is played here on a scripted clock.
#include "host/sdl/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "pc/clock.h"

namespace {

using host::FramePacing;
using host::ShownFrame;

constexpr pc::Ns kMs = pc::kNsPerMs;
constexpr pc::Ns kTickNs = 2 * kMs;  // the show's thread takes its turn every 2 ms of show time

struct Spread {
  double meanMs = 0, sdMs = 0;
};

Spread SpreadOf(const std::vector<std::int64_t>& times) {
  std::vector<double> ms;
  for (std::size_t i = 1; i < times.size(); ++i)
    ms.push_back(static_cast<double>(times[i] - times[i - 1]) / 1e6);
  Spread s;
  for (double v : ms) s.meanMs += v;
  s.meanMs /= static_cast<double>(ms.size());
  for (double v : ms) s.sdMs += (v - s.meanMs) * (v - s.meanMs);
  s.sdMs = std::sqrt(s.sdMs / static_cast<double>(ms.size()));
  return s;
}

// A sound path: every periodNs of wall time the device lets the show run periodNs further (0:
// the wall clock paces every turn); each release comes up to jitterNs late (a busy machine).
struct Path {
  const char* name;
  pc::Ns periodNs;
  pc::Ns jitterNs;
  double wallPerShow = 1.0;  // a device's clock off the wall clock's: wall time per show time
};

struct Played {
  std::vector<std::int64_t> handedOver, presented;  // wall times, one per picture shown
  int held = 0;     // pictures presented before they were handed over (none may be)
  int skipped = 0;  // pictures handed over and never presented
  std::int64_t longestHoldNs = 0;
};

// The show's thread for `seconds` of show time on the path, and the window presenting each
// picture when it is due (or when it arrives, if that is later).
Played Play(const Path& path, int seconds) {
  FramePacing pacing;
  std::mt19937 random(7);
  std::uniform_int_distribution<pc::Ns> late(0, path.jitterNs);
  const std::int64_t t0 = 1'000'000'000'000;
  std::int64_t wall = t0;
  std::map<pc::Ns, std::int64_t> putAt;  // show time of a picture: when it was handed over
  Played out;
  std::int64_t frames = 1;
  ShownFrame shown;
  auto WindowUpTo = [&](std::int64_t until) {
    while (auto due = pacing.NextDue()) {
      if (*due > until) break;
      ASSERT_TRUE(pacing.TakeDue(*due, shown));
      const std::int64_t at = std::max(*due, putAt[shown.at]);
      out.presented.push_back(at);
      out.handedOver.push_back(putAt[shown.at]);
      out.longestHoldNs = std::max(out.longestHoldNs, at - putAt[shown.at]);
    }
  };
  pc::Picture picture;
  picture.width = 4, picture.height = 2, picture.rgb.assign(8, 0);
  for (pc::Ns show = 0; show < seconds * pc::kNsPerSecond; show += kTickNs) {
    // The pacing: the wall clock's due time, or the release of the device's next request.
    pc::Ns paced = show;
    if (path.periodNs > 0) paced = (show + path.periodNs - 1) / path.periodNs * path.periodNs;
    std::int64_t release =
        t0 + static_cast<std::int64_t>(static_cast<double>(paced) * path.wallPerShow);
    release += late(random);
    wall = std::max(wall, release);
    WindowUpTo(wall);
    pacing.NoteClock(show, wall);
    // The turn's 2 ms of show time take 0.1 ms of the machine's; a retrace within hands over.
    for (; pc::FrameStart(frames) < show + kTickNs; ++frames) {
      const std::int64_t handed = wall + 100'000 * (pc::FrameStart(frames) - show) / kTickNs;
      WindowUpTo(handed);
      putAt[pc::FrameStart(frames)] = handed;
      if (pacing.NextDue() && *pacing.NextDue() < handed) ++out.held;
      pacing.Put(picture, pc::FrameStart(frames), false, handed);
    }
    wall += 100'000;
  }
  WindowUpTo(wall + pc::kNsPerSecond);
  out.skipped = static_cast<int>(frames - 1 - static_cast<std::int64_t>(out.presented.size()));
  return out;
}

// The pictures come every 14.27 ms on screen however unevenly the show's thread hands them over;
// none is lost, none is shown before it is made, and none is held long.
TEST(FramePacing, EvenWhateverTheSoundPath) {
  const Path paths[] = {
      {"wall clock", 0, 0},
      {"wall clock, busy machine", 0, 2 * kMs},
      {"sound server, a request every 6 ms", 6 * kMs, 0},
      {"sound server, busy machine", 6 * kMs, 2 * kMs},
      {"SDL's device, 1024 samples at 48 kHz", 21333333, 0},
      {"SDL's device, busy machine", 21333333, 2 * kMs},
      {"SDL's stand-in driver, 3.5 % fast", 21333333, 0, 0.965},
      {"a sound card 0.5 % slow", 6 * kMs, kMs, 1.005},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    Played p = Play(path, 20);
    EXPECT_EQ(p.skipped, 0);
    // Settled after the first second.
    const std::size_t settled = 70;
    ASSERT_GT(p.presented.size(), 1000u);
    std::vector<std::int64_t> presented(p.presented.begin() + settled, p.presented.end());
    std::vector<std::int64_t> handed(p.handedOver.begin() + settled, p.handedOver.end());
    Spread shown = SpreadOf(presented);
    EXPECT_NEAR(shown.meanMs, 14.268 * path.wallPerShow, 0.01);
    EXPECT_LT(shown.sdMs, 0.3);
    if (path.periodNs > 0) {
      EXPECT_GT(SpreadOf(handed).sdMs, 1.5) << "bursts, as they come";
    }
    for (std::size_t i = 0; i < presented.size(); ++i) ASSERT_GE(presented[i], handed[i]);
    EXPECT_LT(p.longestHoldNs, FramePacing::kLongestHoldNs);
  }
}

TEST(FramePacing, StartsAnewAfterAPauseAndASeek) {
  FramePacing pacing;
  pc::Picture picture;
  picture.width = 1, picture.height = 1, picture.rgb = {1};
  const std::int64_t t0 = 5'000'000'000;
  // Before the clock is known a picture is due when it arrives.
  pacing.Put(picture, 10 * kMs, false, t0);
  EXPECT_EQ(pacing.NextDue(), t0);
  ShownFrame f;
  EXPECT_TRUE(pacing.TakeDue(t0, f));
  EXPECT_FALSE(pacing.NextDue());
  for (pc::Ns s = 0; s <= 400 * kMs; s += kTickNs) pacing.NoteClock(s, t0 + s);
  pacing.Put(picture, 400 * kMs, false, t0 + 400 * kMs);
  EXPECT_EQ(*pacing.NextDue(), t0 + 400 * kMs + FramePacing::kMarginNs);
  // A pause of a second: the clock starts anew, nothing waits a second.
  pacing.Restart();
  const std::int64_t after = t0 + 1400 * kMs;
  pacing.NoteClock(402 * kMs, after);
  pacing.Put(picture, 410 * kMs, false, after + kMs);
  ASSERT_TRUE(pacing.TakeDue(after, f)) << "the picture made before the pause, shown at once";
  EXPECT_EQ(f.at, 400 * kMs);
  EXPECT_FALSE(pacing.TakeDue(after + 8 * kMs + FramePacing::kMarginNs - 1, f));
  ASSERT_TRUE(pacing.TakeDue(after + 8 * kMs + FramePacing::kMarginNs, f));
  EXPECT_EQ(f.at, 410 * kMs);
  // A seek back: what was waiting belongs to a run no longer playing.
  pacing.Put(picture, 420 * kMs, false, after + 20 * kMs);
  pacing.Put(picture, 100 * kMs, false, after + 21 * kMs);
  ASSERT_TRUE(pacing.TakeNewest(f));
  EXPECT_EQ(f.at, 100 * kMs);
  EXPECT_FALSE(pacing.TakeNewest(f));
}

// A window that does not look for a while (a resize held by the window manager) finds the newest
// of the pictures due, the oldest of a full queue dropped, and the picture buffers reused.
TEST(FramePacing, AWindowThatLooksLateGetsTheNewestDue) {
  FramePacing pacing;
  pc::Picture picture;
  picture.width = 1, picture.height = 1;
  for (int i = 0; i < 12; ++i) {
    picture.rgb = {static_cast<std::uint32_t>(i)};
    pacing.Put(picture, (i + 1) * 14 * kMs, false, i * kMs);
  }
  ShownFrame f;
  EXPECT_FALSE(pacing.TakeDue(7 * kMs, f)) << "the oldest went to make room";
  ASSERT_TRUE(pacing.TakeDue(9 * kMs, f));
  EXPECT_EQ(f.picture.rgb, std::vector<std::uint32_t>{9});
  ASSERT_TRUE(pacing.TakeNewest(f));
  EXPECT_EQ(f.picture.rgb, std::vector<std::uint32_t>{11});
}

}  // namespace

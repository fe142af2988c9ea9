// What the window says beside the show: its title bar, and the notice it lays over the picture
// for a moment (the only place a viewer in full screen sees it).
#include "host/sdl/window_notices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/rom_fonts.h"

namespace {

using host::ShowState;
using host::WindowNotices;

constexpr std::int64_t kMs = pc::kNsPerMs;
constexpr int kPaused = 1, kEnded = 2, kRecordingVideo = 4;

ShowState State(const char* stage, int flags = 0, const char* noSound = "") {
  ShowState s;
  s.stage = stage;
  s.paused = flags & kPaused;
  s.ended = flags & kEnded;
  s.recordingVideo = flags & kRecordingVideo;
  s.noSound = noSound;
  return s;
}

TEST(WindowNotices, TitleAndPictureSayTheSame) {
  struct Case {
    const char* what;
    ShowState state;
    const char* notice;  // given at 0 ms, looked at 100 ms later ("" for none)
    const char* title;
    const char* over;
  } cases[] = {
      {"before the first stage", State(""), "", "Velmora", ""},
      {"a stage", State("scroller2"), "", "Velmora - scroller2", ""},
      {"paused: said once in the title", State("scroller2", kPaused), "paused",
       "Velmora - scroller2 - paused", "paused"},
      {"a volume", State("intro"), "volume 50%", "Velmora - intro - volume 50%", "volume 50%"},
      {"recording, and a notice of it", State("intro", kRecordingVideo),
       "recording velmora-001.mkv", "Velmora - intro - recording video - recording velmora-001.mkv",
       "recording velmora-001.mkv"},
      {"the end, over any notice", State("scroller3", kEnded), "saved velmora-002.png",
       "Velmora - the show has ended - any key closes - saved velmora-002.png",
       "the show has ended - any key closes"},
      {"no card where the show was told", State("boot", 0, "no sound: no card at 240h line 5"),
       "no sound: no card at 240h line 5", "Velmora - boot - no sound: no card at 240h line 5",
       "no sound: no card at 240h line 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowNotices notices;
    if (*c.notice) notices.Notice(c.notice, 0);
    EXPECT_EQ(notices.Title(c.state, 100 * kMs), c.title);
    EXPECT_EQ(notices.OverPicture(c.state, 100 * kMs), c.over);
  }
}

TEST(WindowNotices, ANoticeStandsForItsTime) {
  WindowNotices notices;
  ShowState playing = State("intro"), ended = State("intro", kEnded);
  notices.Notice("muted", 1000 * kMs);
  EXPECT_EQ(notices.OverPicture(playing, 1000 * kMs + WindowNotices::kShownNs - 1), "muted");
  EXPECT_EQ(notices.OverPicture(playing, 1000 * kMs + WindowNotices::kShownNs), "");
  EXPECT_EQ(notices.Title(playing, 1000 * kMs + WindowNotices::kShownNs), "Velmora - intro");
  // A newer notice replaces it; "paused" goes once playing again; the end stays until a key.
  notices.Notice("paused", 0);
  notices.Notice("volume 90%", 0);
  notices.Withdraw("paused");
  EXPECT_EQ(notices.OverPicture(playing, 0), "volume 90%");
  notices.Notice("paused", 0);
  notices.Withdraw("paused");
  EXPECT_EQ(notices.OverPicture(playing, 0), "");
  EXPECT_EQ(notices.OverPicture(ended, 3'600'000 * kMs), "the show has ended - any key closes");
}

TEST(WindowNotices, ShowClockReadsAsMinutes) {
  EXPECT_EQ(host::ShowClock(0), "0:00.0");
  EXPECT_EQ(host::ShowClock(217'450 * kMs), "3:37.4");
  EXPECT_EQ(host::ShowClock(-5 * kMs), "0:00.0");
  EXPECT_EQ(host::ShowClock(630'000 * kMs), "10:30.0");
}

// The letters are the ROM font's, at the scale asked, on a half-dark box; a notice too long for
// the picture is cut at a whole letter.
TEST(WindowNotices, DrawnWithTheRomFont) {
  host::NoticeImage one = host::DrawNotice("A", 1, 1000);
  ASSERT_EQ(one.width, 8 + 9);
  ASSERT_EQ(one.height, 8 + 16);
  int ink = 0, fontInk = 0;
  for (std::uint32_t px : one.argb) ink += px == 0xFFF0F0F0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 9; ++c) fontInk += (pc::kRomFont9x16['A' * 16 + r] >> (8 - c)) & 1;
  EXPECT_EQ(ink, fontInk);
  EXPECT_GT(ink, 20);
  host::NoticeImage twice = host::DrawNotice("A", 2, 1000);
  EXPECT_EQ(twice.width, 2 * one.width);
  int ink2 = 0;
  for (std::uint32_t px : twice.argb) ink2 += px == 0xFFF0F0F0;
  EXPECT_EQ(ink2, 4 * ink);
  EXPECT_EQ(host::DrawNotice("abcdef", 1, 8 + 3 * 9 + 5).width, 8 + 3 * 9);
  EXPECT_EQ(host::DrawNotice("abc", 1, 10).width, 0);
  EXPECT_EQ(host::DrawNotice("", 1, 1000).width, 0);
}

TEST(WindowNotices, LaidOverThePictureWithinIt) {
  host::NoticeImage image;
  image.width = 2, image.height = 1;
  image.argb = {0xFFFFFFFF, 0x80000000};  // opaque white, half-dark
  std::vector<std::uint32_t> px(3 * 2, 0x00FF8040);
  host::LayOver(image, px.data(), 3, 2, 3, 2, 1);  // the right column only: cut at the edge
  EXPECT_EQ(px[5], 0x00FFFFFFu);
  EXPECT_EQ(px[4], 0x00FF8040u);
  host::LayOver(image, px.data(), 3, 2, 3, -1, 0);
  EXPECT_EQ(px[0], 0x007F3F1Fu);  // about half as bright
  EXPECT_EQ(px[1], 0x00FF8040u);
}

}  // namespace

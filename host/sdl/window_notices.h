// What the window tells the viewer beside the show: the title bar's text (the stage the show is in,
// paused, a recording, a sound that cannot play, the newest notice) and the same notices drawn
// over the picture for a moment, so that they are seen in full screen too, where no title bar
// is. Notices are the host's own words: a volume, muted, a recording started or saved, the time a
// seek goes to, "the show has ended - any key closes".
//
// The notice over the picture belongs to the window, like its drive lamp: it is never in a
// screenshot, a video or the show's own picture. Its letters are the PC's own ROM font (the 9x16
// glyphs of code page 437 that the stand-in VGA shows its text mode with).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/clock.h"

namespace host {

// What the window's title and notice are made of, as the window sees it at one moment.
struct ShowState {
  std::string stage;  // "" before the first
  bool paused = false;
  bool ended = false;  // by itself: the last screen stays until a key
  bool recordingVideo = false, recordingWav = false;
  std::string noSound;  // why nothing is heard, when the host knows ("" otherwise)
};

class WindowNotices {
 public:
  // A notice stands this long over the picture and in the title bar.
  static constexpr std::int64_t kShownNs = 1500 * pc::kNsPerMs;

  // A new notice from now on (it replaces the one before).
  void Notice(std::string text, std::int64_t nowNs);
  // Takes back the notice now standing if it is this one ("paused" once playing again).
  void Withdraw(const std::string& text);
  std::string Title(const ShowState& state, std::int64_t nowNs);
  // The text over the picture now, "" for none: the end until a key, else the newest notice
  // while it stands.
  std::string OverPicture(const ShowState& state, std::int64_t nowNs);

 private:
  const std::string& Standing(std::int64_t nowNs);

  std::string notice_;
  std::int64_t until_ = 0;
};

// A show time as a viewer reads it: "3:25.0".
std::string ShowClock(pc::Ns t);

// A line of text as pixels to lay over the picture: the ROM font's letters at a whole multiple of
// their size on a half-dark box, 0xAARRGGBB with the alpha in the top byte.
struct NoticeImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};
// The notice at scale times the font's size, cut to at most maxWidth pixels.
NoticeImage DrawNotice(const std::string& text, int scale, int maxWidth);
// Lays the image over 0x00RRGGBB pixels at (x, y), within width x height.
void LayOver(const NoticeImage& image, std::uint32_t* pixels, int width, int height, int pitch,
             int x, int y);

}  // namespace host

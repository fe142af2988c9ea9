// Where the window opens: a kept place is used only while its title bar is on a display, where it
// can be taken and moved.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl/window.h"

namespace {

using host::Box;

TEST(WindowPlace, TitleBarMustBeOnADisplay) {
  const std::vector<Box> one = {{0, 0, 1920, 1080}};
  // A second display to the left of the first, lower: negative places are real ones.
  const std::vector<Box> none;
  const std::vector<Box> two = {{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}};
  struct Case {
    const char* what;
    Box frame;
    const std::vector<Box>& displays;
    bool shown;
  } cases[] = {
      {"in the middle", {400, 200, 1080, 810}, one, true},
      {"at the corner", {0, 0, 1080, 810}, one, true},
      {"only the title bar's left end on screen", {1850, 500, 1080, 810}, one, true},
      {"a few pixels of it on screen", {1900, 500, 1080, 810}, one, false},
      {"below the display", {400, 1075, 1080, 810}, one, false},
      {"above the display, only the window's body on it", {400, -300, 1080, 810}, one, false},
      {"far away after 40 starts' drift", {440, 1000 + 40 * 20, 1080, 810}, one, false},
      {"on the second display", {-1000, 400, 800, 600}, two, true},
      {"where the second display was", {-1000, 400, 800, 600}, one, false},
      {"in the gap above the second display", {-1000, 0, 800, 600}, two, false},
      {"no display at all", {0, 0, 800, 600}, none, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::TitleBarOnADisplay(c.frame, c.displays), c.shown) << c.what;
}

}  // namespace

#include <gtest/gtest.h>

#include "assets/logo_pic.h"

// Every logo pixel is either the bevelled cell pattern or the emblem's three entries; that is
// what lets the palette rotation run light across all cells at once. Rows 0-19 hold cells only:
// the credits are typed over them, and the show repeats them above the scroller.
TEST(LogoPic, CellsAndEmblemOnlyWithTheTopRowOfCellsClear) {
  int emblem = 0, emblemInTopRow = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 320; ++x) {
      int e = kLogoPic[y * 320 + x];
      if (e >= 120 && e <= 122) {
        ++emblem;
        if (y < 20) ++emblemInTopRow;
        continue;
      }
      int cx = x % 20, cy = y % 20;
      int group = cy == 0 ? 20 : cy == 1 ? 40 : cy <= 17 ? 60 : cy == 18 ? 80 : 100;
      ASSERT_EQ(e, group + cx) << "pixel " << x << "," << y;
    }
  EXPECT_EQ(emblemInTopRow, 0);
  // The emblem and lettering are a real part of the picture, not a speck.
  EXPECT_GT(emblem, 5000);
  EXPECT_LT(emblem, 320 * 160 / 2);
}

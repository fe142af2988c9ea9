#include "warp/wipes.h"

#include "pc/pc.h"
#include "warp/wipe_tables.h"

using namespace pc;

void WaitRetrace() {
  while (Inp(0x3DA) & 0x08) {  // Input Status 1: still in the last retrace
  }
  while (!(Inp(0x3DA) & 0x08)) {  // until the next one begins
  }
}

void TileBlit(const std::uint8_t* tile, std::uint16_t offset) {
  if (offset == kSkipCell) return;
  for (int row = 0; row < 20; ++row)
    MoveToA000(static_cast<std::uint16_t>(offset + 320 * row), tile + 20 * row, 20);
}

void TileClear(std::uint16_t offset) {
  if (offset == kSkipCell) return;
  for (int row = 0; row < 20; ++row)
    FillA000(static_cast<std::uint16_t>(offset + 320 * row), 0, 20);
}

// A window of four places slides along the table, one entry a step. In a wipe-out the cell
// entering the window shows tile 1, then 2, then 3, and is cleared as it leaves.
void WipeOut(const std::uint16_t* order, int steps) {
  for (int k = 0; k < steps; ++k) {
    WaitRetrace();
    WaitRetrace();
    WaitRetrace();
    TileBlit(FlipTiles[1], order[k + 3]);
    TileBlit(FlipTiles[2], order[k + 2]);
    TileBlit(FlipTiles[3], order[k + 1]);
    TileClear(order[k]);
  }
}

// The reverse: a cell enters edge-on as tile 3, turns through 2 and 1, and stays as tile 0.
void WipeIn(const std::uint16_t* order, int steps) {
  for (int k = 0; k < steps; ++k) {
    WaitRetrace();
    WaitRetrace();
    WaitRetrace();
    TileBlit(FlipTiles[0], order[k]);
    TileBlit(FlipTiles[1], order[k + 1]);
    TileBlit(FlipTiles[2], order[k + 2]);
    TileBlit(FlipTiles[3], order[k + 3]);
  }
}

void WipeSequence() {
  WipeOut(WipeOrderA, 110);  // everything but THE
  Delay(1500);
  WipeOut(WipeOrderB, 40);  // THE
  WipeIn(WipeOrderC, 50);   // END
  Delay(1500);
  WipeOut(WipeOrderC, 50);
}

// The tile wipes: cells of the 16 x 9 grid of 20x20 cells flip away or flip in, one after the
// other, in the order of a cell table (warp/wipe_tables.h).
#pragma once

#include <cstdint>

// The whole sequence after the second text: all cells but THE flip away, a pause, THE flips
// away, END flips in, a pause, END flips away.
void WipeSequence();
// steps is the table's entry count minus 3. Each step lasts three frames.
void WipeOut(const std::uint16_t* order, int steps);
void WipeIn(const std::uint16_t* order, int steps);
// Copies a 20x20 tile to the cell at offset (all 400 pixels, black ones too); skip marker: nothing.
void TileBlit(const std::uint8_t* tile, std::uint16_t offset);
// Blacks out the 20x20 cell at offset; skip marker: nothing.
void TileClear(std::uint16_t offset);
// Waits for the start of the next vertical retrace. Leaves the interrupt flag alone.
void WaitRetrace();

// The carried tables of the fade-in and the wipes, made at build time from
// assets/wipe_tables.txt by tools/make_wipe_tables.
#pragma once

#include <cstdint>

// The bevel greys of the logo cells at rest: one level 0..63 per palette entry.
extern const std::uint8_t TargetGreys[256];

// Four 20x20 tiles, 400 bytes each, row-major, stored one after the other: tile 0 is the flat
// block (a logo cell at rest), tiles 1 to 3 the block turned further toward edge-on. Pixels are
// 0 or the entries 120 (light edge), 121 (face), 122 (shadow edge).
extern const std::uint8_t FlipTiles[4][400];

// Cell orders: offsets 6400 r + 20 c of cells c/r of the 16 x 9 grid, with three skip markers at
// each end. A: every cell outside the word THE; B: the word THE; C: the word END.
constexpr std::uint16_t kSkipCell = 0xFFFF;
extern const std::uint16_t WipeOrderA[113];
extern const std::uint16_t WipeOrderB[43];
extern const std::uint16_t WipeOrderC[53];

// Drawing in the 640-pixel-wide 16-colour planar modes (0Eh, 10h), 80 bytes a row: one pixel,
// a line that replaces what lies under it, a line exclusive-ored onto the screen. The graphics
// controller does the per-plane work; each operation leaves it in its default state (set/reset
// off, replace, write mode 0, bit mask FFh). Nothing is clipped.
#pragma once

#include <cstdint>

// Pixel (X, Y) := Colour (low four bits, bit k to plane k).
void PutPixel(std::int16_t X, std::int16_t Y, std::uint8_t Colour);
// Every pixel of the line from (X1, Y1) to (X2, Y2), both ends included, := Colour.
void DrawLine(std::int16_t X1, std::int16_t Y1, std::int16_t X2, std::int16_t Y2,
              std::uint8_t Colour);
// Every pixel of the line, both ends included, exclusive-ored with Colour.
void XorLine(std::int16_t X1, std::int16_t Y1, std::int16_t X2, std::int16_t Y2,
             std::uint8_t Colour);

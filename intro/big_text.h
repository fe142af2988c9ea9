// The last intro screen: four lines of parody text in mode 10h, drawn one glyph column at a
// time in the 16-pixel column font, each glyph shaded from white at the top to mid-grey.
#pragma once

#include <cstdint>
#include <string_view>

void BigTextScreen();
// DAC entry Index := grey Level (R = G = B).
void SetGreyEntry(std::uint8_t Index, std::uint8_t Level);
// Draws Text with its first glyph's top-left corner at (X, Y), 7 ms per glyph column, two blank
// columns between glyphs, then waits 1250 ms.
void DrawBigText(std::string_view Text, std::int16_t X, std::int16_t Y);

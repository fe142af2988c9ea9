#pragma once

#include <cstdint>

// The teletext credits: CreditsText typed one character a frame into bit 7 of the logo's top
// rows, a line of 31 cells at a time, each finished line standing for 200 frames.

// CreditsFont: 256 glyphs of 8 rows, code page 437; bit 7 of a row byte is the leftmost pixel.
extern const std::uint8_t* const CreditsFont;

extern std::uint16_t CreditsPos;  // index of the next character of CreditsText

// One frame's credits step; RunScroller calls it after the band copy, with interrupts unmasked.
void CreditsStep();

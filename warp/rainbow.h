#pragma once

#include <array>
#include <cstdint>

// RainbowCycle: 205 RGB triples, components 0..63. The colours run from red through green and
// blue back to red in 189 steps; triples 189..204 repeat 0..15, so that the band's window of 16
// triples lies inside the table from any first triple 0..189.
constexpr int kRainbowSteps = 189;
constexpr int kRainbowTriples = 205;
extern const std::array<std::uint8_t, kRainbowTriples * 3> RainbowCycle;

#pragma once

#include <cstdint>

// Picture A: mode 0Dh, four planes of 8000 bytes. Picture B: mode 0Eh, two bit planes of 16000.
extern const std::uint8_t kEgaPicA[32000];
extern const std::uint8_t kEgaPicB[32000];

#pragma once

#include <cstdint>

// The 320x160 logo: bevelled 20x20 cells in palette entries 20-119, emblem and lettering in
// 120-122.
extern const std::uint8_t kLogoPic[51200];

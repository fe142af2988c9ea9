#pragma once

#include <cstdint>

// The animated strip: 200 rows of 60 bytes, palette entries 60-79 and 120-122.
extern const std::uint8_t kStripPic[12000];

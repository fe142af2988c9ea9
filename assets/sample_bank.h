#pragma once

#include <cstddef>
#include <cstdint>

// The ten Creative Voice Files, each on a 16-byte boundary of one carried image.
extern const std::uint8_t kSampleImage[];
extern const std::size_t kSampleImageSize;
// Offset of slot k's file in the image, k = 1..10 (index 0 unused).
extern const std::uint32_t kSampleFileOffset[11];

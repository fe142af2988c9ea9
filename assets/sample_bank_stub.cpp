// Placeholder sample image until the real bank is generated.
#include "assets/sample_bank.h"

const std::uint8_t kSampleImage[480] = {};
const std::size_t kSampleImageSize = 480;
const std::uint32_t kSampleFileOffset[11] = {0, 0, 48, 96, 144, 192, 240, 288, 336, 384, 432};

/*
 * Defines both EGA pictures as zero-filled arrays of their declared sizes.
 */
#include "assets/ega_pics.h"

const std::uint8_t kEgaPicA[32000] = {};
const std::uint8_t kEgaPicB[32000] = {};

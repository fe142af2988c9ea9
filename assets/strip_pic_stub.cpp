/*
 * Defines the strip picture as one zero-filled array of 12000 bytes.
 */
#include "assets/strip_pic.h"

const std::uint8_t kStripPic[12000] = {};

/*
 * Defines the logo picture as one zero-filled array of 51200 bytes.
 */
#include "assets/logo_pic.h"

const std::uint8_t kLogoPic[51200] = {};

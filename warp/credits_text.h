#pragma once

#include <cstdint>

// CreditsText: 40 lines of 32 characters, typed by the credits step 31 characters a line (the
// 32nd is never shown), then the 0 that sends the typing back to the first line.
extern const std::uint8_t CreditsText[1281];

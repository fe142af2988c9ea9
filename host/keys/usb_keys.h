// Keys of the computer the host runs on, as PC keys. Host keys arrive numbered as USB keyboard
// usages (HID usage page 07h: 04h is the key of a US A, 29h Esc, E0h left Ctrl), the numbering
// that SDL's scan codes and the browser's KeyboardEvent.code names both follow.
//
// Letters and digits follow the symbol on the user's key (so a German or French layout types what
// its caps say); every other key keeps its position on a US PC keyboard.
#pragma once

#include <cstdint>
#include <optional>

#include "host/keys/pc_keys.h"

namespace host {

// The PC key for a host key going down or up; none for keys the PC keyboard does not have.
// symbol: the letter (lower case) or digit that the user's layout puts on the key, or 0.
// Pause with Ctrl held is the Break key.
std::optional<PcKey> PcKeyForUsage(std::uint16_t usage, char symbol, bool ctrl);

}  // namespace host

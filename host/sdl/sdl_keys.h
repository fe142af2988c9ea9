// Host keys to PC keys, through the mapping that every host shares (host/keys/usb_keys.h): the
// symbol on a letter or digit key is its SDL keycode, the position of a key its SDL scancode.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/keys/pc_keys.h"

namespace host {

// The PC key for a host key going down or up; none for keys the PC keyboard does not have.
// Pause with Ctrl held is the Break key.
std::optional<PcKey> PcKeyFor(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers);

}  // namespace host

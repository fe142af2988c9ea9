// Host keys to PC keys. Letters and digits follow the symbol on the user's key (its SDL keycode,
// so a German or French layout types what its caps say); every other key keeps its position on a
// US PC keyboard (its SDL scancode).
#pragma once

#include <SDL.h>

#include <optional>

#include "host/core/pc_keys.h"

namespace host {

// The PC key for a host key going down or up; none for keys the PC keyboard does not have.
// Pause with Ctrl held is the Break key.
std::optional<PcKey> PcKeyFor(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers);

}  // namespace host

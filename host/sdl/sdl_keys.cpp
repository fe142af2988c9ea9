#include "host/sdl/sdl_keys.h"

#include "host/keys/usb_keys.h"

namespace host {

// SDL's scan codes are the USB keyboard usages.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_PAUSE == 0x48 && SDL_SCANCODE_KP_ENTER == 0x58);

std::optional<PcKey> PcKeyFor(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers) {
  char symbol = 0;
  if ((keycode >= SDLK_a && keycode <= SDLK_z) || (keycode >= SDLK_0 && keycode <= SDLK_9))
    symbol = static_cast<char>(keycode);
  return PcKeyForUsage(static_cast<std::uint16_t>(scancode), symbol, (modifiers & KMOD_CTRL) != 0);
}

}  // namespace host

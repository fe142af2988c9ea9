#include "host/sdl/window_shortcuts.h"

namespace host {

std::optional<HostAction> HostActionFor(SDL_Scancode scancode, SDL_Keycode keycode,
                                        Uint16 modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  if (scancode == SDL_SCANCODE_F11) return HostAction::kFullscreen;
  if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))
    return HostAction::kFullscreen;
  if (scancode == SDL_SCANCODE_PAUSE && !ctrl) return HostAction::kPause;
  if (!ctrl) return std::nullopt;
  switch (keycode) {
    case SDLK_q:
      return HostAction::kQuit;
    case SDLK_m:
      return HostAction::kMute;
    case SDLK_i:
      return HostAction::kIntegerScale;
    default:
      break;
  }
  switch (scancode) {
    case SDL_SCANCODE_UP:
      return HostAction::kVolumeUp;
    case SDL_SCANCODE_DOWN:
      return HostAction::kVolumeDown;
    case SDL_SCANCODE_LEFT:
      return HostAction::kSeekBack;
    case SDL_SCANCODE_RIGHT:
      return HostAction::kSeekAhead;
    case SDL_SCANCODE_F5:
      // Ctrl+Alt+F5 switches to a text console on most Linux desktops, so it never reaches the
      // window there: Ctrl+Shift+F5 does the same.
      return alt || (modifiers & KMOD_SHIFT) ? HostAction::kRecordVideo : HostAction::kScreenshot;
    case SDL_SCANCODE_F6:
      return HostAction::kRecordSound;
    default:
      return std::nullopt;
  }
}

}  // namespace host

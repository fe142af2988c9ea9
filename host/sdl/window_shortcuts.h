// The window's own keys, on combinations the show never sees: it reads Esc, Enter, Space, the
// digits, letters and F1-F7 plainly, and never a key with Ctrl held.
#pragma once

#include <SDL.h>

#include <optional>

namespace host {

enum class HostAction {
  kFullscreen,    // F11, Alt+Enter
  kQuit,          // Ctrl+Q
  kPause,         // Pause (Ctrl+Pause is the PC's Break and goes to the show)
  kVolumeUp,      // Ctrl+Up
  kVolumeDown,    // Ctrl+Down
  kMute,          // Ctrl+M
  kIntegerScale,  // Ctrl+I
  kSeekBack,      // Ctrl+Left
  kSeekAhead,     // Ctrl+Right
  kScreenshot,    // Ctrl+F5
  kRecordSound,   // Ctrl+F6
  kRecordVideo,   // Ctrl+Alt+F5, Ctrl+Shift+F5
};

// The host action for a key going down, or none when the key is the show's. Letters follow the
// symbol on the key (keycode), the other keys their position (scancode).
std::optional<HostAction> HostActionFor(SDL_Scancode scancode, SDL_Keycode keycode,
                                        Uint16 modifiers);

}  // namespace host

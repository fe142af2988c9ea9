// The X link where there is no X (Windows): no window of X's to watch, and nothing lost.
#include "host/sdl/x_link.h"

namespace host {

bool MayHaveGpu(SDL_Window*) {
  return true;  // the renderer tells for itself
}

void WatchXWindow(SDL_Window*) {}

bool XWindowDestroyed(const SDL_Event&) {
  return false;
}

bool XWindowGone() {
  return false;
}

void OnXConnectionLost(ConnectionLostHandler) {}

// No window manager of X's to miss a window.
struct WindowOpening::State {};
WindowOpening::WindowOpening() = default;
WindowOpening::~WindowOpening() = default;

}  // namespace host

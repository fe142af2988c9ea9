/*
 * Answers two questions about an SDL window on X11: whether GL could run on hardware, and whether
 * the window has been destroyed from outside. WatchXWindow picks the window and installs the
 * handlers; after that an X error or a DestroyNotify event sets gGone, which stays set until
 * another window is watched.
 */
#include "host/sdl/x_link.h"

#include <SDL_syswm.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Atomic, as Xlib calls the error handler on whichever thread meets the error.
std::atomic<unsigned long> gWatched{0};
std::atomic<bool> gGone{false};
ConnectionLostHandler gLost = nullptr;

int OnXError(Display*, XErrorEvent* e) {
  // A request about the window after it was destroyed from outside: the window is gone. Other
  // errors (a property a window manager lacks) are not worth ending the program for.
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    unsigned long w = gWatched.load();
    if (w != 0 && e->resourceid == w) gGone = true;
  }
  // Returning keeps the program running; Xlib's default handler would exit.
  return 0;
}

int OnXIoError(Display*) {
  if (gLost) gLost();
  // Xlib ends the process if this handler returns. _Exit skips destructors, which might use the
  // dead connection.
  std::_Exit(1);
}
#endif

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL checks this version before filling info.
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool MayHaveGpu(SDL_Window* window) {
  const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (soft && *soft && std::strcmp(soft, "0") != 0) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (X11Info(window, info)) {
    int opcode, event, error;
    Display* d = info.info.x11.display;
    // Either extension will do; OpenRenderer still checks the actual renderer.
    return XQueryExtension(d, "DRI3", &opcode, &event, &error) ||
           XQueryExtension(d, "DRI2", &opcode, &event, &error);
  }
#endif
  return true;
}

void WatchXWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  gWatched = info.info.x11.window;
  gGone = false;
  XSetErrorHandler(&OnXError);
  XSetIOErrorHandler(&OnXIoError);
  // The window's own X events, to see it destroyed.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
  (void)window;
#endif
}

bool XWindowDestroyed(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.type == SDL_SYSWMEVENT && event.syswm.msg &&
      event.syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == gWatched.load()) gGone = true;
  }
  // Answers for any event, so a loss noticed by OnXError is reported too.
  return gGone.load();
#else
  (void)event;
  return false;
#endif
}

bool XWindowGone() {
#if defined(SDL_VIDEO_DRIVER_X11)
  return gGone.load();
#else
  return false;
#endif
}

void OnXConnectionLost(ConnectionLostHandler handler) {
#if defined(SDL_VIDEO_DRIVER_X11)
  gLost = handler;
#else
  (void)handler;
#endif
}

}  // namespace host

// What the window needs to know of the X server below SDL: whether it can render on a GPU at all,
// and when the window or the whole connection goes away from the X side (XDestroyWindow,
// XKillClient, the server ending), which Xlib would otherwise answer by ending the program on
// the spot, without the show's output files.
#pragma once

#include <SDL.h>

namespace host {

// False when OpenGL could only be a software rasteriser here: an X display without direct
// rendering (no DRI2 or DRI3, as Xvfb or a remote display), or LIBGL_ALWAYS_SOFTWARE set.
bool MayHaveGpu(SDL_Window* window);

// Watches the window from the X side; later calls replace the window watched.
void WatchXWindow(SDL_Window* window);
// Whether the watched window has been destroyed from the X side (seen in this event, or in an
// error about it).
bool XWindowDestroyed(const SDL_Event& event);
bool XWindowGone();

// Called on the thread that finds the connection lost; it must not return (Xlib ends the
// program when it does).
using ConnectionLostHandler = void (*)();
void OnXConnectionLost(ConnectionLostHandler handler);

}  // namespace host

// What the window needs to know of the X server below SDL: whether it can render on a GPU at all,
// and when the window or the whole connection goes away from the X side (XDestroyWindow,
// XKillClient, the server ending), which Xlib would otherwise answer by ending the program on
// the spot, without the show's output files.
#pragma once

#include <SDL.h>

#include <memory>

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

// Held while the window is being opened. SDL then waits for the X server to map the new window,
// with no time limit: a window manager starting at the same moment can miss the request (the
// window stays unmapped, and SDL waits for ever), and a server that does not answer holds it too.
// While a WindowOpening lives, a thread of its own, on a connection of its own, asks again every
// half second from 1 s on for the program's unmapped windows to be shown, tells SDL after 3 s
// that they are, and after 10 s ends the program with status 69, no window having opened (nothing
// has been written yet then: files are opened once the window is there).
class WindowOpening {
 public:
  WindowOpening();
  ~WindowOpening();
  WindowOpening(const WindowOpening&) = delete;
  WindowOpening& operator=(const WindowOpening&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the guard's threads, which may outlive it
};

// Called on the thread that finds the connection lost; it must not return (Xlib ends the
// program when it does).
using ConnectionLostHandler = void (*)();
void OnXConnectionLost(ConnectionLostHandler handler);

}  // namespace host

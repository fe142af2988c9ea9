#include "host/sdl/x_link.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "host/run/session.h"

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

struct WindowOpening::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;  // the window has opened (or failed to): the guard's work is over

  // Waits until the window has opened or `until` has come; whether it has opened.
  bool WaitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, until, [this] { return open; });
  }
};

namespace {

constexpr auto kMapAgainAfter = std::chrono::seconds(1);
constexpr auto kMapAgainEvery = std::chrono::milliseconds(500);
constexpr auto kTellSdlAfter = std::chrono::seconds(3);
constexpr auto kGiveUpAfter = std::chrono::seconds(10);

#if defined(SDL_VIDEO_DRIVER_X11)
// The top-level windows of this process that are not mapped: children of the root window whose
// _NET_WM_PID is ours (SDL sets it before it maps a window).
std::vector<::Window> UnmappedWindowsOfOurs(Display* d) {
  std::vector<::Window> found;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  if (pidAtom == 0) return found;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return found;
  for (unsigned int i = 0; i < n; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items == 1 &&
        *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(::getpid())) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsUnmapped)
        found.push_back(children[i]);
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// Asks again, on a connection of its own, for the program's windows to be shown; after a while
// tells SDL (waiting for the window to be mapped) that they are.
void MapAgain(std::shared_ptr<WindowOpening::State> state,
              std::chrono::steady_clock::time_point started) {
  Display* d = XOpenDisplay(nullptr);  // may wait for ever on a server that does not answer
  if (!d) return;
  bool told = false;
  while (!state->WaitUntil(std::chrono::steady_clock::now() + kMapAgainEvery)) {
    const bool tell = !told && std::chrono::steady_clock::now() - started >= kTellSdlAfter;
    for (::Window w : UnmappedWindowsOfOurs(d)) {
      XMapRaised(d, w);
      if (tell) {
        // The event SDL waits for, sent to the window's own listeners.
        XEvent e{};
        e.xmap.type = MapNotify;
        e.xmap.event = w;
        e.xmap.window = w;
        XSendEvent(d, w, False, StructureNotifyMask, &e);
      }
    }
    told = told || tell;
    XFlush(d);
  }
  XCloseDisplay(d);
}
#endif

}  // namespace

WindowOpening::WindowOpening() : state_(std::make_shared<State>()) {
  const auto started = std::chrono::steady_clock::now();
  // Standard error as it is now: while SDL opens the display it is quietened (QuietStderr).
  const int err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  std::thread([state = state_, started, err] {
    auto done = [err] {
      if (err >= 0) ::close(err);
    };
    if (state->WaitUntil(started + kMapAgainAfter)) return done();
#if defined(SDL_VIDEO_DRIVER_X11)
    std::thread(&MapAgain, state, started).detach();
#endif
    if (state->WaitUntil(started + kGiveUpAfter)) return done();
    char line[96];
    int n = std::snprintf(line, sizeof line,
                          "velmora: no window: the display did not open one within %d s\n",
                          static_cast<int>(kGiveUpAfter.count()));
    if (err >= 0 && n > 0) (void)!::write(err, line, static_cast<std::size_t>(n));
    std::_Exit(kStatusNoWindow);
  }).detach();
}

WindowOpening::~WindowOpening() {
  {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
  }
  state_->changed.notify_all();
}

void OnXConnectionLost(ConnectionLostHandler handler) {
#if defined(SDL_VIDEO_DRIVER_X11)
  gLost = handler;
#else
  (void)handler;
#endif
}

}  // namespace host

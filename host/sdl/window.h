// The show's window: whole pictures as the VGA hands them over, at the mode's own shape on a 4:3
// screen, with sharp scaling (nearest-neighbour to a whole multiple of the picture, then linear
// to the window), black bars where the window's shape differs.
//
// The scaling is done where it is cheapest. With a real GPU: the picture uploaded when it
// changed, one nearest-neighbour pass into a whole-multiple texture and one linear pass to the
// window. Where OpenGL would be a software rasteriser (or there is none), no GL context at all:
// one precomputed CPU pass straight into the window's own surface.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/picture/sharp_scale.h"
#include "host/sdl/frame_pacing.h"
#include "host/sdl/window_notices.h"

namespace host {

struct WindowPlacement {
  // Where the window's frame begins (the window manager's border and title bar included, so that
  // opening it there again puts it in the same place); -1: centred.
  int x = -1, y = -1;
  int width = 0, height = 0;  // 0: about three quarters of the desktop
  bool fullscreen = false;
  bool integerOnly = false;
};

// Whether enough of the title bar of a window whose frame is at `frame` lies on one of the
// displays for the window to be taken and moved.
bool TitleBarOnADisplay(const Box& frame, const std::vector<Box>& displays);

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens a resizable window; false with a reason.
  bool Open(const WindowPlacement& placement, std::string* why);
  // Shows a new picture (with the drive lamp, a small amber light in the lower right corner while
  // the hard disk works: it belongs to the window, like a lamp on the PC's case). The picture is
  // taken, not copied: frame is left holding the one shown before.
  void Show(ShownFrame& frame);
  // Shows the last picture again: after a resize (scaled anew) or an expose.
  void Redraw();
  void ToggleFullscreen();
  bool Fullscreen() const;
  void SetIntegerOnly(bool on);
  bool IntegerOnly() const { return integerOnly_; }
  void SetTitle(const std::string& title);
  // The notice drawn over the picture ("" for none); drawNow: at once, else with the next picture.
  void SetNotice(const std::string& text, bool drawNow);
  // Where the picture lies in the window now.
  Box ShownArea() const;
  // Size and position of the window when it was last out of full screen (for the settings): the
  // place it was opened at if it never was.
  WindowPlacement Placement() const;
  // "gpu" or "cpu": where the scaling is done.
  const char* PathName() const { return renderer_ ? "gpu" : "cpu"; }
  bool Vsync() const { return vsync_; }
  Uint32 Id() const { return SDL_GetWindowID(window_); }
  SDL_Window* sdl() { return window_; }
  // Remembers the size and position the window has while not full screen.
  void NoteGeometry();

 private:
  bool OpenRenderer();
  bool MakeTexture(SDL_Texture*& texture, int w, int h, int access, SDL_ScaleMode mode);
  void DrawGpu();
  void DrawCpu(bool rescale);
  void LampRect(const Box& box, SDL_Rect& rim, SDL_Rect& lamp) const;
  // The notice's image for a picture shown in box, and where it goes; false when there is none.
  bool NoticeFor(const Box& box, SDL_Rect& at);
  // The frame's place and the size now, out of full screen.
  WindowPlacement Windowed() const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // none: the CPU path
  SDL_Texture* native_ = nullptr;     // the picture as it is
  SDL_Texture* scaled_ = nullptr;     // the picture enlarged by whole multiples
  int nativeW_ = 0, nativeH_ = 0, scaledW_ = 0, scaledH_ = 0;
  bool vsync_ = false;
  bool integerOnly_ = false;
  ShownFrame frame_;
  bool havePicture_ = false;
  bool uploaded_ = false;
  SharpScaler scaler_;
  std::vector<std::uint32_t> staging_;  // for a window surface of another pixel format
  int surfaceW_ = 0, surfaceH_ = 0;
  WindowPlacement windowed_;  // the last size and position while not full screen
  std::string notice_;
  NoticeImage noticeImage_;
  std::string imageText_;  // what noticeImage_ shows, at imageScale_
  int imageScale_ = 0, imageMaxW_ = 0;
  SDL_Texture* noticeTexture_ = nullptr;  // noticeImage_, on the GPU path
  bool textureStale_ = true;
};

}  // namespace host

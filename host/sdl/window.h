// The show's window: whole pictures as the VGA hands them over, at the mode's own shape on a 4:3
// screen, with sharp scaling (nearest-neighbour to a whole multiple of the picture, then linear
// to the window), black bars where the window's shape differs.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/vga.h"

namespace host {

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens a resizable window at about three quarters of the desktop; false with a reason.
  bool Open(std::string* why);
  // Shows a new picture.
  void Show(const pc::Picture& picture);
  // The drive lamp: a small amber light in the picture's lower right corner while the hard disk
  // works. It belongs to the window, like a lamp on the PC's case: no screenshot shows it.
  void SetDriveLight(bool on);
  // Draws the last picture again (after a resize or an expose).
  void Redraw();
  void ToggleFullscreen();
  Uint32 Id() const { return SDL_GetWindowID(window_); }
  SDL_Window* sdl() { return window_; }

 private:
  bool MakeTexture(SDL_Texture*& texture, int w, int h, int access, SDL_ScaleMode mode);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* native_ = nullptr;  // the picture as it is
  SDL_Texture* scaled_ = nullptr;  // the picture enlarged by whole multiples
  int nativeW_ = 0, nativeH_ = 0, scaledW_ = 0, scaledH_ = 0;
  double displayAspect_ = 4.0 / 3.0;
  bool havePicture_ = false;
  bool driveLight_ = false;
  std::vector<std::uint32_t> shown_;  // the picture on screen
};

}  // namespace host

#include "host/sdl/window.h"

#include <algorithm>
#include <cmath>

#include "host/core/window_icon.h"
#include "host/sdl/quiet_stderr.h"

namespace host {

Window::~Window() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (native_) SDL_DestroyTexture(native_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::Open(std::string* why) {
  int failed;
  {
    QuietStderr quiet;
    failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (failed != 0) {
    if (why) *why = std::string("no window: ") + SDL_GetError() + " (--headless runs without one)";
    return false;
  }
  // SDL falls back to a driver without a screen when there is no display; that is no window,
  // unless someone asked for it by name.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (why) *why = "no window: no display found (--headless runs without one)";
    return false;
  }
  // About three quarters of the desktop, at 4:3.
  int w = 960, h = 720;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    h = desktop.h * 3 / 4;
    w = h * 4 / 3;
    if (w > desktop.w * 3 / 4) {
      w = desktop.w * 3 / 4;
      h = w * 3 / 4;
    }
  }
  window_ = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    if (why) *why = std::string("no window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // The logo's emblem in the title bar and task switcher; SDL copies the pixels.
  if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<std::uint8_t*>(kWindowIconRgba), kWindowIconSide, kWindowIconSide, 32,
          kWindowIconSide * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  // Frames are presented as they come, at the show's own 70 Hz: waiting for the monitor's
  // vertical blank would stall the machine's pacing and the keys for up to a refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  renderer_ =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    if (why) *why = std::string("no renderer: ") + SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

bool Window::MakeTexture(SDL_Texture*& texture, int w, int h, int access, SDL_ScaleMode mode) {
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, w, h);
  if (texture) SDL_SetTextureScaleMode(texture, mode);
  return texture != nullptr;
}

void Window::Show(const pc::Picture& picture) {
  if (!renderer_ || picture.width <= 0 || picture.height <= 0) return;
  if (picture.width != nativeW_ || picture.height != nativeH_ || !native_) {
    nativeW_ = picture.width;
    nativeH_ = picture.height;
    if (!MakeTexture(native_, nativeW_, nativeH_, SDL_TEXTUREACCESS_STREAMING,
                     SDL_ScaleModeNearest))
      return;
    scaledW_ = scaledH_ = 0;
    havePicture_ = false;
  }
  // Most retraces hand over the picture of the one before (a text screen waiting for a key):
  // the window then has nothing new to draw.
  if (havePicture_ && picture.rgb == shown_) return;
  shown_ = picture.rgb;
  displayAspect_ = picture.width * picture.pixelAspect / picture.height;
  SDL_UpdateTexture(native_, nullptr, picture.rgb.data(), picture.width * 4);
  havePicture_ = true;
  Redraw();
}

void Window::SetDriveLight(bool on) {
  if (on == driveLight_) return;
  driveLight_ = on;
  Redraw();
}

void Window::Redraw() {
  if (!renderer_) return;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_Rect dst{0, 0, 0, 0};
  bool viaScaled = false;
  if (havePicture_ && ow > 0 && oh > 0) {
    // The largest rectangle of the picture's shape that fits, centred.
    int dw = ow, dh = static_cast<int>(std::lround(ow / displayAspect_));
    if (dh > oh) {
      dh = oh;
      dw = static_cast<int>(std::lround(oh * displayAspect_));
    }
    dst = SDL_Rect{(ow - dw) / 2, (oh - dh) / 2, dw, dh};
    // Whole multiples at least as large as the window's scale, so the linear step only ever
    // shrinks a little and the pixel edges stay crisp.
    int kx = std::clamp((dw + nativeW_ - 1) / nativeW_, 1, 16);
    int ky = std::clamp((dh + nativeH_ - 1) / nativeH_, 1, 16);
    if (SDL_RenderTargetSupported(renderer_)) {
      if (scaledW_ != kx * nativeW_ || scaledH_ != ky * nativeH_ || !scaled_) {
        scaledW_ = kx * nativeW_;
        scaledH_ = ky * nativeH_;
        if (!MakeTexture(scaled_, scaledW_, scaledH_, SDL_TEXTUREACCESS_TARGET,
                         SDL_ScaleModeLinear))
          scaledW_ = scaledH_ = 0;
      }
      if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, native_, nullptr, nullptr);  // nearest-neighbour
        viaScaled = true;
      }
    }
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (dst.w > 0) SDL_RenderCopy(renderer_, viaScaled ? scaled_ : native_, nullptr, &dst);
  if (driveLight_ && dst.w > 0) {
    int size = std::max(3, dst.h / 80);
    SDL_Rect rim{dst.x + dst.w - 4 * size, dst.y + dst.h - 2 * size, 3 * size, size};
    SDL_SetRenderDrawColor(renderer_, 60, 30, 0, 255);
    SDL_RenderFillRect(renderer_, &rim);
    SDL_Rect lamp{rim.x + 1, rim.y + 1, rim.w - 2, rim.h - 2};
    SDL_SetRenderDrawColor(renderer_, 255, 176, 0, 255);
    SDL_RenderFillRect(renderer_, &lamp);
  }
  SDL_RenderPresent(renderer_);
}

void Window::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

}  // namespace host

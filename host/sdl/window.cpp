#include "host/sdl/window.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/picture/window_icon.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/x_link.h"

namespace host {

namespace {

// Whether a GL renderer string names a software rasteriser.
bool SoftwareGl(std::string_view renderer) {
  // A substring match, since drivers put more text around the name, such as the LLVM version after
  // llvmpipe.
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (renderer.find(name) != std::string_view::npos) return true;
  return false;
}

// Refresh rates at which waiting for the vertical blank shows each of the show's 70.086 frames
// a second once: 70 Hz itself, or a rate high enough (140, 144 Hz and up) that a frame held for
// one refresh more does not show.
bool RateSuitsShow(int hz) {
  // 60, 75 and 120 Hz fail, and so does 0, which stands for an unknown rate.
  return (hz >= 69 && hz <= 71) || hz >= 139;
}

// The part of a frame's top that is its title bar, and how much of it must be on a display.
constexpr int kTitleBarHeight = 20, kTitleBarMinWidth = 64, kTitleBarMinHeight = 8;

}  // namespace

bool TitleBarOnADisplay(const Box& frame, const std::vector<Box>& displays) {
  for (const Box& d : displays) {
    const int w = std::min(frame.x + frame.w, d.x + d.w) - std::max(frame.x, d.x);
    const int h = std::min(frame.y + kTitleBarHeight, d.y + d.h) - std::max(frame.y, d.y);
    if (w >= std::min(kTitleBarMinWidth, frame.w) && h >= kTitleBarMinHeight) return true;
  }
  return false;
}

Window::~Window() {
  if (noticeTexture_) SDL_DestroyTexture(noticeTexture_);
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (native_) SDL_DestroyTexture(native_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::Open(const WindowPlacement& placement, std::string* why) {
  WindowOpening opening;  // the X server's waits get a time limit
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
  // About three quarters of the desktop, at 4:3, unless the settings remember another size.
  int w = 960, h = 720;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    h = desktop.h * 3 / 4;
    w = h * 4 / 3;
    if (w > desktop.w * 3 / 4) {
      w = desktop.w * 3 / 4;
      h = w * 3 / 4;
    }
    if (placement.width > 0 && placement.height > 0) {
      w = std::min(placement.width, desktop.w);
      h = std::min(placement.height, desktop.h);
    }
  }
  // The place kept from the last run, unless its title bar would be off every display (a display
  // since removed, a smaller one): centred then.
  int x = static_cast<int>(SDL_WINDOWPOS_CENTERED), y = x;
  if (placement.x != -1 && placement.y != -1) {
    std::vector<Box> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) == 0) displays.push_back(Box{r.x, r.y, r.w, r.h});
    }
    if (TitleBarOnADisplay(Box{placement.x, placement.y, w, h}, displays))
      x = placement.x, y = placement.y;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (placement.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Velmora", x, y, w, h, flags);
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
  integerOnly_ = placement.integerOnly;
  windowed_ = placement;
  windowed_.width = w, windowed_.height = h;
  if (x == static_cast<int>(SDL_WINDOWPOS_CENTERED)) windowed_.x = windowed_.y = -1;
  NoteGeometry();
  WatchXWindow(window_);
  // A display without direct rendering would give OpenGL in software: no GL context at all then,
  // SDL shows the window's own surface.
  if (!MayHaveGpu(window_) || !OpenRenderer()) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window_)) {
      if (why) *why = std::string("no window surface: ") + SDL_GetError();
      return false;
    }
  }
  Redraw();
  return true;
}

bool Window::OpenRenderer() {
  SDL_DisplayMode mode;
  int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
  vsync_ = RateSuitsShow(hz);
  // SDL reads the hint while creating the renderer, so it is set first, and to "0" explicitly when
  // presenting should not wait.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, vsync_ ? "1" : "0");
  {
    QuietStderr quiet;
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  }
  if (!renderer_) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  std::string_view name = info.name ? info.name : "";
  bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  // The accelerated flag alone proves little: SDL's GL renderer carries it even when the GL
  // library rasterises on the CPU. The query needs a current GL context, which the new renderer
  // has just made.
  if (name.starts_with("opengl")) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* gl = getString ? getString(kGlRenderer) : nullptr;
    if (gl && SoftwareGl(reinterpret_cast<const char*>(gl))) software = true;
  }
  if (software) {
    SDL_DestroyRenderer(renderer_);
    // Cleared because renderer_ selects the drawing path; vsync_ follows, as the CPU path does not
    // wait for the blank.
    renderer_ = nullptr;
    vsync_ = false;
    return false;
  }
  return true;
}

// Replaces the texture behind the reference. On failure the member is left null, not pointing at
// the destroyed one, so callers can test it and try again.
bool Window::MakeTexture(SDL_Texture*& texture, int w, int h, int access, SDL_ScaleMode mode) {
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, w, h);
  if (texture) SDL_SetTextureScaleMode(texture, mode);
  return texture != nullptr;
}

void Window::Show(ShownFrame& frame) {
  if (frame.picture.width <= 0 || frame.picture.height <= 0) return;
  // The pictures change places: the caller's buffer is refilled with the next frame anyway.
  std::swap(frame_.picture, frame.picture);
  frame_.driveLamp = frame.driveLamp;
  havePicture_ = true;
  uploaded_ = false;
  if (renderer_)
    DrawGpu();
  else
    DrawCpu(true);
}

void Window::Redraw() {
  if (renderer_)
    DrawGpu();
  else
    DrawCpu(false);
}

// The lamp scales with the picture: a box 800 high gives a 30x10 rim, 10 pixels from the right and
// bottom edges, around a 28x8 light. The minimum of 3 leaves a 7x1 light, so it never vanishes.
void Window::LampRect(const Box& box, SDL_Rect& rim, SDL_Rect& lamp) const {
  int size = std::max(3, box.h / 80);
  rim = SDL_Rect{box.x + box.w - 4 * size, box.y + box.h - 2 * size, 3 * size, size};
  lamp = SDL_Rect{rim.x + 1, rim.y + 1, rim.w - 2, rim.h - 2};
}

bool Window::NoticeFor(const Box& box, SDL_Rect& at) {
  if (notice_.empty() || box.w <= 0 || box.h <= 0) return false;
  // Twice the font's size on a picture 800 or more high, as on an 80x25 screen of that height.
  const int scale = std::max(1, box.h / 400), margin = 8 * scale;
  const int maxW = box.w - 2 * margin;
  if (notice_ != imageText_ || scale != imageScale_ || maxW != imageMaxW_) {
    noticeImage_ = DrawNotice(notice_, scale, maxW);
    imageText_ = notice_, imageScale_ = scale, imageMaxW_ = maxW;
    textureStale_ = true;
  }
  if (noticeImage_.width == 0) return false;
  at = SDL_Rect{box.x + margin, box.y + margin, noticeImage_.width, noticeImage_.height};
  return true;
}

void Window::SetNotice(const std::string& text, bool drawNow) {
  if (text == notice_) return;
  notice_ = text;
  if (!drawNow || !window_) return;
  if (renderer_)
    DrawGpu();
  else
    DrawCpu(true);
}

void Window::DrawCpu(bool rescale) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  // A resize gives a new surface, to be filled anew; an expose only needs it shown again.
  if (surface->w != surfaceW_ || surface->h != surfaceH_) rescale = true;
  surfaceW_ = surface->w, surfaceH_ = surface->h;
  if (rescale) {
    if (!havePicture_) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    } else {
      const pc::Picture& p = frame_.picture;
      const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                          surface->format->format == SDL_PIXELFORMAT_ARGB8888;
      const Box box = ShownBox(p, surface->w, surface->h, integerOnly_);
      SDL_Rect noticeAt;
      const bool notice = NoticeFor(box, noticeAt);
      if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
      if (direct) {
        auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
        scaler_.Scale(p, pixels, surface->w, surface->h, surface->pitch / 4, integerOnly_);
        if (notice)
          LayOver(noticeImage_, pixels, surface->w, surface->h, surface->pitch / 4, noticeAt.x,
                  noticeAt.y);
      } else {
        staging_.resize(static_cast<std::size_t>(surface->w) * surface->h);
        scaler_.Scale(p, staging_.data(), surface->w, surface->h, surface->w, integerOnly_);
        if (notice)
          LayOver(noticeImage_, staging_.data(), surface->w, surface->h, surface->w, noticeAt.x,
                  noticeAt.y);
        SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, staging_.data(),
                          surface->w * 4, surface->format->format, surface->pixels, surface->pitch);
      }
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      if (frame_.driveLamp) {
        SDL_Rect rim, lamp;
        LampRect(box, rim, lamp);
        SDL_FillRect(surface, &rim, SDL_MapRGB(surface->format, 60, 30, 0));
        SDL_FillRect(surface, &lamp, SDL_MapRGB(surface->format, 255, 176, 0));
      }
    }
  }
  SDL_UpdateWindowSurface(window_);
}

void Window::DrawGpu() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const pc::Picture& p = frame_.picture;
  if (havePicture_ && (p.width != nativeW_ || p.height != nativeH_ || !native_)) {
    nativeW_ = p.width;
    nativeH_ = p.height;
    if (!MakeTexture(native_, nativeW_, nativeH_, SDL_TEXTUREACCESS_STREAMING,
                     SDL_ScaleModeNearest))
      return;
    scaledW_ = scaledH_ = 0;
    uploaded_ = false;
  }
  if (havePicture_ && !uploaded_) {
    SDL_UpdateTexture(native_, nullptr, p.rgb.data(), p.width * 4);
    uploaded_ = true;
  }
  Box box{};
  bool viaScaled = false;
  if (havePicture_ && ow > 0 && oh > 0) {
    box = ShownBox(p, ow, oh, integerOnly_);
    // Whole multiples at least as large as the box, so the linear pass only ever shrinks a
    // little and the pixel edges stay crisp; in integer-only mode the box is such a multiple.
    int kx = std::clamp((box.w + nativeW_ - 1) / nativeW_, 1, 16);
    int ky = std::clamp((box.h + nativeH_ - 1) / nativeH_, 1, 16);
    if (!integerOnly_ && SDL_RenderTargetSupported(renderer_)) {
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
  if (box.w > 0) {
    SDL_Rect dst{box.x, box.y, box.w, box.h};
    SDL_RenderCopy(renderer_, viaScaled ? scaled_ : native_, nullptr, &dst);
    if (frame_.driveLamp) {
      SDL_Rect rim, lamp;
      LampRect(box, rim, lamp);
      SDL_SetRenderDrawColor(renderer_, 60, 30, 0, 255);
      SDL_RenderFillRect(renderer_, &rim);
      SDL_SetRenderDrawColor(renderer_, 255, 176, 0, 255);
      SDL_RenderFillRect(renderer_, &lamp);
    }
  }
  if (SDL_Rect at; NoticeFor(box.w > 0 ? box : Box{0, 0, ow, oh}, at)) {
    if (textureStale_ || !noticeTexture_) {
      if (noticeTexture_) SDL_DestroyTexture(noticeTexture_);
      noticeTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, at.w, at.h);
      if (noticeTexture_) {
        SDL_SetTextureBlendMode(noticeTexture_, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(noticeTexture_, nullptr, noticeImage_.argb.data(), at.w * 4);
      }
      textureStale_ = false;
    }
    if (noticeTexture_) SDL_RenderCopy(renderer_, noticeTexture_, nullptr, &at);
  }
  SDL_RenderPresent(renderer_);
}

bool Window::Fullscreen() const {
  // The desktop flag includes the plain full-screen bit, so either mode counts.
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::ToggleFullscreen() {
  // Noted before the switch, while the window still has its own size; on the way back this does
  // nothing.
  NoteGeometry();
  SDL_SetWindowFullscreen(window_, Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

void Window::SetIntegerOnly(bool on) {
  integerOnly_ = on;
  uploaded_ = false;
  // Not Redraw: the surface size is unchanged, so the CPU path must be told to rescale.
  if (renderer_)
    DrawGpu();
  else
    DrawCpu(true);
}

void Window::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
}

void Window::NoteGeometry() {
  if (!window_ || Fullscreen()) return;
  windowed_ = Windowed();
}

WindowPlacement Window::Windowed() const {
  // SDL gives the place of the window's inside; a window opened at a place is placed by its
  // frame (the window manager's border and title bar), which is what is kept.
  WindowPlacement p = windowed_;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    p.x -= left;
    p.y -= top;
  }
  SDL_GetWindowSize(window_, &p.width, &p.height);
  return p;
}

// On the GPU path this is in output pixels, which can outnumber window units on a high-density
// display. Without a picture it is the whole area.
Box Window::ShownArea() const {
  int w = 0, h = 0;
  if (renderer_)
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  else
    SDL_GetWindowSize(window_, &w, &h);
  if (!havePicture_ || w <= 0 || h <= 0) return Box{0, 0, w, h};
  return ShownBox(frame_.picture, w, h, integerOnly_);
}

WindowPlacement Window::Placement() const {
  // In full screen: the place it had when last out of it, or the one it was opened at (which
  // may be none: -1).
  WindowPlacement p = window_ && !Fullscreen() ? Windowed() : windowed_;
  p.fullscreen = window_ && Fullscreen();
  p.integerOnly = integerOnly_;
  return p;
}

}  // namespace host

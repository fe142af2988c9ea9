#include "host/sdl/live_run.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "host/core/pc_keys.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sound_out.h"
#include "host/sdl/window.h"
#include "pc/keyboard.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// The host takes its turn every 2 ms of show time: it sleeps until the wall clock has caught up,
// hands the sound over, and reads the keys.
constexpr pc::Ns kTickNs = 2 * pc::kNsPerMs;
// Further behind than this (a stalled host, a window being dragged) the show does not race to
// catch up: the wall clock is taken as the new reference.
constexpr pc::Ns kMaxLagNs = 100 * pc::kNsPerMs;
constexpr pc::Ns kDriveLampAfterglowNs = 60 * pc::kNsPerMs;

// Host keys, which the show never sees: F11 and Alt+Enter switch full screen.
bool IsFullscreenKey(const SDL_Keysym& k) {
  if (k.scancode == SDL_SCANCODE_F11) return true;
  bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
  return enter && (k.mod & KMOD_ALT);
}

class LiveRun : public ShowRun {
 public:
  explicit LiveRun(const SessionOptions& options) : ShowRun(options) {}

  bool OpenDevices(std::string* error) {
    if (!window_.Open(error)) return false;
    std::string why;
    if (!sound_.Open(&why)) {
      std::fprintf(stderr, "velmora: no sound (%s); playing silently\n", why.c_str());
    } else {
      // The card's levels sampled at the device's own rate: no resampling between the show's
      // clock and the device, and nothing held back on the way.
      sampler_ = std::make_unique<LevelSampler>(sound_.DeviceRateHz());
      sampler_->AddConsumer([this](const std::int16_t* s, std::size_t n) { sound_.Push(s, n); });
      AddAudioSink(sampler_.get());
    }
    return true;
  }

  bool InputMayArrive(pc::Machine&) override { return true; }

  void OnDriveActivity(pc::Machine&, pc::Ns busyUntil) override {
    driveBusyUntil_ = std::max(driveBusyUntil_, busyUntil);
  }

 protected:
  void OnShowStart(pc::Machine& m) override {
    m_ = &m;
    m.SetEventHandler(pc::EventSlot::kHost, &LiveRun::OnTick, this);
    start_ = Clock::now();
    m.Schedule(pc::EventSlot::kHost, kTickNs);
  }

  void OnRetrace(pc::Machine& m) override {
    Pace(m);
    window_.Show(m.vga().Frame());
    // The lamp stays on a little after the last sector, so that a short read is still seen.
    window_.SetDriveLight(m.Now() < driveBusyUntil_ + kDriveLampAfterglowNs);
  }

  void OnShowEnd(pc::Machine& m) override {
    sound_.Close();
    // The last screen stays until a key or the close button.
    m.vga().Render(picture_);
    window_.Show(picture_);
    for (;;) {
      CheckStop();
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, 50)) continue;
      if (e.type == SDL_QUIT) return;
      if (e.type == SDL_WINDOWEVENT) window_.Redraw();
      if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        if (IsFullscreenKey(e.key.keysym)) {
          window_.ToggleFullscreen();
          continue;
        }
        if (IsModifier(e.key.keysym.scancode)) continue;
        return;
      }
    }
  }

 private:
  static bool IsModifier(SDL_Scancode s) {
    return s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT || s == SDL_SCANCODE_LCTRL ||
           s == SDL_SCANCODE_RCTRL || s == SDL_SCANCODE_LSHIFT || s == SDL_SCANCODE_RSHIFT ||
           s == SDL_SCANCODE_LGUI || s == SDL_SCANCODE_RGUI;
  }

  static void OnTick(void* ctx) {
    auto* self = static_cast<LiveRun*>(ctx);
    pc::Machine& m = *self->m_;
    self->Pace(m);
    if (self->sampler_) {
      if (pc::SoundBlaster* sb = m.soundBlaster()) sb->FlushOutput();  // the levels up to now
      self->sampler_->RunTo(m.Now());
    }
    self->ReadEvents(m);
    // The keyboard's own repeat, from the show's clock.
    while (self->typematic_.NextAt() <= m.Now())
      self->SendBytes(m, MakeBytes(self->typematic_.TakeNext()));
    pc::Ns next = std::min(m.Now() + kTickNs, self->typematic_.NextAt());
    m.Schedule(pc::EventSlot::kHost, next);
  }

  // Sleeps until the wall clock has caught up with the show's time.
  void Pace(pc::Machine& m) {
    CheckStop();
    auto due = start_ + std::chrono::nanoseconds(m.Now());
    auto now = Clock::now();
    if (now > due + std::chrono::nanoseconds(kMaxLagNs)) {
      start_ = now - std::chrono::nanoseconds(m.Now());
      return;
    }
    if (due > now) std::this_thread::sleep_until(due);
  }

  void SendBytes(pc::Machine& m, const std::vector<std::uint8_t>& bytes) {
    for (auto b : bytes) m.keyboard().Queue(m.Now(), b);
  }

  void ReadEvents(pc::Machine& m) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          throw Stop{kStatusInterrupted, {}};
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ReleaseAll(m);
          else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            window_.Redraw();
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          Key(m, e.key);
          break;
        default:
          break;
      }
    }
  }

  void Key(pc::Machine& m, const SDL_KeyboardEvent& k) {
    if (k.repeat) return;  // the PC keyboard's repeat is made here, not taken from the host
    SDL_Scancode s = k.keysym.scancode;
    if (k.type == SDL_KEYDOWN) {
      if (IsFullscreenKey(k.keysym)) {
        window_.ToggleFullscreen();
        hostKeys_[s] = true;
        return;
      }
      auto key = PcKeyFor(s, k.keysym.sym, k.keysym.mod);
      if (!key) return;
      held_[s] = *key;
      SendBytes(m, MakeBytes(*key));
      typematic_.Press(*key, m.Now());
    } else {
      if (hostKeys_.erase(s)) return;
      auto it = held_.find(s);
      if (it == held_.end()) return;
      // The break of the key that was sent, whatever the modifiers are now.
      SendBytes(m, BreakBytes(it->second));
      typematic_.Release(it->second);
      held_.erase(it);
    }
  }

  // Keys held when the window loses the keyboard would otherwise stay down in the show.
  void ReleaseAll(pc::Machine& m) {
    for (const auto& [s, key] : held_) {
      SendBytes(m, BreakBytes(key));
      typematic_.Release(key);
    }
    held_.clear();
    hostKeys_.clear();
  }

  Window window_;
  SoundOut sound_;
  std::unique_ptr<LevelSampler> sampler_;
  pc::Machine* m_ = nullptr;
  pc::Ns driveBusyUntil_ = -1;
  Clock::time_point start_;
  pc::Picture picture_;
  Typematic typematic_;
  std::map<SDL_Scancode, PcKey> held_;
  std::map<SDL_Scancode, bool> hostKeys_;
};

}  // namespace

int RunWindowed(const SessionOptions& options, std::string* error) {
  // Signals are ours: SDL would turn SIGINT into a quit event only while it pumps events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(0) != 0) {
    if (error) *error = SDL_GetError();
    return kStatusUsage;
  }
  int status;
  {
    LiveRun run(options);
    if (!run.Open(error)) {
      SDL_Quit();
      return kStatusUsage;
    }
    if (!run.OpenDevices(error)) {
      SDL_Quit();
      return kStatusNoWindow;
    }
    status = run.Run(error);
  }
  SDL_Quit();
  return status;
}

}  // namespace host

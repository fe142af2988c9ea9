#include "host/sdl/live_run.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "host/run/seek.h"
#include "host/run/session.h"
#include "host/run/settings.h"
#include "host/run/stop_watcher.h"
#include "host/sdl/host_sound.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/show_player.h"
#include "host/sdl/sound_out.h"
#include "host/sdl/window.h"
#include "host/sdl/window_notices.h"
#include "host/sdl/window_shortcuts.h"
#include "host/sdl/x_link.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr pc::Ns kSeekStepNs = 10 * pc::kNsPerSecond;
constexpr int kVolumeStep = 10;

bool IsModifier(SDL_Scancode s) {
  return s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT || s == SDL_SCANCODE_LCTRL ||
         s == SDL_SCANCODE_RCTRL || s == SDL_SCANCODE_LSHIFT || s == SDL_SCANCODE_RSHIFT ||
         s == SDL_SCANCODE_LGUI || s == SDL_SCANCODE_RGUI;
}

// The window's thread: events, host keys, presenting; the show plays on its own thread.
class LiveWindow {
 public:
  explicit LiveWindow(const SessionOptions& options) : options_(options) {}

  int Run(std::string* error) {
    const WindowOptions& w = options_.window;
    std::string why;
    bool haveSound = OpenSound(&why);
    sound_->SetVolume(w.volume);
    ShowPlayer::Links links;
    links.sound = haveSound ? sound_ : nullptr;
    links.startAt = w.startAt;
    links.recorder = &recorder_;
    // The show's thread feeds the sound: it asks for the priority SDL gives such threads
    // (a lower nice value where the system allows it, through RealtimeKit on most desktops).
    links.threadStart = [] { SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH); };
    gFrameEvent = SDL_RegisterEvents(1);
    links.framePosted = [] {
      // Before the window's events are set up (a start while the window is being made) the event
      // is dropped: the window takes the newest picture when it first looks.
      SDL_Event e{};
      e.type = gFrameEvent;
      SDL_PushEvent(&e);
    };
    recorder_.SetVideoSettings(options_.video);
    player_ = std::make_unique<ShowPlayer>(options_, links);
    if (!player_->Open(error)) return kStatusUsage;
    // A stop while this thread is held by the X server (a window manager that never maps the
    // window, a frozen server) still gets every file completed.
    gCompleting = this;
    SetStopFinisher(&CompleteOnStop);
    // A run that writes nothing starts while the window is being made, so that a start later in
    // the show (a replay from power-on) and the first picture are ready about when the window
    // is. A run with output files starts only once the window is there: without a window
    // nothing is written.
    const bool writesFiles = !OutputTargets(options_).empty();
    if (!writesFiles) player_->Start();
    WindowPlacement place{w.x, w.y, w.width, w.height, w.fullscreen, w.integerScale};
    if (!window_.Open(place, error)) {
      player_->Quit(kStatusNoWindow);
      CompleteOutputs(nullptr);
      SetStopFinisher(nullptr);
      gCompleting = nullptr;
      return kStatusNoWindow;
    }
    if (!haveSound) std::fprintf(stderr, "velmora: no sound (%s); playing silently\n", why.c_str());
    gLive = this;
    OnXConnectionLost(&ConnectionLost);
    // A stop while the window was opening: no file is begun, and the loop ends at once.
    if (writesFiles && !StopRequested()) player_->Start();
    Loop();
    int status = CompleteOutputs(error);
    if (quitStatus_) status = quitStatus_;
    gLive = nullptr;
    SetStopFinisher(nullptr);
    gCompleting = nullptr;
    ReportRecording();
    SavePlace();
    if (std::getenv("VELMORA_SOUND_STATS"))
      std::fprintf(stderr,
                   "velmora: sound (%s): %d underruns, target grew %d times, largest %zu frames\n",
                   sound_->Kind(), sound_->Underruns(), sound_->Growths(), sound_->LargestTarget());
    sound_->Close();
    return status;
  }

 private:
  // Waits for the show's thread and completes the recordings, once, from whichever thread comes
  // first (this one, or the stop's watcher when this one is held); the run's status.
  int CompleteOutputs(std::string* error) {
    std::lock_guard lock(completeMutex_);
    if (!completed_) {
      runStatus_ = player_->Join(&runError_);
      recorder_.StopAll();
      completed_ = true;
    }
    if (error && !runError_.empty()) *error = runError_;
    return runStatus_;
  }

  static void CompleteOnStop() {
    if (LiveWindow* live = gCompleting) {
      live->player_->Quit(StopRequested());
      live->CompleteOutputs(nullptr);
    }
  }

  bool OpenSound(std::string* why) {
    ServerSound server = OpenServerSound(why);
    if (server.sound) {
      server_ = std::move(server.sound);
      sound_ = server_.get();
      return true;
    }
    // SDL's own connection to a server that does not answer has no time limit: silence instead
    // of a window that never opens.
    if (server.hung) return false;
    return device_.Open(why);
  }

  void Loop() {
    // Presenting on time is this thread's work: it asks for the priority the show's thread has,
    // so that a busy machine does not hold back a picture due (it wakes about 140 times a second
    // and spends little).
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    for (;;) {
      // The window waits for the next picture's due time (every 14.3 ms while the show plays);
      // the show's thread wakes it with an event when it hands over a picture while none was
      // waiting. The timeout otherwise only keeps the title, the recording and signals seen.
      int timeout = player_->Finished() || player_->Paused() ? 100 : 20;
      const std::optional<std::int64_t> due = player_->Frames().NextDue();
      if (due)
        timeout = static_cast<int>(
            std::clamp<std::int64_t>((*due - SteadyNs()) / pc::kNsPerMs, 0, timeout));
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, timeout)) {
        Handle(e);
        while (SDL_PollEvent(&e)) Handle(e);
      }
      if (int signal = StopRequested()) Quit(signal);
      PresentDue();
      ReportRecording();
      UpdateTitle();
      if (closing_) return;
      // Stopped (a quit, a signal, an error): the window closes. Ended by itself: the last
      // screen stays until a key or the close button.
      if (player_->Finished() && !player_->EndedByItself()) return;
    }
  }

  // The picture due now, presented at its time: the wait above ends within the millisecond
  // before it, the rest is slept here.
  void PresentDue() {
    FramePacing& frames = player_->Frames();
    const std::optional<std::int64_t> due = frames.NextDue();
    if (!due) return;
    const std::int64_t early = *due - SteadyNs();
    if (early > 2 * pc::kNsPerMs) return;
    if (early > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(early));
    if (frames.TakeDue(SteadyNs(), frame_)) window_.Show(frame_);
  }

  void Quit(int status) {
    if (player_->Finished() && player_->EndedByItself()) {
      closing_ = true;  // the show's own status stands
      return;
    }
    quitStatus_ = status;
    player_->Quit(status);
    closing_ = true;
  }

  void Handle(const SDL_Event& e) {
    if (XWindowDestroyed(e)) return Quit(kStatusInterrupted);
    switch (e.type) {
      case SDL_QUIT:
        return Quit(kStatusInterrupted);
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            ReleaseAll();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            window_.Redraw();
            break;
          case SDL_WINDOWEVENT_MOVED:
          case SDL_WINDOWEVENT_RESIZED:
            window_.NoteGeometry();
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        Key(e.key);
        break;
      default:
        break;
    }
  }

  void Key(const SDL_KeyboardEvent& k) {
    if (k.repeat) return;  // the PC keyboard's repeat is made on the show's side
    const SDL_Scancode s = k.keysym.scancode;
    if (k.type == SDL_KEYUP) {
      if (hostKeys_.erase(s)) return;
      // The show's side knows which keys it holds: the break of the key sent, if one was.
      player_->KeyUp(s);
      return;
    }
    if (auto action = HostActionFor(s, k.keysym.sym, k.keysym.mod)) {
      hostKeys_.insert(s);
      return Do(*action);
    }
    if (player_->Finished()) {
      if (!IsModifier(s)) closing_ = true;  // any key closes the ended show's window
      return;
    }
    if (player_->Paused()) return;
    auto key = PcKeyFor(s, k.keysym.sym, k.keysym.mod);
    if (!key) return;
    player_->KeyDown(s, *key);
  }

  void ReleaseAll() {
    player_->ReleaseKeys();
    hostKeys_.clear();
  }

  void Do(HostAction action) {
    switch (action) {
      case HostAction::kFullscreen:
        window_.ToggleFullscreen();
        break;
      case HostAction::kQuit:
        Quit(kStatusInterrupted);
        break;
      case HostAction::kPause:
        if (player_->Finished()) break;
        player_->SetPaused(!player_->Paused());
        if (player_->Paused())
          Notice("paused");
        else
          notices_.Withdraw("paused");
        break;
      case HostAction::kVolumeUp:
      case HostAction::kVolumeDown:
        sound_->SetMuted(false);
        sound_->SetVolume(sound_->Volume() +
                          (action == HostAction::kVolumeUp ? kVolumeStep : -kVolumeStep));
        Notice("volume " + std::to_string(sound_->Volume()) + "%");
        break;
      case HostAction::kMute:
        sound_->SetMuted(!sound_->Muted());
        Notice(sound_->Muted() ? "muted" : "volume " + std::to_string(sound_->Volume()) + "%");
        break;
      case HostAction::kIntegerScale:
        window_.SetIntegerOnly(!window_.IntegerOnly());
        Notice(window_.IntegerOnly() ? "whole multiples only" : "sharp scaling");
        break;
      case HostAction::kSeekBack:
      case HostAction::kSeekAhead:
        if (player_->Finished()) break;
        ReleaseAll();
        Notice("to " + ShowClock(player_->SeekBy(action == HostAction::kSeekBack ? -kSeekStepNs
                                                                                 : kSeekStepNs)));
        break;
      case HostAction::kScreenshot:
      case HostAction::kRecordSound:
      case HostAction::kRecordVideo:
        Record(action);
        break;
    }
  }

  // Ctrl+F5: the picture as the window shows it; Ctrl+F6, Ctrl+Alt+F5: sound or video files
  // started and stopped, each named velmora-NNN in the current directory.
  void Record(HostAction action) {
    std::string message;
    if (action == HostAction::kScreenshot) {
      Box box = window_.ShownArea();
      recorder_.SaveScreenshot(box.w, box.h, &message);
    } else if (action == HostAction::kRecordSound) {
      recorder_.ToggleWav(&message);
    } else {
      recorder_.ToggleVideo(&message);
    }
    std::fprintf(stderr, "velmora: %s\n", message.c_str());
    Notice(message);
  }

  void ReportRecording() {
    std::string failed = recorder_.TakeError();
    if (failed.empty()) return;
    std::fprintf(stderr, "velmora: %s\n", failed.c_str());
    Notice(failed);
  }

  void Notice(std::string text) { notices_.Notice(std::move(text), SteadyNs()); }

  // The title bar and the notice over the picture, from the show's state now.
  void UpdateTitle() {
    ShowState state;
    state.ended = player_->Finished() && player_->EndedByItself();
    state.stage = player_->Stage();
    state.paused = player_->Paused();
    state.recordingVideo = recorder_.RecordingVideo();
    state.recordingWav = recorder_.RecordingWav();
    state.noSound = player_->NoSound();
    const std::int64_t now = SteadyNs();
    // Said when it is known (at the start-up log) and again where the sound would start.
    if (state.noSound != noSound_ || (state.stage != stage_ && state.stage == "scroller1")) {
      noSound_ = state.noSound;
      if (!noSound_.empty()) Notice(noSound_);
    }
    stage_ = state.stage;
    std::string title = notices_.Title(state, now);
    if (title != title_) {
      title_ = title;
      window_.SetTitle(title);
    }
    // A picture waiting brings the notice with it; otherwise it is drawn at once.
    window_.SetNotice(notices_.OverPicture(state, now), !player_->Frames().NextDue());
  }

  // The X connection is gone (the server ended, or the client was killed): the show stops as if
  // the window had been closed, its output files complete, and the program ends here, since Xlib
  // allows nothing else.
  static void ConnectionLost() {
    if (LiveWindow* live = gLive) {
      live->player_->Quit(kStatusInterrupted);
      live->CompleteOutputs(nullptr);
      live->SavePlace();
    }
    std::fflush(stdout);
    std::_Exit(kStatusInterrupted);
  }

  // The window's last size and place out of full screen, for the next start.
  void SavePlace() {
    const std::string& path = options_.window.configPath;
    if (path.empty()) return;
    WindowPlacement p = window_.Placement();
    std::string why;
    if (p.width > 0 && !SaveWindowPlace(path, {p.x, p.y, p.width, p.height}, &why))
      std::fprintf(stderr, "velmora: the window's place is not kept: %s\n", why.c_str());
  }

  static inline LiveWindow* gLive = nullptr;
  static inline LiveWindow* gCompleting = nullptr;  // the window whose files a stop completes
  static inline Uint32 gFrameEvent = 0;             // a picture was handed over

  SessionOptions options_;
  LiveRecorder recorder_;
  Window window_;
  // The sound server's own stream where there is a server, else SDL's device.
  std::unique_ptr<HostSound> server_;
  SoundOut device_;
  HostSound* sound_ = &device_;
  std::unique_ptr<ShowPlayer> player_;
  ShownFrame frame_;
  std::set<SDL_Scancode> hostKeys_;
  int quitStatus_ = 0;
  std::mutex completeMutex_;
  bool completed_ = false;
  int runStatus_ = 0;
  std::string runError_;
  bool closing_ = false;
  WindowNotices notices_;
  std::string title_, noSound_, stage_;
};

}  // namespace

int RunWindowed(const SessionOptions& given, std::string* error) {
  // Signals are ours: SDL would turn SIGINT into a quit event only while it pumps events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SessionOptions options = given;
  if (!ResolveStartAt(options, error)) return kStatusUsage;
  if (SDL_Init(0) != 0) {
    if (error) *error = SDL_GetError();
    return kStatusUsage;
  }
  int status;
  {
    LiveWindow live(options);
    status = live.Run(error);
    if (XWindowGone()) {
      // The outputs are complete; taking the window down would now ask the X server about a
      // window it no longer has, which Xlib answers by ending the program with status 1.
      if (error && !error->empty()) std::fprintf(stderr, "velmora: %s\n", error->c_str());
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(status);
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace host

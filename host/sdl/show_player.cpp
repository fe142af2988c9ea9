#include "host/sdl/show_player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

#include "host/keys/live_keys.h"
#include "host/outputs/level_sampler.h"
#include "host/outputs/sound_filter.h"
#include "host/run/seek.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// The host takes its turn every 2 ms of show time: it hands the sound over, waits until the
// device (or the wall clock) has caught up, and reads the keys.
constexpr pc::Ns kTickNs = 2 * pc::kNsPerMs;
// Further behind the wall clock than this (a machine that stalled) the show does not race to
// catch up: the wall clock is taken as the new reference.
constexpr pc::Ns kMaxLagNs = 100 * pc::kNsPerMs;
constexpr pc::Ns kDriveLampAfterglowNs = 60 * pc::kNsPerMs;
// A device that takes nothing for this long has stopped: the wall clock paces until it goes on.
constexpr auto kDeviceStalled = std::chrono::milliseconds(250);
constexpr int kTicksBeforeLive = 50;

}  // namespace

// One run from power-on; a seek back replaces it with a fresh one.
class ShowPlayer::OneRun : public ShowRun {
 public:
  // Thrown through the show to start again from power-on and replay up to `to`.
  struct Seek {
    pc::Ns to;
  };

  OneRun(ShowPlayer& player, pc::Ns liveFrom)
      : ShowRun(player.options_),
        p_(player),
        liveFrom_(liveFrom),
        filter_(player.options_.window.soundFilter,
                player.links_.sound ? player.links_.sound->RateHz() : 48000) {
    if (SoundSink* sink = p_.links_.sound) {
      // Attached from power-on; it hands samples on only from where the replay lands.
      sampler_ = std::make_unique<LevelSampler>(sink->RateHz());
      AddAudioSink(sampler_.get());
    }
  }

  // The frame in the making is composed only where it will be shown: not in the replay.
  void OnFrame(pc::Machine& m) override {
    ShowRun::OnFrame(m);
    if (replay_.Replaying() && pc::FrameStart(m.Frame() + 2) < replay_.Target())
      m.vga().ComposeFrames(false);
  }

  bool InputMayArrive(pc::Machine&) override { return true; }
  void OnNoSoundCard(pc::Machine&, std::uint16_t port, int line) override {
    char words[64];
    std::snprintf(words, sizeof words, "no sound: no card at %Xh line %d", port, line);
    std::lock_guard lock(p_.mutex_);
    p_.noSound_ = words;
  }
  void OnDriveActivity(pc::Machine&, pc::Ns busyUntil) override {
    driveBusyUntil_ = std::max(driveBusyUntil_, busyUntil);
  }
  // The title bar names the stage begun last.
  void OnStage(pc::Machine&, std::string_view name, bool begun) override {
    if (begun) p_.SetStage(std::string(name));
  }

 protected:
  void OnShowStart(pc::Machine& m) override {
    m_ = &m;
    if (p_.links_.sound) p_.links_.sound->SetLive(false);
    // Silently from power-on to where the window starts, with the keys pressed so far.
    replay_.Begin(m, p_.keyLog_, liveFrom_, sampler_.get(), [this](pc::Machine& at) {
      if (sampler_)
        sampler_->AddConsumer([this](const std::int16_t* s, std::size_t n) { TakeSound(s, n); });
      // The recorder hears the card from here on: the replay's levels are of a time already
      // recorded or never to be, and passing each of them on under the recorder's lock slowed
      // every seek.
      if (LiveRecorder* r = p_.links_.recorder) AddAudioSink(&r->Audio());
      at.SetEventHandler(pc::EventSlot::kHost, &OneRun::OnTick, this);
      at.Schedule(pc::EventSlot::kHost, at.Now() + kTickNs);
      ResetWallClock(at);
      p_.showTime_ = at.Now();
    });
  }

  void OnRetrace(pc::Machine& m) override {
    if (replay_.Replaying()) return;
    if (LiveRecorder* r = p_.links_.recorder) {
      // The card's levels up to the picture first, so that a recording's sound keeps pace.
      if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
      r->OnFrame(m.Now(), m.vga().CompletePicture());
    }
    // The lamp stays on a little after the last sector, so that a short read is still seen.
    bool lamp = m.Now() < driveBusyUntil_ + kDriveLampAfterglowNs;
    const pc::Picture& picture = m.vga().CompletePicture();
    // Most retraces hand over the picture of the one before (a text screen waiting for a key):
    // the window then has nothing new to draw.
    if (posted_ && lamp == postedLamp_ && picture.width == postedW_ && picture.height == postedH_ &&
        picture.rgb == postedRgb_)
      return;
    PostFrame(m, picture, lamp);
  }

  void OnShowEnd(pc::Machine& m) override {
    FeedSound(m);
    if (p_.links_.sound) p_.links_.sound->SetLive(false);
    // The last screen as the show left it.
    pc::Picture last;
    m.vga().Render(last);
    if (LiveRecorder* r = p_.links_.recorder) r->OnShowEnd(m.Now(), last, p_.options_.videoTail);
    PostFrame(m, last, false);
    p_.endedByItself_ = true;
  }

 private:
  static void OnTick(void* ctx) { static_cast<OneRun*>(ctx)->Tick(); }

  void Tick() {
    pc::Machine& m = *m_;
    CheckQuit();
    FeedSound(m);
    Pace(m);
    // Where the show stands against the wall clock as the pacing lets it go on: the pictures'
    // presenting follows it.
    if (p_.links_.paced) p_.frames_.NoteClock(m.Now(), SteadyNs());
    Commands(m);
    // The keyboard's own repeat, from the show's clock.
    const pc::Ns nextRepeat = keys_.SendRepeats(m);
    p_.showTime_ = m.Now();
    if (p_.links_.stopAt <= m.Now()) throw Stop{kStatusInterrupted, {}};
    m.Schedule(pc::EventSlot::kHost, std::min(m.Now() + kTickNs, nextRepeat));
  }

  void CheckQuit() {
    if (int status = p_.quitStatus_.load()) throw Stop{status, {}};
    CheckStop();
  }

  // The card's levels up to now, as one block for the device.
  void FeedSound(pc::Machine& m) {
    if (!sampler_) return;
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
    sampler_->RunTo(m.Now());
    if (!block_.empty()) {
      filter_.Process(block_.data(), block_.size());
      p_.links_.sound->Write(block_.data(), block_.size());
    }
    block_.clear();
  }

  void TakeSound(const std::int16_t* s, std::size_t n) { block_.insert(block_.end(), s, s + n); }

  // Waits until the sound device (or the wall clock) has caught up with the show.
  void Pace(pc::Machine& m) {
    if (!p_.links_.paced) return;
    SoundSink* sink = p_.links_.sound;
    if (sink && !deviceStalled_) {
      if (sink->WaitForRoom(kDeviceStalled)) {
        // Running dry counts once the device has been paced a while (not in the hand-over from
        // the wall clock).
        if (++pacedTicks_ == kTicksBeforeLive) sink->SetLive(true);
        return;
      }
      deviceStalled_ = true;
      pacedTicks_ = 0;
      sink->SetLive(false);
      ResetWallClock(m);
    }
    auto due = start_ + std::chrono::nanoseconds(m.Now());
    auto now = Clock::now();
    if (now > due + std::chrono::nanoseconds(kMaxLagNs)) {
      start_ = now - std::chrono::nanoseconds(m.Now());
      return;
    }
    if (due > now) std::this_thread::sleep_until(due);
    // The device takes the sound steadily (again): it paces from now on, having dropped what
    // piled up meanwhile.
    if (deviceStalled_ && sink && sink->Flowing()) deviceStalled_ = false;
  }

  void ResetWallClock(const pc::Machine& m) {
    start_ = Clock::now() - std::chrono::nanoseconds(m.Now());
    p_.frames_.Restart();
  }

  void Commands(pc::Machine& m) {
    for (const Command& c : p_.TakeCommands()) {
      switch (c.kind) {
        case Command::kDown:
          keys_.Down(m, c.hostKey, c.key);
          break;
        case Command::kUp:
          keys_.Up(m, c.hostKey);
          break;
        case Command::kReleaseAll:
          keys_.ReleaseAll(m);
          break;
      }
    }
    // Back or ahead, a seek replays from power-on: the run that played there.
    if (p_.seekPending_.exchange(false))
      throw Seek{std::max<pc::Ns>(0, m.Now() + p_.pendingSeek_.exchange(0))};
    if (p_.paused_.load()) WaitWhilePaused(m);
  }

  void WaitWhilePaused(pc::Machine& m) {
    if (p_.links_.sound) p_.links_.sound->SetLive(false);
    pacedTicks_ = 0;
    std::unique_lock lock(p_.mutex_);
    while (p_.paused_.load() && !p_.quitStatus_.load() && !p_.seekPending_.load() &&
           !StopRequested())
      p_.wake_.wait_for(lock, std::chrono::milliseconds(50));
    lock.unlock();
    ResetWallClock(m);
  }

  void PostFrame(const pc::Machine& m, const pc::Picture& picture, bool lamp) {
    if (p_.frames_.Put(picture, m.Now(), lamp, SteadyNs()) && p_.links_.framePosted)
      p_.links_.framePosted();
    posted_ = true;
    postedLamp_ = lamp;
    postedW_ = picture.width;
    postedH_ = picture.height;
    postedRgb_ = picture.rgb;
  }

  ShowPlayer& p_;
  pc::Machine* m_ = nullptr;
  pc::Ns liveFrom_;
  FastForward replay_;
  // The device has not started yet, or stopped: the wall clock paces meanwhile.
  bool deviceStalled_ = true;
  int pacedTicks_ = 0;
  SoundFilterStage filter_;
  std::unique_ptr<LevelSampler> sampler_;
  std::vector<std::int16_t> block_;
  Clock::time_point start_;
  pc::Ns driveBusyUntil_ = -1;
  // The keys held, and their repeats; every press and release goes into the player's key log.
  LiveKeys keys_{&p_.keyLog_};
  bool posted_ = false, postedLamp_ = false;
  int postedW_ = 0, postedH_ = 0;
  std::vector<std::uint32_t> postedRgb_;
};

ShowPlayer::ShowPlayer(const SessionOptions& options, Links links)
    : options_(options), links_(links) {}

ShowPlayer::~ShowPlayer() {
  if (thread_.joinable()) {
    Quit(kStatusInterrupted);
    thread_.join();
  }
}

bool ShowPlayer::Open(std::string* error) {
  // Only checks here: every run (a seek back starts a new one) opens the files afresh.
  OneRun probe(*this, 0);
  return probe.Open(error);
}

void ShowPlayer::Start() {
  thread_ = std::thread([this] {
    if (links_.threadStart) links_.threadStart();
    status_ = RunAll(&error_);
  });
}

int ShowPlayer::Join(std::string* error) {
  if (thread_.joinable()) thread_.join();
  if (error && !error_.empty()) *error = error_;
  return status_;
}

int ShowPlayer::RunHere(std::string* error) {
  return RunAll(error);
}

int ShowPlayer::RunAll(std::string* error) {
  pc::Ns liveFrom = links_.startAt;
  int status = kStatusInternalError;
  for (;;) {
    try {
      OneRun run(*this, liveFrom);
      if (!run.Open(error)) {
        status = kStatusUsage;
        break;
      }
      status = run.Run(error);
      break;
    } catch (const OneRun::Seek& seek) {
      // The keys pressed after the point sought belong to a run that no longer happens.
      keyLog_.RewindTo(seek.to);
      liveFrom = seek.to;
    }
  }
  finished_ = true;
  return status;
}

void ShowPlayer::Post(Command c) {
  std::lock_guard lock(mutex_);
  commands_.push_back(c);
}

std::vector<ShowPlayer::Command> ShowPlayer::TakeCommands() {
  std::lock_guard lock(mutex_);
  std::vector<Command> out;
  out.swap(commands_);
  return out;
}

void ShowPlayer::KeyDown(int hostKey, PcKey key) {
  Post({Command::kDown, hostKey, key});
}
void ShowPlayer::KeyUp(int hostKey) {
  Post({Command::kUp, hostKey, {}});
}
void ShowPlayer::ReleaseKeys() {
  Post({Command::kReleaseAll, 0, {}});
}

void ShowPlayer::SetPaused(bool paused) {
  paused_ = paused;
  wake_.notify_all();
}

pc::Ns ShowPlayer::SeekBy(pc::Ns delta) {
  const pc::Ns pending = pendingSeek_ += delta;
  seekPending_ = true;
  wake_.notify_all();
  return std::max<pc::Ns>(0, showTime_.load() + pending);
}

std::string ShowPlayer::NoSound() const {
  std::lock_guard lock(mutex_);
  return noSound_;
}

void ShowPlayer::Quit(int status) {
  quitStatus_ = status;
  wake_.notify_all();
}

std::string ShowPlayer::Stage() const {
  std::lock_guard lock(mutex_);
  return stage_;
}

void ShowPlayer::SetStage(std::string stage) {
  std::lock_guard lock(mutex_);
  stage_ = std::move(stage);
}

}  // namespace host

// velmora in a web page: the show on its stand-in PC, compiled to WebAssembly. The page's script
// (page.js) does the browser's side: canvas, Web Audio, keys, the controls and the clock; this
// file runs the show through the same ShowRun as the other hosts, and gives the browser its turn
// at the host's pacing tick, the one place that yields while the show plays.
#include <emscripten.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo/velmora.h"
#include "host/keys/live_keys.h"
#include "host/keys/usb_keys.h"
#include "host/outputs/level_sampler.h"
#include "host/outputs/sound_filter.h"
#include "host/run/command_line.h"
#include "host/run/seek.h"
#include "host/run/session.h"
#include "host/web/page_keys.h"
#include "host/web/show_keys.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"
#include "pc/voice_driver.h"

// The page's side, in page.js: each call goes to the page's VelmoraPage object.
// clockMs: the show time the page is at (the audio clock, or the wall clock when muted; it stands
// still while the tab is hidden or the show paused), Infinity when the page asks for no pacing.
EM_JS(double, PageClockMs, (), { return VelmoraPage.clockMs(); });
EM_JS(double, PageWallMs, (), { return performance.now(); });
// Moves the page's clock so that it reads showMs now (at the start, after a seek, or after the
// show fell far behind); sound sent before is dropped.
EM_JS(void, PageRebase, (double showMs), { VelmoraPage.rebase(showMs); });
// The next key event, packed (see ReadKeys below), or -1.
EM_JS(int, PageNextKey, (), { return VelmoraPage.nextKey(); });
// Milliseconds of show time to jump by (negative: back), 0 when no seek is asked for.
EM_JS(double, PageTakeSeek, (), { return VelmoraPage.takeSeek(); });
EM_JS(bool, PageSeekWanted, (), { return VelmoraPage.seekWanted(); });
EM_JS(int, PageSoundRate, (), { return VelmoraPage.soundRate(); });
EM_JS(void, PageSetVolume, (int percent), { VelmoraPage.setVolume(percent); });
EM_JS(void, PageTrace, (const char* line, int n), { VelmoraPage.trace(UTF8ToString(line, n)); });
// A run from power-on begins (the first, or the replay of a seek).
EM_JS(void, PageRunBegins, (), { VelmoraPage.runBegins(); });
EM_JS(void, PageKeysShown, (const char* names), { VelmoraPage.keysShown(UTF8ToString(names)); });
EM_JS(void, PageFrame, (const std::uint8_t* rgba, int w, int h, double aspect, double frame),
      { VelmoraPage.frame(HEAPU8.subarray(rgba, rgba + w * h * 4), w, h, aspect, frame); });
// The picture handed over at retrace `frame` is the one the page has already.
EM_JS(void, PageSameFrame, (double frame), { VelmoraPage.sameFrame(frame); });
EM_JS(void, PageSound, (const std::int16_t* samples, int n, double first),
      { VelmoraPage.sound(HEAP16.subarray(samples >> 1, (samples >> 1) + n), first); });
EM_JS(void, PageEnded, (int status, const char* message, double frame, double showNs),
      { VelmoraPage.ended(status, UTF8ToString(message), frame, showNs); });
#ifndef VELMORA_WEB_NO_YIELD
// Waits for the page's next turn (a timer, 60 a second), where it draws the picture due.
EM_ASYNC_JS(void, PageYield, (), { await VelmoraPage.nextTurn(); });
// Lets the browser handle its events at once (in a replay, which draws nothing).
EM_ASYNC_JS(void, PageYieldBriefly, (), { await VelmoraPage.briefly(); });
// Waits until the page asks for the show again, from power-on.
EM_ASYNC_JS(void, PageWaitForAgain, (), { await VelmoraPage.waitForAgain(); });
#else
// A page that never yields, to measure what Asyncify costs: the show runs to its stop at once.
EM_JS(void, PageYield, (), {});
EM_JS(void, PageYieldBriefly, (), {});
EM_JS(void, PageWaitForAgain, (), {});
#endif

namespace {

// The host takes its turn every 2 ms of show time: sound out, keys in, and a look at the clock.
constexpr pc::Ns kTickNs = 2 * pc::kNsPerMs;
// The show runs this far ahead of the clock, so that its sound reaches the audio thread in time
// (the device takes it some 23 ms at a time).
constexpr pc::Ns kLeadNs = 60 * pc::kNsPerMs;
// Further behind than this (a stalled tab) the show does not race: the clock is moved instead.
constexpr pc::Ns kMaxLagNs = 250 * pc::kNsPerMs;
// However far behind, the browser gets its turn after this much wall time.
constexpr double kMaxRunMs = 12.0;
// A replay gives the browser its turn this often, so that the page stays responsive.
constexpr double kReplayTurnMs = 50.0;
// Sound goes to the page in blocks of about 23 ms, as the audio device takes it.
constexpr std::size_t kSoundBlock = 1024;
// The page's keys are queued this far ahead of show time.
constexpr pc::Ns kQueueAheadNs = pc::kNsPerSecond;

// The modelled DOS opens the program's own file for its disk pauses: in the page, the program
// file holds the program image, its carried data.
class ImageFile : public pc::HostFiles {
 public:
  ImageFile(std::string dosPath, const std::vector<pc::ImageRegion>& image)
      : dosPath_(std::move(dosPath)) {
    for (const auto& r : image) {
      const auto* p = static_cast<const std::uint8_t*>(r.base);
      bytes_.insert(bytes_.end(), p, p + r.size);
    }
  }
  int OpenRead(const std::string& dosPath) override {
    if (dosPath != dosPath_) return -1;
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
  }
  long Read(int handle, void* buffer, long n) override {
    std::size_t& at = offsets_[static_cast<std::size_t>(handle)];
    std::size_t count = std::min(static_cast<std::size_t>(n), bytes_.size() - at);
    std::memcpy(buffer, bytes_.data() + at, count);
    at += count;
    return static_cast<long>(count);
  }
  void Close(int) override {}

 private:
  std::string dosPath_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> offsets_;
};

// What outlasts one run from power-on: the options, and the keys pressed in the page so far (from
// the address's keys=, then live), which every replay sends again.
struct PageShow {
  host::SessionOptions options;
  pc::Ns stopAt = pc::kNever;
  std::vector<host::KeyChange> addressKeys;
  host::KeyLog keys;
  pc::Ns liveFrom = 0;
};
PageShow* gShow = nullptr;

// Thrown through the show to start again from power-on and replay up to `to`.
struct Seek {
  pc::Ns to;
};

// How the run ended, for the page.
struct Ending {
  double frame = 0, showNs = 0;
};

class WebRun : public host::ShowRun, private pc::TraceSink {
 public:
  WebRun(PageShow& show, Ending& ending)
      : ShowRun(show.options),
        show_(show),
        ending_(ending),
        pageKeys_(show.keys.Changes()),
        sampler_(PageSoundRate()),
        filter_(show.options.window.soundFilter, static_cast<int>(sampler_.RateHz())) {
    AddAudioSink(&sampler_);
  }

  // --- pc::HostLink ---
  void OnFrame(pc::Machine& m) override {
    ShowRun::OnFrame(m);
    replay_.OnFrame(m);
    QueuePageKeys(m);
    picture_ = &m.vga().CompletePicture();
    ++pictureSerial_;
    ending_.frame = static_cast<double>(m.Frame());
    ending_.showNs = static_cast<double>(m.Now());
    // Every picture goes to the page as it is made (the page shows the one due at each display
    // frame); a replay's silent run shows only where it lands.
    if (!replay_.Replaying()) Present();
    // The picture handed over at retrace n is on screen until retrace n + 1: the stop shows the
    // one on screen at the stop time.
    if (show_.stopAt < pc::FrameStart(m.Frame() + 1)) {
      Present();
      throw Stop{0, "stopped at the chosen show time"};
    }
    if (replay_.Replaying() && PageWallMs() - lastYieldMs_ >= kReplayTurnMs) {
      PageYieldBriefly();
      lastYieldMs_ = PageWallMs();
    }
  }
  bool InputMayArrive(pc::Machine&) override { return true; }
  void OnStage(pc::Machine& m, std::string_view name, bool begun) override {
    if (showKeys_.OnStage(name, begun, m.voiceDriver().Ready())) ShowKeys();
  }
  void OnConsoleLine(pc::Machine&, std::string_view line) override {
    if (showKeys_.OnConsoleLine(line)) ShowKeys();
  }

 protected:
  void OnShowStart(pc::Machine& m) override {
    m_ = &m;
    PageRunBegins();
    m.trace().SetSink(this);
    QueuePageKeys(m);
    lastYieldMs_ = PageWallMs();
    // Silently and as fast as it goes from power-on to where the page plays, with the keys
    // pressed so far.
    replay_.Begin(m, noReplayedKeys_, show_.liveFrom, &sampler_, [this](pc::Machine& at) {
      sampler_.AddConsumer(
          [this](const std::int16_t* s, std::size_t n) { sound_.insert(sound_.end(), s, s + n); });
      PageRebase(static_cast<double>(at.Now()) / static_cast<double>(pc::kNsPerMs));
      ShowKeys();
      at.SetEventHandler(pc::EventSlot::kHost, &WebRun::OnTick, this);
      at.Schedule(pc::EventSlot::kHost, at.Now() + kTickNs);
    });
  }

  void OnShowEnd(pc::Machine& m) override {
    PostSound();
    // The last screen stays: what the show left in the video memory.
    m.vga().Render(last_);
    picture_ = &last_;
    ++pictureSerial_;
    Present();
    ending_.frame = static_cast<double>(m.Frame());
    ending_.showNs = static_cast<double>(m.Now());
  }

 private:
  // --- pc::TraceSink: the trace goes to the page (tests read it) ---
  void Line(std::string_view json) override {
    PageTrace(json.data(), static_cast<int>(json.size()));
  }

  static void OnTick(void* ctx) { static_cast<WebRun*>(ctx)->Tick(); }

  void Tick() {
    pc::Machine& m = *m_;
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();  // the levels up to now
    sampler_.RunTo(m.Now());
    if (sound_.size() >= kSoundBlock) PostSound();
    Pace();
    ReadKeys();
    // Back or ahead, a seek replays from power-on: the run that played there.
    if (double ms = PageTakeSeek(); ms != 0) {
      keys_.ReleaseAll(m);
      throw Seek{std::max<pc::Ns>(0, m.Now() + static_cast<pc::Ns>(std::llround(ms * 1e6)))};
    }
    pc::Ns nextRepeat = keys_.SendRepeats(m);
    ending_.frame = static_cast<double>(m.Frame());
    ending_.showNs = static_cast<double>(m.Now());
    m.Schedule(pc::EventSlot::kHost, std::min(m.Now() + kTickNs, nextRepeat));
  }

  // Gives the browser its turn while the show is ahead of the page's clock, and at least every
  // kMaxRunMs of wall time.
  void Pace() {
    const pc::Ns now = m_->Now();
    for (;;) {
      double clockNs = PageClockMs() * static_cast<double>(pc::kNsPerMs);
      bool ahead = static_cast<double>(now) > clockNs + static_cast<double>(kLeadNs);
      if (std::isfinite(clockNs) &&
          static_cast<double>(now) + static_cast<double>(kMaxLagNs) < clockNs) {
        PageRebase(static_cast<double>(now) / static_cast<double>(pc::kNsPerMs));
      }
      // The first picture goes to the screen at once.
      bool first = presentedSerial_ == 0 && pictureSerial_ > 0;
      if (!ahead && !first && PageWallMs() - lastYieldMs_ < kMaxRunMs) return;
      PostSound();
      Present();
      PageYield();
      lastYieldMs_ = PageWallMs();
      // Paused, the clock stands still: a seek is still taken at once.
      if (!ahead || PageSeekWanted()) return;
    }
  }

  // The newest complete picture to the page, which draws it at the turn it falls due. A
  // picture equal to the one before (a text screen waiting) is not sent again.
  void Present() {
    if (pictureSerial_ == presentedSerial_ || !picture_ || picture_->rgb.empty()) return;
    presentedSerial_ = pictureSerial_;
    const pc::Picture& p = *picture_;
    const std::size_t n = p.rgb.size();
    const bool resized = p.width != sentW_ || p.height != sentH_;
    sentW_ = p.width;
    sentH_ = p.height;
    // The buffer is only ever written whole, so it is not cleared when it grows: clearing a
    // megabyte byte by byte held up the first picture by some 10 ms.
    if (rgbaSize_ < n) {
      rgba_.reset(new std::uint32_t[n]);
      rgbaSize_ = n;
    }
    // 0x00RRGGBB to the bytes R, G, B, 255 of an ImageData (WebAssembly is little-endian): red and
    // blue change places by a rotation (0xGGBB00RR), green is kept where it is.
    const auto Rgba = [](std::uint32_t c) {
      return 0xFF000000u | (std::rotl(c, 16) & 0x00FF00FFu) | (c & 0xFF00u);
    };
    // Over the picture sent before: as far as the two are the same nothing is written, and a
    // picture the same to the end is not sent again.
    std::size_t i = 0;
    if (!resized)
      while (i < n && rgba_[i] == Rgba(p.rgb[i])) ++i;
    if (i == n) {
      PageSameFrame(static_cast<double>(m_->Frame()));
      return;
    }
    for (; i < n; ++i) rgba_[i] = Rgba(p.rgb[i]);
    PageFrame(reinterpret_cast<const std::uint8_t*>(rgba_.get()), p.width, p.height, p.pixelAspect,
              static_cast<double>(m_->Frame()));
  }

  void PostSound() {
    if (sound_.empty()) return;
    double first = static_cast<double>(sampler_.SamplesMade()) - static_cast<double>(sound_.size());
    filter_.Process(sound_.data(), sound_.size());
    PageSound(sound_.data(), static_cast<int>(sound_.size()), first);
    sound_.clear();
  }

  // Key events from the page, packed: the USB usage in bits 0-15, the symbol on the key in bits
  // 16-23, down in bit 24, Ctrl held in bit 25; -2 when the page lost the keyboard. The page's
  // on-screen keys come the same way.
  void ReadKeys() {
    for (int e = PageNextKey(); e != -1; e = PageNextKey()) {
      if (e == -2) {
        keys_.ReleaseAll(*m_);
        continue;
      }
      auto usage = static_cast<std::uint16_t>(e & 0xFFFF);
      if (!(e & (1 << 24))) {
        keys_.Up(*m_, usage);
        continue;
      }
      auto key =
          host::PcKeyForUsage(usage, static_cast<char>((e >> 16) & 0xFF), (e & (1 << 25)) != 0);
      if (key) keys_.Down(*m_, usage, *key);
    }
  }

  // The keys pressed in the page before this run (the address's, and those of the runs a seek
  // replaced), queued a little ahead of show time as it passes.
  void QueuePageKeys(pc::Machine& m) {
    pageKeys_.PlayUntil(m.Now() + kQueueAheadNs, [&m](pc::Ns at, const auto& bytes) {
      for (auto b : bytes) m.keyboard().Queue(at, b);
    });
  }

  void ShowKeys() {
    if (!replay_.Replaying()) PageKeysShown(showKeys_.Names().c_str());
  }

  PageShow& show_;
  Ending& ending_;
  pc::Machine* m_ = nullptr;
  host::TypematicScript pageKeys_;
  // The page's keys go to the show by pageKeys_, queued as show time passes, in the fast-forward
  // and after it: the fast-forward has none of its own.
  host::KeyLog noReplayedKeys_;
  host::FastForward replay_;
  host::LevelSampler sampler_;
  host::SoundFilterStage filter_;
  std::vector<std::int16_t> sound_;
  host::LiveKeys keys_{&show_.keys};  // noted for the runs a seek starts, and for links
  host::ShowKeys showKeys_;
  const pc::Picture* picture_ = nullptr;  // the newest complete frame, or the last screen
  pc::Picture last_;
  std::uint64_t pictureSerial_ = 0, presentedSerial_ = 0;
  int sentW_ = 0, sentH_ = 0;
  std::unique_ptr<std::uint32_t[]> rgba_;  // the picture sent last, as RGBA bytes
  std::size_t rgbaSize_ = 0;
  double lastYieldMs_ = 0;
};

// Plays the show from power-on (or from its start time), a new run for every seek.
int Play(PageShow& show, std::string* message, Ending& ending) {
  show.keys = host::KeyLog(show.addressKeys);
  show.liveFrom = show.options.window.startAt;
  for (;;) {
    try {
      WebRun run(show, ending);
      if (!run.Open(message)) return host::kStatusUsage;
      return run.Run(message);
    } catch (const Seek& seek) {
      // The keys pressed after the point sought belong to a run that no longer happens.
      show.keys.RewindTo(seek.to);
      show.liveFrom = seek.to;
    }
  }
}

// The page's own options, which the command line does not have (see main); args keeps the rest.
// Returns a message for a bad one.
std::string TakePageOptions(std::vector<std::string>& args, PageShow& show) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    const std::string value = hasValue ? args[i + 1] : "";
    if (a == "--stop-at") {
      if (!hasValue || !host::ParseSeconds(value, show.stopAt))
        return a + " " + value + ": bad time in seconds";
      ++i;
    } else if (a == "--keys") {
      auto keys = hasValue ? host::DecodeKeys(value) : std::nullopt;
      if (!keys) return a + " " + value + ": not a list of keys as the page writes it";
      show.addressKeys = *keys;
      ++i;
    } else if (a == "--headless" || a == "--trace" || a == "--wav" || a == "--screenshot" ||
               a == "--video" || a == "--config") {
      return a + ": not in a web page";
    } else {
      rest.push_back(a);
    }
  }
  args = rest;
  return {};
}

// The arguments as the command line takes them; a message for the first bad one.
std::string Parse(std::vector<std::string> args, PageShow& show) {
  if (std::string bad = TakePageOptions(args, show); !bad.empty()) return bad;
  std::vector<const char*> argv{"velmora"};
  for (const auto& a : args) argv.push_back(a.c_str());
  host::CommandLine cl =
      host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), show.options);
  if (cl.run) return {};
  if (cl.err.empty() && !args.empty()) return args.front() + ": not in a web page";  // --help
  std::string line = cl.err.substr(0, cl.err.find('\n'));
  constexpr std::string_view kProgram = "velmora: ";
  if (line.compare(0, kProgram.size(), kProgram) == 0) line.erase(0, kProgram.size());
  return line;
}

std::vector<std::string> Args(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace

// For the page before the start: what is wrong with these arguments (one a line), or "".
extern "C" EMSCRIPTEN_KEEPALIVE const char* VelmoraCheck(const char* lines) {
  static std::string result;
  std::vector<std::string> args;
  for (std::string_view s = lines; !s.empty();) {
    auto nl = s.find('\n');
    args.emplace_back(s.substr(0, nl));
    s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
  }
  PageShow show;
  result = Parse(args, show);
  return result.c_str();
}

// For the page's link to a moment: the keys pressed before show time t (those still down then
// released at t), as keys= writes them.
extern "C" EMSCRIPTEN_KEEPALIVE const char* VelmoraMomentKeys(double t) {
  static std::string result;
  if (!gShow) return "";
  host::KeyLog keys = gShow->keys;
  keys.RewindTo(static_cast<pc::Ns>(t));
  result = host::EncodeKeys(keys.Changes());
  return result.c_str();
}

// The page's options arrive as command-line arguments (page.js turns ?cpu=80286&press=y@0 into
// --cpu 80286 --press y@0). As in the window, --start-at SECONDS or STAGE runs the show as fast
// as it can (silent) up to there and plays it from there, and --volume sets the loudness. The
// page's own --stop-at SECONDS stops the show at that time with its picture on the canvas, and
// --keys replays keys pressed in another page (a link to a moment). Options that write files
// have no place in a page.
int main(int argc, char** argv) {
  PageShow show;
  if (std::string bad = Parse(Args(argc, argv), show); !bad.empty()) {
    PageEnded(host::kStatusUsage, ("velmora: " + bad).c_str(), 0, 0);
    return host::kStatusUsage;
  }
  show.options.printLastScreen = false;
  ImageFile file(show.options.machine.programPath, VelmoraImage());
  show.options.machine.files = &file;
  std::string error;
  if (!host::ResolveStartAt(show.options, &error)) {
    PageEnded(host::kStatusUsage, ("velmora: " + error).c_str(), 0, 0);
    return host::kStatusUsage;
  }
  PageSetVolume(show.options.window.volume);
  gShow = &show;
  for (;;) {
    std::string message;
    Ending ending;
    int status = Play(show, &message, ending);
    PageEnded(status, message.c_str(), ending.frame, ending.showNs);
    // The page offers the show again from power-on (after a stop or an error too).
    PageWaitForAgain();
  }
}

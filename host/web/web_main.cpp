// velmora in a web page: the show on its stand-in PC, compiled to WebAssembly. The page's script
// (page.js) does the browser's side: canvas, Web Audio, keys and the clock; this file runs the
// machine, and gives the browser its turn at the host's pacing tick, the one place that yields.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "demo/velmora.h"
#include "host/run/command_line.h"
#include "host/outputs/level_sampler.h"
#include "host/keys/live_keys.h"
#include "host/run/session.h"
#include "host/outputs/sound_filter.h"
#include "host/keys/usb_keys.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

// The page's side, in page.js: each call goes to the page's VelmoraPage object.
// clockMs: the show time the page is at (the audio clock, or the wall clock when muted; it stands
// still while the tab is hidden), Infinity when the page asks for no pacing.
EM_JS(double, PageClockMs, (), { return VelmoraPage.clockMs(); });
EM_JS(double, PageWallMs, (), { return performance.now(); });
// Moves the page's clock so that it reads showMs now (after the show fell far behind).
EM_JS(void, PageRebase, (double showMs), { VelmoraPage.rebase(showMs); });
// The next key event, packed (see NextKey below), or -1.
EM_JS(int, PageNextKey, (), { return VelmoraPage.nextKey(); });
EM_JS(int, PageSoundRate, (), { return VelmoraPage.soundRate(); });
EM_JS(void, PageSetVolume, (int percent), { VelmoraPage.setVolume(percent); });
EM_JS(void, PageTrace, (const char* line, int n), { VelmoraPage.trace(UTF8ToString(line, n)); });
EM_JS(void, PageFrame, (const std::uint8_t* rgba, int w, int h, double aspect, double frame),
      { VelmoraPage.frame(HEAPU8.subarray(rgba, rgba + w * h * 4), w, h, aspect, frame); });
EM_JS(void, PageSound, (const std::int16_t* samples, int n, double first),
      { VelmoraPage.sound(HEAP16.subarray(samples >> 1, (samples >> 1) + n), first); });
EM_JS(void, PageEnded, (int status, const char* message, double frame, double showNs),
      { VelmoraPage.ended(status, UTF8ToString(message), frame, showNs); });
// Waits for the browser's next animation frame, where the page draws the newest picture.
#ifndef VELMORA_WEB_NO_YIELD
EM_ASYNC_JS(void, PageYield, (), { await VelmoraPage.nextAnimationFrame(); });
#else
// A page that never yields, to measure what Asyncify costs: the show runs to its stop at once.
EM_JS(void, PageYield, (), {});
#endif

namespace {

// The host takes its turn every 2 ms of show time: sound out, keys in, and a look at the clock.
constexpr pc::Ns kTickNs = 2 * pc::kNsPerMs;
// The show runs this far ahead of the clock, so that its sound reaches the audio thread in time.
constexpr pc::Ns kLeadNs = 50 * pc::kNsPerMs;
// Further behind than this (a stalled tab) the show does not race: the clock is moved instead.
constexpr pc::Ns kMaxLagNs = 250 * pc::kNsPerMs;
// However far behind, the browser gets its turn after this much wall time.
constexpr double kMaxRunMs = 12.0;
// Sound goes to the page in blocks of about 10 ms.
constexpr std::size_t kSoundBlock = 512;

struct Stop {
  int status;
  std::string message;
};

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

class WebRun : public pc::HostLink, public pc::TraceSink {
 public:
  WebRun(const host::SessionOptions& options, pc::Ns stopAt)
      : options_(options),
        startAt_(options.window.startAtStage.empty() ? options.window.startAt : pc::kNever),
        stopAt_(stopAt),
        sampler_(PageSoundRate()),
        filter_(options.window.soundFilter, static_cast<int>(sampler_.RateHz())) {
    if (!options.window.startAtStage.empty())
      startMarker_ = "\"name\":\"" + options.window.startAtStage + "\",\"phase\":\"begin\"";
    PageSetVolume(options.window.volume);
    sampler_.AddConsumer(
        [this](const std::int16_t* s, std::size_t n) { sound_.insert(sound_.end(), s, s + n); });
  }

  int Run() {
    ImageFile file(options_.machine.programPath, VelmoraImage());
    pc::MachineConfig config = options_.machine;
    config.files = &file;
    pc::Machine m(config);
    pc::MachineScope scope(m);
    m_ = &m;
    m.trace().SetSink(this);
    m.SetHost(this);
    m.SetAudioSink(&sampler_);
    host::ScriptedKeys scripted(m, options_.keys);
    scripted_ = &scripted;
    scripted.QueueAhead();
    m.LoadImage(VelmoraImage());
    ResetShowState();
    m.SetEventHandler(pc::EventSlot::kHost, &WebRun::OnTick, this);
    m.Schedule(pc::EventSlot::kHost, kTickNs);
    lastYieldMs_ = PageWallMs();

    int status = 0;
    std::string message;
    try {
      status = m.runTime().Run(&VelmoraProgram);
    } catch (const Stop& stop) {
      status = stop.status;
      message = stop.message;
    } catch (const std::exception& e) {
      status = host::kStatusInternalError;
      message = std::string("internal error: ") + e.what();
    }
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
    sampler_.RunTo(m.Now());
    PostSound();
    // The last screen stays: at a stop, the picture of that moment; at the end, what the show
    // left in the video memory.
    if (!stopped_) {
      m.vga().Render(last_);
      picture_ = &last_;
      ++pictureSerial_;
    }
    Present();
    scripted_ = nullptr;
    m.trace().SetSink(nullptr);
    m.SetAudioSink(nullptr);
    m.SetHost(nullptr);
    PageEnded(status, message.c_str(), static_cast<double>(m.Frame()),
              static_cast<double>(m.Now()));
    return status;
  }

  // --- pc::HostLink ---
  void OnFrame(pc::Machine& m) override {
    scripted_->QueueAhead();
    picture_ = &m.vga().CompletePicture();
    ++pictureSerial_;
    // The picture handed over at retrace n is on screen until retrace n + 1: the stop shows the
    // one on screen at the stop time.
    if (stopAt_ < pc::FrameStart(m.Frame() + 1)) {
      stopped_ = true;
      throw Stop{0, "stopped at the chosen show time"};
    }
  }
  bool InputMayArrive(pc::Machine&) override { return true; }

  // --- pc::TraceSink ---
  void Line(std::string_view json) override {
    PageTrace(json.data(), static_cast<int>(json.size()));
    // --start-at with a stage: the page plays from where the stage begins.
    if (!startMarker_.empty() && json.find("\"ev\":\"stage\"") != std::string_view::npos &&
        json.find(startMarker_) != std::string_view::npos) {
      startAt_ = m_->Now();
      startMarker_.clear();
    }
  }

 private:
  static void OnTick(void* ctx) { static_cast<WebRun*>(ctx)->Tick(); }

  void Tick() {
    pc::Machine& m = *m_;
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();  // the levels up to now
    sampler_.RunTo(m.Now());
    if (m.Now() < startAt_) sound_.clear();  // the run up to the start is not heard
    if (sound_.size() >= kSoundBlock) PostSound();
    Pace();
    ReadKeys();
    pc::Ns nextRepeat = keys_.SendRepeats(m);
    m.Schedule(pc::EventSlot::kHost, std::min(m.Now() + kTickNs, nextRepeat));
  }

  // Gives the browser its turn while the show is ahead of the page's clock, and at least every
  // kMaxRunMs of wall time.
  // Up to the start time the show runs as fast as it can; from there on, in step with the clock.
  void Pace() {
    const pc::Ns now = m_->Now();
    if (now >= startAt_ && !started_) {
      started_ = true;
      PageRebase(static_cast<double>(now) / static_cast<double>(pc::kNsPerMs));
    }
    for (;;) {
      double clockMs = PageClockMs();
      double clockNs = clockMs * static_cast<double>(pc::kNsPerMs);
      bool ahead = started_ && static_cast<double>(now) > clockNs + static_cast<double>(kLeadNs);
      if (started_ && std::isfinite(clockNs) &&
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
      if (!ahead) return;
    }
  }

  // The newest complete picture to the page, which draws it at its next animation frame.
  void Present() {
    if (pictureSerial_ == presentedSerial_ || !picture_ || picture_->rgb.empty()) return;
    presentedSerial_ = pictureSerial_;
    const pc::Picture& p = *picture_;
    // The buffer is only ever written whole, so it is not cleared when it grows: clearing a
    // megabyte byte by byte held up the first picture by some 10 ms.
    if (rgbaSize_ < p.rgb.size()) {
      rgba_.reset(new std::uint32_t[p.rgb.size()]);
      rgbaSize_ = p.rgb.size();
    }
    // 0x00RRGGBB to the bytes R, G, B, 255 of an ImageData (WebAssembly is little-endian).
    for (std::size_t i = 0; i < p.rgb.size(); ++i) {
      std::uint32_t c = p.rgb[i];
      rgba_[i] = 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    }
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
  // 16-23, down in bit 24, Ctrl held in bit 25; -2 when the page lost the keyboard.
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

  host::SessionOptions options_;
  pc::Ns startAt_, stopAt_;
  std::string startMarker_;  // the trace line's mark of the stage the page starts at
  bool started_ = false;
  pc::Machine* m_ = nullptr;
  host::LevelSampler sampler_;
  host::SoundFilterStage filter_;
  std::vector<std::int16_t> sound_;
  host::LiveKeys keys_;
  host::ScriptedKeys* scripted_ = nullptr;
  const pc::Picture* picture_ = nullptr;  // the newest complete frame, or the last screen
  pc::Picture last_;
  std::uint64_t pictureSerial_ = 0, presentedSerial_ = 0;
  std::unique_ptr<std::uint32_t[]> rgba_;  // the picture as RGBA bytes
  std::size_t rgbaSize_ = 0;
  double lastYieldMs_ = 0;
  bool stopped_ = false;
};

}  // namespace

// The page's options arrive as command-line arguments (page.js turns ?cpu=80286&press=y@0 into
// --cpu 80286 --press y@0). As in the window, --start-at SECONDS or STAGE runs the show as fast
// as it can (silent) up to there and plays it from there, and --volume sets the loudness. The
// page's own --stop-at SECONDS stops the show at that time with its picture on the canvas.
// Options that write files have no place in a page.
int main(int argc, char** argv) {
  std::vector<const char*> args{argc > 0 ? argv[0] : "velmora"};
  pc::Ns stopAt = pc::kNever;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string bad;
    if (a == "--stop-at") {
      if (i + 1 >= argc || !host::ParseSeconds(argv[i + 1], stopAt))
        bad = a + " " + std::string(i + 1 < argc ? argv[i + 1] : "") + ": bad time in seconds";
      ++i;
    } else if (a == "--headless" || a == "--trace" || a == "--wav" || a == "--screenshot" ||
               a == "--video" || a == "--config") {
      bad = a + ": not in a web page";
    } else {
      args.push_back(argv[i]);
      continue;
    }
    if (!bad.empty()) {
      PageEnded(host::kStatusUsage, ("velmora: " + bad).c_str(), 0, 0);
      return host::kStatusUsage;
    }
  }
  host::SessionOptions options;
  host::CommandLine cl =
      host::ParseCommandLine(static_cast<int>(args.size()), args.data(), options);
  if (!cl.run) {
    const std::string& text = cl.err.empty() ? cl.out : cl.err;
    PageEnded(cl.status, text.substr(0, cl.err.empty() ? text.size() : text.find('\n')).c_str(), 0,
              0);
    return cl.status;
  }
  WebRun run(options, stopAt);
  return run.Run();
}

#include "host/core/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>

#include "demo/velmora.h"
#include "host/core/pc_keys.h"
#include "host/core/png_file.h"
#include "host/core/posix_files.h"
#include "host/core/text_screen.h"
#include "pc/keyboard.h"
#include "pc/run_time.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace host {

namespace {

std::atomic<int> gStopStatus{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

std::string Seconds(pc::Ns t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(t) / pc::kNsPerSecond);
  return buf;
}

}  // namespace

void RequestStop(int status) {
  gStopStatus.store(status, std::memory_order_relaxed);
}
int StopRequested() {
  return gStopStatus.load(std::memory_order_relaxed);
}

class ShowRun::FileTrace : public pc::TraceSink {
 public:
  explicit FileTrace(const std::string& path) : path_(path), out_(path, std::ios::binary) {}
  bool Ok() const { return static_cast<bool>(out_); }
  void Line(std::string_view json) override {
    out_.write(json.data(), static_cast<std::streamsize>(json.size()));
    out_.put('\n');
  }
  bool Close() {
    out_.close();
    return static_cast<bool>(out_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
};

ShowRun::ShowRun(SessionOptions options) : options_(std::move(options)) {
  shotDone_.assign(options_.screenshots.size(), false);
}

ShowRun::~ShowRun() = default;

namespace {

// Pictures and sound files are written beside their name and renamed into place, so the name must
// be a regular file or nothing yet: renaming onto a device or a pipe (/dev/null, /dev/stdout)
// would replace it.
bool RenameTargetOk(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = "cannot write " + path + ": not a regular file";
    return false;
  }
  return true;
}

}  // namespace

bool ShowRun::Open(std::string* error) {
  if (!options_.wavPath.empty() && !RenameTargetOk(options_.wavPath, error)) return false;
  // Every screenshot's file must be writable before anything starts.
  for (const auto& s : options_.screenshots) {
    if (!RenameTargetOk(s.path, error)) return false;
    std::string probe = s.path + ".tmp";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
      if (error) *error = "cannot write " + s.path;
      return false;
    }
    std::fclose(f);
    std::remove(probe.c_str());
  }
  if (!options_.tracePath.empty()) {
    trace_ = std::make_unique<FileTrace>(options_.tracePath);
    if (!trace_->Ok()) {
      if (error) *error = "cannot write " + options_.tracePath;
      return false;
    }
  }
  if (!options_.wavPath.empty()) {
    if (!wav_.Open(options_.wavPath, LevelSampler::kWavRateHz, error)) return false;
    wavSampler_.AddConsumer([this](const std::int16_t* s, std::size_t n) { wav_.Append(s, n); });
    audio_.sinks.push_back(&wavSampler_);
  }
  if (!options_.video.path.empty()) {
    video_ = std::make_unique<VideoFile>();
    if (!video_->Open(options_.video, error)) return false;
    audio_.sinks.push_back(&video_->Audio());
    // The whole show with its usual keys lasts about this long.
    constexpr pc::Ns kShowNs = 631 * pc::kNsPerSecond;
    if (options_.headless) progress_ = std::make_unique<ProgressLine>(stderr, kShowNs);
  }
  return true;
}

void ShowRun::CheckStop() {
  if (int status = StopRequested()) throw Stop{status, {}};
}

void ShowRun::OnFrame(pc::Machine& m) {
  CheckStop();
  // The picture handed over at retrace n is on screen until retrace n + 1.
  TakeScreenshots(pc::FrameStart(m.Frame() + 1), m.vga().Frame());
  if (video_) {
    // The card's levels up to the retrace, so that the sound keeps pace with the pictures.
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
    if (!video_->AddPicture(m.Now(), m.vga().Frame())) throw Stop{kStatusUsage, video_->Error()};
    if (progress_) progress_->Update(m.Now(), m.Frame());
  }
  m.vga().ComposeFrames(WantsFrames(m.Frame()));
  OnRetrace(m);
}

// The frame being scanned after retrace n is handed over at retrace n + 1 and shown until
// n + 2. The window shows every frame; a headless run needs only those its screenshots take.
bool ShowRun::WantsFrames(std::int64_t frame) const {
  if (!options_.headless || video_) return true;
  const pc::Ns shownUntil = pc::FrameStart(frame + 2);
  for (std::size_t i = 0; i < options_.screenshots.size(); ++i)
    if (!shotDone_[i] && options_.screenshots[i].at < shownUntil) return true;
  return false;
}

void ShowRun::OnInputStarved(pc::Machine&, const std::string& what) {
  throw Stop{kStatusKeyStarved, "the show waits for " + what + " and no scripted key is left"};
}

void ShowRun::TakeScreenshots(pc::Ns before, const pc::Picture& picture) {
  for (std::size_t i = 0; i < options_.screenshots.size(); ++i) {
    const auto& s = options_.screenshots[i];
    if (shotDone_[i] || s.at >= before) continue;
    std::string why;
    int w = options_.screenshotWidth, h = options_.screenshotHeight;
    if (options_.screenshotShown) {
      // The size a window opens at when it has none of its own.
      w = options_.window.width > 0 ? options_.window.width : 960;
      h = options_.window.height > 0 ? options_.window.height : 720;
    }
    if (w > 0 && h > 0 ? !WriteScaledPng(s.path, picture, w, h, shotScaler_, &why)
                       : !WritePng(s.path, picture, &why))
      throw Stop{kStatusUsage, why};
    shotDone_[i] = true;
  }
}

void ShowRun::TakeLateScreenshots(pc::Machine& m) {
  // What is on screen when the show has ended stays there: the last picture, made from the
  // video memory as the show left it.
  for (std::size_t i = 0; i < options_.screenshots.size(); ++i)
    if (!shotDone_[i] && options_.screenshots[i].at > m.Now())
      std::fprintf(
          stderr,
          "velmora: the show ended at %s, before the screenshot at %s: %s shows its last picture\n",
          Seconds(m.Now()).c_str(), Seconds(options_.screenshots[i].at).c_str(),
          options_.screenshots[i].path.c_str());
  pc::Picture last;
  m.vga().Render(last);
  TakeScreenshots(pc::kNever, last);
}

bool ShowRun::CompleteOutputs(std::string* error) {
  bool ok = true;
  if (trace_ && !trace_->Close()) {
    if (error && error->empty()) *error = "cannot write " + trace_->path();
    ok = false;
  }
  if (wav_.IsOpen()) {
    std::string why;
    if (!wav_.Finish(&why)) {
      if (error && error->empty()) *error = why;
      ok = false;
    }
  }
  return ok;
}

int ShowRun::Run(std::string* error) {
  PosixFiles files;
  pc::MachineConfig config = options_.machine;
  files.Map(config.programPath, SelfExecutablePath());
  if (!config.files) config.files = &files;

  pc::Machine m(config);
  pc::MachineScope scope(m);
  if (trace_) m.trace().SetSink(trace_.get());
  m.SetHost(this);
  m.SetAudioSink(&audio_);
  QueueScriptedKeys(m, options_.keys);
  m.LoadImage(VelmoraImage());
  ResetShowState();
  m.vga().ComposeFrames(WantsFrames(0));

  int status = 0;
  bool ended = false;
  try {
    OnShowStart(m);
    status = m.runTime().Run(options_.program ? options_.program : &VelmoraProgram);
    ended = true;
  } catch (const Stop& stop) {
    status = stop.status;
    if (error) *error = stop.message;
  } catch (const std::exception& e) {
    status = kStatusInternalError;
    if (error) *error = std::string("internal error: ") + e.what();
  }
  // The sound file holds the show's sound from power-on to the end, whatever the end was; the
  // card hands over what it has played so far first.
  if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
  wavSampler_.RunTo(m.Now());
  if (progress_) progress_->Done();
  if (video_) {
    // Stopped or not, the video ends here as a playable file; a failed one leaves nothing.
    std::string why;
    if (!video_->Finish(m.Now(), &why)) {
      status = kStatusUsage;
      if (error && error->empty()) *error = why;
    }
    video_.reset();
  }
  if (ended) {
    try {
      TakeLateScreenshots(m);
    } catch (const Stop& stop) {
      status = stop.status;
      if (error) *error = stop.message;
    }
  }
  m.trace().SetSink(nullptr);
  m.SetAudioSink(nullptr);
  if (!CompleteOutputs(error)) status = kStatusUsage;
  if (ended) {
    // The farewell stays readable in the terminal once the window has gone.
    if (options_.printLastScreen && m.vga().TextMode())
      std::fputs(TextScreenText(m.vga()).c_str(), stdout);
    std::fflush(stdout);
    try {
      OnShowEnd(m);
    } catch (const Stop& stop) {
      status = stop.status;
    }
  }
  m.SetHost(nullptr);
  return status;
}

int RunHeadless(const SessionOptions& options, std::string* error) {
  ShowRun run(options);
  if (!run.Open(error)) return kStatusUsage;
  return run.Run(error);
}

}  // namespace host

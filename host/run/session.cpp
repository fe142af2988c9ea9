#include "host/run/session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "demo/velmora.h"
#include "host/keys/pc_keys.h"
#include "host/outputs/png_file.h"
#include "host/picture/text_screen.h"
#include "host/platform/dos_files.h"
#include "host/platform/system.h"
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

// The trace, one JSON object a line, through the buffer of an OutputFile: the file appears under
// its name only complete, every line ended.
class ShowRun::FileTrace : public pc::TraceSink {
 public:
  bool Open(const std::string& path, std::string* error) { return out_.Open(path, error); }
  void Line(std::string_view json) override {
    out_.Write(json.data(), json.size());
    out_.Write("\n", 1);
  }
  bool Commit(std::string* error) { return out_.Commit(error); }

 private:
  OutputFile out_;
};

std::vector<OutputTarget> OutputTargets(const SessionOptions& options) {
  std::vector<OutputTarget> targets;
  if (!options.tracePath.empty()) targets.push_back({"--trace", options.tracePath});
  if (!options.wavPath.empty()) targets.push_back({"--wav", options.wavPath});
  if (!options.video.path.empty()) targets.push_back({"--video", options.video.path});
  for (const auto& s : options.screenshots) targets.push_back({"--screenshot", s.path});
  return targets;
}

ShowRun::ShowRun(SessionOptions options) : options_(std::move(options)) {
  shotDone_.assign(options_.screenshots.size(), false);
}

ShowRun::~ShowRun() = default;

bool ShowRun::Open(std::string* error) {
  // Nothing is opened unless everything can be: a refused run leaves the disk as it was.
  if (!CheckOutputs(OutputTargets(options_), error)) return false;
  if (!options_.tracePath.empty()) {
    trace_ = std::make_unique<FileTrace>();
    if (!trace_->Open(options_.tracePath, error)) return false;
  }
  if (!options_.wavPath.empty()) {
    if (!wav_.Open(options_.wavPath, LevelSampler::kWavRateHz, error, options_.wavLimitBytes))
      return false;
    wavSampler_.AddConsumer([this](const std::int16_t* s, std::size_t n) {
      if (wav_.Full()) return;
      wav_.Append(s, n);
      if (wav_.Full())
        std::fprintf(stderr,
                     "velmora: %s ends at %s of sound, the most a WAV file holds; the run goes "
                     "on\n",
                     options_.wavPath.c_str(),
                     Seconds(static_cast<pc::Ns>(wav_.LimitSeconds() * pc::kNsPerSecond)).c_str());
    });
    wavSampler_.HandOverInBlocks();
    audio_.sinks.push_back(&wavSampler_);
  }
  if (!options_.video.path.empty()) {
    video_ = std::make_unique<VideoFile>();
    if (!video_->Open(options_.video, error)) return false;
    audio_.sinks.push_back(&video_->Audio());
    // The whole show with its usual keys lasts about this long.
    constexpr pc::Ns kShowNs = 631 * pc::kNsPerSecond;
    if (options_.headless)
      progress_ =
          std::make_unique<ProgressLine>(stderr, options_.videoTo > 0 ? options_.videoTo : kShowNs);
  }
  return true;
}

void ShowRun::CheckStop() {
  if (int status = StopRequested()) throw Stop{status, {}};
}

void ShowRun::OnFrame(pc::Machine& m) {
  CheckStop();
  keys_->QueueAhead();
  // The picture handed over at retrace n is on screen until retrace n + 1.
  TakeScreenshots(pc::FrameStart(m.Frame() + 1), m.vga().CompletePicture());
  if (video_ && options_.videoTo > 0 && m.Now() >= options_.videoTo) {
    // The video's part is over; the run goes on for the other outputs.
    std::string why;
    if (!FinishVideo(options_.videoTo, &why)) throw Stop{kStatusUsage, why};
  }
  if (video_ && m.Now() >= options_.videoFrom) {
    // The card's levels up to the retrace, so that the sound keeps pace with the pictures.
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
    if (!video_->AddPicture(m.Now(), m.vga().CompletePicture()))
      throw Stop{kStatusUsage, video_->Error()};
    if (progress_) progress_->Update(m.Now(), video_->Stats().frames);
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

bool ShowRun::FinishVideo(pc::Ns end, std::string* error) {
  bool ok = true;
  if (video_->Empty()) {
    // A file without a frame plays nothing: none is written, and one already there stays.
    video_->Abandon();
    if (progress_) progress_->Done("");
    progress_.reset();
    const pc::Ns to = options_.videoTo;
    std::string span =
        to > 0 && end >= to
            ? "from " + Seconds(options_.videoFrom) + " to " + Seconds(to)
            : "from " + Seconds(options_.videoFrom) + "; the run ended at " + Seconds(end);
    std::fprintf(stderr, "velmora: %s not written: the capture holds no frame (%s)\n",
                 options_.video.path.c_str(), span.c_str());
  } else {
    ok = video_->Finish(end, error);
  }
  if (progress_) {
    VideoStats s = video_->Stats();
    double wall = progress_->WallSeconds();
    char line[512];
    std::snprintf(line, sizeof line,
                  "wrote %s: %lld frames (%lld unchanged), %.3f s, in %.1f s (%.0f frames/s)",
                  options_.video.path.c_str(), static_cast<long long>(s.frames),
                  static_cast<long long>(s.repeated),
                  static_cast<double>(s.endAt - s.firstFrameAt) / pc::kNsPerSecond, wall,
                  wall > 0 ? static_cast<double>(s.frames) / wall : 0.0);
    progress_->Done(ok ? line : "");
    progress_.reset();
  }
  auto& sinks = audio_.sinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), &video_->Audio()), sinks.end());
  video_.reset();
  return ok;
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

// A last screen that could not be printed (standard output full or closed) is a failed output.
bool ShowRun::PrintLastScreen(pc::Machine& m, std::string* error) {
  std::string text = TextScreenText(m.vga());
  errno = 0;
  bool ok = std::fputs(text.c_str(), stdout) >= 0;
  ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
  if (!ok && error && error->empty())
    *error = std::string("cannot print the last screen to standard output: ") +
             std::strerror(errno ? errno : EIO);
  return ok;
}

bool ShowRun::CompleteOutputs(std::string* error) {
  bool ok = true;
  std::string why;
  if (trace_ && !trace_->Commit(&why)) {
    if (error && error->empty()) *error = why;
    ok = false;
  }
  if (wav_.IsOpen()) {
    if (!wav_.Finish(&why)) {
      if (error && error->empty()) *error = why;
      ok = false;
    }
  }
  return ok;
}

int ShowRun::Run(std::string* error) {
  DosFiles files;
  pc::MachineConfig config = options_.machine;
  files.Map(config.programPath, platform::SelfExecutablePath());
  if (!config.files) config.files = &files;

  pc::Machine m(config);
  pc::MachineScope scope(m);
  if (trace_) m.trace().SetSink(trace_.get());
  m.SetHost(this);
  m.SetAudioSink(&audio_);
  keys_ = std::make_unique<ScriptedKeys>(m, options_.keys);
  keys_->QueueAhead();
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
  if (video_) {
    // Stopped or not, the video ends here as a playable file; a failed one leaves nothing. At the
    // program's end the last screen (the farewell, printed within the last frame) stays a while.
    std::string why;
    pc::Ns end = m.Now();
    if (ended && options_.videoTail > 0 && !video_->Empty() && end > video_->LastPictureAt()) {
      pc::Picture last;
      m.vga().Render(last);
      video_->HoldPicture(end, end + options_.videoTail, last);  // a failure is Finish's to tell
      end += options_.videoTail;
    }
    if (!FinishVideo(end, &why)) {
      status = kStatusUsage;
      if (error && error->empty()) *error = why;
    }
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
    if (options_.printLastScreen && m.vga().TextMode() && !PrintLastScreen(m, error))
      status = kStatusUsage;
    try {
      OnShowEnd(m);
    } catch (const Stop& stop) {
      status = stop.status;
    }
  }
  keys_.reset();
  m.SetHost(nullptr);
  inProgress_.Ended(status);
  return status;
}

int RunHeadless(const SessionOptions& options, std::string* error) {
  ShowRun run(options);
  if (!run.Open(error)) return kStatusUsage;
  return run.Run(error);
}

}  // namespace host

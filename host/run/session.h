// One run of the show on a fresh machine, as the command line asked for it: scripted keys,
// screenshots, trace and sound file; headless here, with a window in host/sdl/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/keys/scripted_keys.h"
#include "host/outputs/level_sampler.h"
#include "host/outputs/output_file.h"
#include "host/outputs/sound_filter.h"
#include "host/outputs/video_file.h"
#include "host/outputs/wav_file.h"
#include "host/picture/sharp_scale.h"
#include "host/run/progress_line.h"
#include "host/run/stop_watcher.h"
#include "pc/clock.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace host {

// Exit statuses of the program besides the show's own exit code (0, 255 after a Ctrl-Break, a
// run-time error's number).
constexpr int kStatusUsage = 2;          // a bad argument, or an output file that cannot be written
constexpr int kStatusKeyStarved = 124;   // headless: the show waits for a key no script will give
constexpr int kStatusInterrupted = 130;  // SIGINT, or the window closed before the show ended
constexpr int kStatusTerminated = 143;   // SIGTERM
constexpr int kStatusNoWindow = 69;      // no window could be opened (no display)
constexpr int kStatusInternalError = 70;  // a fault of this program (reported on one line)

struct ScreenshotRequest {
  pc::Ns at = 0;
  std::string path;
};

// How the window shows and plays the show; the headless run ignores these. Filled from the
// command line and the configuration file; x, y, width and height are the window's last place
// and size from the configuration file (-1 / 0: let the window system choose).

struct WindowOptions {
  bool fullscreen = false;
  int volume = 100;  // 0-100 percent
  bool integerScale = false;
  SoundFilter soundFilter = SoundFilter::kNone;
  pc::Ns startAt = 0;  // show time the window starts at, replayed silently before it
  // The stage name given to --start-at, until its time is found (then in startAt); empty for
  // seconds.
  std::string startAtStage;
  int x = -1, y = -1, width = 0, height = 0;
  std::string configPath;  // the configuration file the window's place is written back to
};

struct SessionOptions {
  bool headless = false;
  WindowOptions window;
  std::vector<KeyScript> keys;
  std::vector<ScreenshotRequest> screenshots;
  std::string tracePath;
  std::string wavPath;
  std::uint64_t wavLimitBytes = WavFile::kMaxDataBytes;  // where the sound file ends (tests)
  VideoSettings video;                                   // video.path empty: no video file
  // The part of the run the video holds: the frames from videoFrom on, up to videoTo (0: the end).
  pc::Ns videoFrom = 0, videoTo = 0;
  // A video (and a recording in the window) reaching the program's end goes on this long with the
  // last screen held, silent, so that what the show leaves on screen (the farewell) is seen.
  pc::Ns videoTail = 5 * pc::kNsPerSecond;
  // Screenshots scaled to 4:3 as the window shows them (0 x 0: the picture's native size);
  // screenshotShown: at the window's size (headless: the size a window opens at).
  int screenshotWidth = 0, screenshotHeight = 0;
  bool screenshotShown = false;
  pc::MachineConfig machine;
  // Print the last text screen to standard output when the show has ended.
  bool printLastScreen = true;
  // The program to run; null runs the show. Tests put small programs of their own here.
  void (*program)() = nullptr;
};

// Every file the run will write, each named by the option that asks for it, for CheckOutputs
// before anything starts.
std::vector<OutputTarget> OutputTargets(const SessionOptions& options);

// Asks the running show to stop at once with this status (from a signal handler: only sets a
// flag that the run looks at on every frame).
void RequestStop(int status);
int StopRequested();

// Runs the whole show headless; returns the exit status (the show's exit code, or one of the
// statuses above). *error gets a one-line message when the run did not end by itself.
int RunHeadless(const SessionOptions& options, std::string* error = nullptr);

// One run: the machine, and what it needs besides: the trace file, the sound file, the
// screenshots, the scripted keys. Headless as it stands; the window host builds on it.
class ShowRun : public pc::HostLink {
 public:
  explicit ShowRun(SessionOptions options);
  ~ShowRun() override;

  // Opens the output files; false with a one-line message when one cannot be written.
  bool Open(std::string* error);
  // Runs the show to its end, completes the output files and prints the last text screen;
  // returns the exit status. *error gets a one-line message when the run was stopped.
  int Run(std::string* error);

  // Thrown through the machine and the show to stop the run at once.
  struct Stop {
    int status;
    std::string message;
  };

  void OnFrame(pc::Machine& m) override;
  // Headless, only the script's keys not yet queued may still arrive.
  bool InputMayArrive(pc::Machine&) override { return keys_ && !keys_->Done(); }
  [[noreturn]] void OnInputStarved(pc::Machine&, const std::string& what) override;

 protected:
  // For the window host.
  virtual void OnShowStart(pc::Machine&) {}
  virtual void OnRetrace(pc::Machine&) {}
  // After the show has ended by itself and the outputs are complete.
  virtual void OnShowEnd(pc::Machine&) {}
  // Throws Stop when a signal asked for one.
  void CheckStop();
  // The window's sound device takes the card's levels too.
  void AddAudioSink(pc::AudioSink* sink) { audio_.sinks.push_back(sink); }
  const SessionOptions& options() const { return options_; }

 private:
  // Writes the screenshots due before `before` from this picture.
  void TakeScreenshots(pc::Ns before, const pc::Picture& picture);
  bool WantsFrames(std::int64_t frame) const;
  void TakeLateScreenshots(pc::Machine& m);
  bool CompleteOutputs(std::string* error);
  // Ends the video at show time end (its sound no longer fed); false with a message on failure.
  bool FinishVideo(pc::Ns end, std::string* error);
  bool PrintLastScreen(pc::Machine& m, std::string* error);

  SessionOptions options_;
  class FileTrace;
  std::unique_ptr<FileTrace> trace_;
  std::unique_ptr<ScriptedKeys> keys_;
  WavFile wav_;
  LevelSampler wavSampler_;
  struct AudioTee : pc::AudioSink {
    std::vector<pc::AudioSink*> sinks;
    void OnLevel(pc::Ns t, std::uint8_t level) override {
      for (auto* s : sinks) s->OnLevel(t, level);
    }
  } audio_;
  std::vector<bool> shotDone_;
  SharpScaler shotScaler_;
  std::unique_ptr<VideoFile> video_;
  std::unique_ptr<ProgressLine> progress_;
  // A stop's watcher waits for the outputs to be completed before it ends the program.
  RunInProgress inProgress_;
};

}  // namespace host

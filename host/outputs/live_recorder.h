// Recordings made while the show plays in a window: a screenshot as shown, a WAV file and a video
// file, started and stopped by the viewer's keys. The files go into one directory (the current
// one) as velmora-NNN.png, velmora-NNN.wav and velmora-NNN.mp4, NNN the first free number, so
// nothing is ever overwritten.
//
// The show thread feeds the recorder: every picture the VGA hands over (OnFrame) and the card's
// levels (Audio()), after the card has handed over its levels up to the frame. Starting, stopping
// and screenshots may come from any thread; each writes on the thread that asks. The video's
// encoding runs on threads of its own and the show thread only copies pictures into its ring, so
// a recording does not hold the show back; a stop finishes the file on the thread that asked.
//
// The sound is the same as the sound file's and the video's in a headless run: the card's levels
// sampled on the grid from power-on, from the first sample at or after the start on. When show
// time goes back (a seek replays from power-on), the recordings running end there.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "host/outputs/level_sampler.h"
#include "host/picture/sharp_scale.h"
#include "host/outputs/video_file.h"
#include "host/outputs/wav_file.h"
#include "pc/audio.h"
#include "pc/clock.h"
#include "pc/vga.h"

namespace host {

class LiveRecorder {
 public:
  explicit LiveRecorder(std::string directory = ".");
  ~LiveRecorder();  // finishes what is still recording
  LiveRecorder(const LiveRecorder&) = delete;
  LiveRecorder& operator=(const LiveRecorder&) = delete;

  // --- From the show thread ----------------------------------------------------------------------
  void OnFrame(pc::Ns showTime, const pc::Picture& picture);
  // The program has ended at show time end, leaving `last` on screen: a video recording holds it,
  // silent, for tail more (the recording ends there, or later if started after the end).
  void OnShowEnd(pc::Ns end, const pc::Picture& last, pc::Ns tail);
  pc::AudioSink& Audio() { return audio_; }

  // --- From the viewer's keys
  // --------------------------------------------------------------------- Saves the picture on
  // screen scaled to width x height (4:3 as the window shows it; 0 x 0: 960x720). *message gets
  // "saved velmora-001.png" or the reason it failed.
  bool SaveScreenshot(int width, int height, std::string* message);
  // Starts a recording, or stops and completes the one running. *message says what happened
  // ("recording velmora-002.wav", "saved velmora-002.wav", or the reason it failed).
  bool ToggleWav(std::string* message);
  bool ToggleVideo(std::string* message);
  // Completes every recording running (the window closes, the show ends).
  void StopAll();

  bool Recording() const { return RecordingWav() || RecordingVideo(); }
  bool RecordingWav() const;
  bool RecordingVideo() const;
  // The first failure of a running recording that ended it, once (empty when none).
  std::string TakeError();

  // The video's settings (size, speed); the path is chosen by the recorder.
  void SetVideoSettings(const VideoSettings& settings) { videoSettings_ = settings; }

 private:
  struct Wav {
    WavFile file;
    LevelSampler sampler{LevelSampler::kWavRateHz};
    std::int64_t seen = 0, first = 0;
    std::string path;
  };
  struct Levels : pc::AudioSink {
    LiveRecorder* self = nullptr;
    void OnLevel(pc::Ns t, std::uint8_t level) override;
  };

  std::string FreeName(const char* extension) const;
  bool StopWav(std::unique_ptr<Wav> wav, std::string* message);
  bool StopVideo(std::unique_ptr<VideoFile> video, const std::string& path, pc::Ns end,
                 std::string* message);

  const std::string directory_;
  VideoSettings videoSettings_;
  Levels audio_;

  mutable std::mutex mutex_;
  pc::Ns now_ = 0;
  bool havePicture_ = false;
  pc::Picture picture_;  // on screen now
  std::unique_ptr<Wav> wav_;
  std::unique_ptr<VideoFile> video_;
  pc::Ns videoEndsAt_ = 0;  // after the program's end: where a video recording ends
  std::string videoPath_;
  std::string error_;
};

}  // namespace host

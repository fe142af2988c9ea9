#include "host/outputs/live_recorder.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include "host/outputs/png_file.h"
#include "host/platform/files.h"

namespace host {

LiveRecorder::LiveRecorder(std::string directory) : directory_(std::move(directory)) {
  audio_.self = this;
  // Live recordings keep up with the show on any machine: the fastest preset, and half the
  // processors, so that the show's own thread and the window keep theirs.
  videoSettings_.speed = VideoSpeed::kFast;
  videoSettings_.threads = std::max(2, static_cast<int>(std::thread::hardware_concurrency()) / 2);
}

LiveRecorder::~LiveRecorder() {
  StopAll();
}

std::string LiveRecorder::FreeName(const char* extension) const {
  // The first number not taken by a file of any of the recorder's kinds, so that a screenshot,
  // a sound and a video made together are easy to match.
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "velmora-%03d", n);
    std::string base = platform::JoinPath(directory_, name);
    bool taken = false;
    for (const char* ext : {".png", ".wav", ".mp4"}) taken = taken || platform::Exists(base + ext);
    {
      // Recordings still running are under temporary names until they end.
      std::lock_guard<std::mutex> lock(mutex_);
      taken =
          taken || (wav_ && wav_->path == base + ".wav") || (video_ && videoPath_ == base + ".mp4");
    }
    if (!taken) return base + extension;
  }
}

void LiveRecorder::Levels::OnLevel(pc::Ns t, std::uint8_t level) {
  std::lock_guard<std::mutex> lock(self->mutex_);
  if (self->wav_) self->wav_->sampler.OnLevel(t, level);
  if (self->video_) self->video_->Audio().OnLevel(t, level);
}

void LiveRecorder::OnFrame(pc::Ns showTime, const pc::Picture& picture) {
  std::unique_ptr<Wav> wav;
  std::unique_ptr<VideoFile> video;
  std::string videoPath;
  pc::Ns end = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (havePicture_ && showTime < now_) {
      // A seek went back: what was recorded ends where it was.
      wav = std::move(wav_);
      video = std::move(video_);
      videoPath = videoPath_;
      end = now_;
    }
    now_ = showTime;
    picture_ = picture;
    havePicture_ = true;
    if (wav_) wav_->sampler.RunTo(showTime);
    if (wav_ && wav_->file.Full()) {
      // At the most a WAV file holds the recording ends, complete.
      char limit[64];
      std::snprintf(limit, sizeof limit, "%.0f s", wav_->file.LimitSeconds());
      error_ = wav_->path + " ends at " + limit + " of sound, the most a WAV file holds";
      wav = std::move(wav_);
    }
    if (video_ && !video_->AddPicture(showTime, picture)) {
      // Writing failed (a full disk): the recording ends, and the file is not kept.
      error_ = video_->Error();
      video_->Abandon();
      video_.reset();
    }
  }
  std::string ignored, why;
  if (wav && !StopWav(std::move(wav), &why)) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = why;
  }
  if (video) StopVideo(std::move(video), videoPath, end, &ignored);
}

void LiveRecorder::OnShowEnd(pc::Ns end, const pc::Picture& last, pc::Ns tail) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (havePicture_ && end <= now_) return;
  videoEndsAt_ = end + tail;
  if (video_ && !video_->HoldPicture(end, videoEndsAt_, last)) {
    error_ = video_->Error();
    video_->Abandon();
    video_.reset();
  }
  if (wav_) wav_->sampler.RunTo(end);
  now_ = end;
  picture_ = last;
  havePicture_ = true;
}

bool LiveRecorder::SaveScreenshot(int width, int height, std::string* message) {
  pc::Picture shown;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!havePicture_) {
      if (message) *message = "no picture yet";
      return false;
    }
    shown = picture_;
  }
  if (width <= 0 || height <= 0) width = 960, height = 720;
  std::string path = FreeName(".png");
  SharpScaler scaler;
  std::string why;
  if (!WriteScaledPng(path, shown, width, height, scaler, &why)) {
    if (message) *message = why;
    return false;
  }
  if (message) *message = "saved " + path;
  return true;
}

bool LiveRecorder::ToggleWav(std::string* message) {
  std::unique_ptr<Wav> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running = std::move(wav_);
  }
  if (running) return StopWav(std::move(running), message);

  auto wav = std::make_unique<Wav>();
  wav->path = FreeName(".wav");
  std::string why;
  if (!wav->file.Open(wav->path, LevelSampler::kWavRateHz, &why)) {
    if (message) *message = why;
    return false;
  }
  Wav* w = wav.get();
  w->sampler.AddConsumer([w](const std::int16_t* s, std::size_t n) {
    // Only the samples from the start on.
    std::int64_t from = w->seen;
    w->seen += static_cast<std::int64_t>(n);
    if (w->seen <= w->first) return;
    std::size_t skip = static_cast<std::size_t>(std::max<std::int64_t>(0, w->first - from));
    w->file.Append(s + skip, n - skip);
  });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w->first = LevelSampler::SampleAt(now_);
    wav_ = std::move(wav);
  }
  if (message) *message = "recording " + w->path;
  return true;
}

bool LiveRecorder::StopWav(std::unique_ptr<Wav> wav, std::string* message) {
  std::string why;
  if (!wav->file.Finish(&why)) {
    if (message) *message = why;
    return false;
  }
  if (message) *message = "saved " + wav->path;
  return true;
}

bool LiveRecorder::ToggleVideo(std::string* message) {
  std::unique_ptr<VideoFile> running;
  std::string path;
  pc::Ns end = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running = std::move(video_);
    path = videoPath_;
    end = std::max(now_, videoEndsAt_);
  }
  if (running) return StopVideo(std::move(running), path, end, message);

  VideoSettings settings = videoSettings_;
  settings.path = FreeName(".mp4");
  auto video = std::make_unique<VideoFile>();
  std::string why;
  if (!video->Open(settings, &why)) {
    if (message) *message = why;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The picture on screen now is the first frame; after the program's end it is held to the
    // end of the tail.
    if (havePicture_ && videoEndsAt_ > now_)
      video->HoldPicture(now_, videoEndsAt_, picture_);
    else if (havePicture_)
      video->AddPicture(now_, picture_);
    video_ = std::move(video);
    videoPath_ = settings.path;
  }
  if (message) *message = "recording " + settings.path;
  return true;
}

bool LiveRecorder::StopVideo(std::unique_ptr<VideoFile> video, const std::string& path, pc::Ns end,
                             std::string* message) {
  std::string why;
  if (!video->Finish(end, &why)) {
    if (message) *message = why;
    return false;
  }
  if (message) *message = "saved " + path;
  return true;
}

void LiveRecorder::StopAll() {
  std::unique_ptr<Wav> wav;
  std::unique_ptr<VideoFile> video;
  std::string path;
  pc::Ns end = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wav = std::move(wav_);
    video = std::move(video_);
    path = videoPath_;
    end = std::max(now_, videoEndsAt_);
  }
  std::string ignored;
  if (wav) StopWav(std::move(wav), &ignored);
  if (video) StopVideo(std::move(video), path, end, &ignored);
}

bool LiveRecorder::RecordingWav() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wav_ != nullptr;
}

bool LiveRecorder::RecordingVideo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return video_ != nullptr;
}

std::string LiveRecorder::TakeError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(error_, std::string());
}

}  // namespace host

// The encoding side of VideoFile, with the FFmpeg libraries: built as a module of its own
// (velmora-video.so) that the program loads only when it writes a video, so that a run without one
// neither loads nor relocates those libraries (some 20 MB and 25 ms at every start).
#include "host/outputs/video_encoder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/outputs/video_sound.h"
#include "host/picture/sharp_scale.h"
#include "host/platform/system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace host {
namespace {

// The VGA's dot clock: every frame of a mode driven by it starts on a whole tick.
constexpr int kDotClockHz = 25175000;
// One 70.086 Hz frame (800 x 449 dots) in those ticks, and the rate as a fraction in lowest terms.
constexpr std::int64_t kFrameTicks = 800 * 449;
constexpr AVRational kVgaFrameRate{125875, 1796};  // 25175000 / 359200

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsMkv(const std::string& path) {
  std::string p = Lower(path);
  return p.size() > 4 && p.compare(p.size() - 4, 4, ".mkv") == 0;
}

int ProcessorsToUse() {
  return platform::ProcessorsAvailable();
}

}  // namespace

class FfmpegEncoder final : public VideoEncoder {
 public:
  ~FfmpegEncoder() override { Stop(false); }

  bool Open(const VideoSettings& settings, std::string* error) override;
  bool AddPicture(pc::Ns t, const pc::Picture& picture) override;
  bool Finish(pc::Ns end, std::string* error) override;
  void Abandon() override { Stop(false); }
  bool IsOpen() const override { return open_; }
  std::string Error() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  VideoStats Stats() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
  }

  void OnLevel(pc::Ns t, std::uint8_t level) override { sound_.OnLevel(t, level); }

 private:
  // One frame on its way: the picture as the show handed it over, then the converted frame.
  struct Slot {
    enum class State { kFree, kFilled, kReady } state = State::kFree;
    std::int64_t seq = -1;
    std::int64_t pts = 0;
    bool repeat = false;  // the same picture as the frame before
    bool last = false;    // no picture: the end of the file
    pc::Picture picture;
    std::vector<std::int16_t> audio;  // the sound since the slot before
    AVFrame* frame = nullptr;
  };

  bool OpenStreams(std::string* error);
  AVStream* AddStream(const AVCodec* codec, AVCodecContext** context, std::string* error);
  void Push(pc::Ns pts, const pc::Picture* picture, bool last);
  void ConvertLoop();
  void EncodeLoop();
  bool Convert(Slot& slot, SharpScaler& scaler, std::vector<std::uint32_t>& rgb);
  bool EncodeVideo(AVFrame* frame);
  bool EncodeAudio(bool flush);
  bool Drain(AVCodecContext* codec, AVStream* stream);
  void Fail(const std::string& message);
  void Stop(bool finishing);

  static int WritePacket(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  VideoSettings settings_;
  bool mkv_ = false;
  bool open_ = false;
  bool committed_ = false;
  OutputFile out_;
  std::uint64_t position_ = 0;  // where the muxer writes next

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* audioFrame_ = nullptr;
  AVFrame* lastFrame_ = nullptr;  // the encoder thread's reference to the frame sent last
  std::vector<std::int16_t> audioFifo_;
  std::int64_t audioPts_ = 0;

  // The show thread's side.
  VideoSoundTrack sound_{VideoFile::kAudioRateHz};
  bool havePicture_ = false;
  pc::Picture shown_;  // the picture on screen (for a fixed rate)
  pc::Picture sent_;   // the picture of the frame pushed last
  pc::Ns firstAt_ = 0;
  std::int64_t outFrames_ = 0;  // output frames pushed so far
  std::int64_t seq_ = 0;

  // The ring between the threads.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> ring_;
  std::int64_t convertNext_ = 0;  // the next slot a converter takes
  std::int64_t lastSeq_ = -1;     // the end's slot, once pushed
  bool aborting_ = false;
  std::string error_;
  VideoStats stats_;
  std::vector<std::thread> converters_;
  std::thread encoder_;
};

// --- Output through OutputFile -------------------------------------------------------------------

int FfmpegEncoder::WritePacket(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<FfmpegEncoder*>(opaque);
  auto n = static_cast<std::size_t>(size);
  std::uint64_t end = self->out_.Size();
  bool ok = true;
  if (self->position_ >= end) {
    ok = self->position_ == end && self->out_.Write(buf, n);
  } else {
    // A header written again in place; whatever passes the end is appended.
    std::size_t inside =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, end - self->position_));
    ok = self->out_.WriteAt(self->position_, buf, inside) &&
         (inside == n || self->out_.Write(buf + inside, n - inside));
  }
  if (!ok) return AVERROR(EIO);
  self->position_ += n;
  return size;
}

std::int64_t FfmpegEncoder::Seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<FfmpegEncoder*>(opaque);
  auto size = static_cast<std::int64_t>(self->out_.Size());
  std::int64_t to = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      to = offset;
      break;
    case SEEK_CUR:
      to = static_cast<std::int64_t>(self->position_) + offset;
      break;
    case SEEK_END:
      to = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (to < 0 || to > size) return AVERROR(EINVAL);
  self->position_ = static_cast<std::uint64_t>(to);
  return to;
}

// --- Opening -------------------------------------------------------------------------------------

AVStream* FfmpegEncoder::AddStream(const AVCodec* codec, AVCodecContext** context,
                                   std::string* error) {
  AVStream* stream = codec ? avformat_new_stream(format_, nullptr) : nullptr;
  *context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!stream || !*context) {
    if (error) *error = "cannot write " + settings_.path + ": this FFmpeg has no encoder for it";
    return nullptr;
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER)
    (*context)->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return stream;
}

bool FfmpegEncoder::OpenStreams(std::string* error) {
  const int threads = settings_.threads > 0 ? settings_.threads : ProcessorsToUse();
  // Video.
  videoStream_ = AddStream(avcodec_find_encoder_by_name(mkv_ ? "ffv1" : "libx264"), &video_, error);
  if (!videoStream_) return false;
  video_->width = settings_.width;
  video_->height = settings_.height;
  video_->sample_aspect_ratio = AVRational{1, 1};
  video_->thread_count = threads;
  if (settings_.fps > 0) {
    video_->time_base = AVRational{1, settings_.fps};
    video_->framerate = AVRational{settings_.fps, 1};
  } else {
    video_->time_base = AVRational{1, kDotClockHz};
    video_->framerate = kVgaFrameRate;
  }
  if (mkv_) {
    video_->pix_fmt = AV_PIX_FMT_BGR0;  // 0x00RRGGBB as it lies in memory
    video_->gop_size = 1;
    av_opt_set(video_->priv_data, "level", "3", 0);  // slices, so that the threads share a frame
    av_opt_set(video_->priv_data, "slicecrc", "1", 0);
    video_->thread_type = FF_THREAD_SLICE;
  } else {
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    const char* preset = settings_.speed == VideoSpeed::kFast       ? "ultrafast"
                         : settings_.speed == VideoSpeed::kBalanced ? "superfast"
                                                                    : "veryfast";
    av_opt_set(video_->priv_data, "preset", preset, 0);
    av_opt_set(video_->priv_data, "crf", "18", 0);
  }
  int rc = avcodec_open2(video_, video_->codec, nullptr);
  if (rc < 0) {
    if (error) *error = "cannot write " + settings_.path + ": video encoder: " + AvError(rc);
    return false;
  }
  avcodec_parameters_from_context(videoStream_->codecpar, video_);
  videoStream_->time_base = video_->time_base;
  videoStream_->avg_frame_rate = video_->framerate;
  videoStream_->r_frame_rate = video_->framerate;

  // Sound.
  audioStream_ =
      AddStream(avcodec_find_encoder(mkv_ ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC), &audio_, error);
  if (!audioStream_) return false;
  audio_->sample_rate = VideoFile::kAudioRateHz;
  av_channel_layout_default(&audio_->ch_layout, 1);
  audio_->sample_fmt = mkv_ ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  audio_->time_base = AVRational{1, VideoFile::kAudioRateHz};
  if (!mkv_) audio_->bit_rate = 128000;
  rc = avcodec_open2(audio_, audio_->codec, nullptr);
  if (rc < 0) {
    if (error) *error = "cannot write " + settings_.path + ": sound encoder: " + AvError(rc);
    return false;
  }
  avcodec_parameters_from_context(audioStream_->codecpar, audio_);
  audioStream_->time_base = audio_->time_base;
  return true;
}

bool FfmpegEncoder::Open(const VideoSettings& settings, std::string* error) {
  settings_ = settings;
  if (!VideoContainerOk(settings.path, error)) {
    if (error) *error = "cannot write " + settings.path + ": " + *error;
    return false;
  }
  mkv_ = IsMkv(settings.path);
  // The libraries' own chatter (encoder statistics) stays off the terminal; failures come back
  // as codes and are reported in one line.
  av_log_set_level(AV_LOG_QUIET);
  if (!out_.Open(settings.path, error)) return false;
  auto Failed = [&](const std::string& what, int rc) {
    if (error) *error = "cannot write " + settings_.path + ": " + what + ": " + AvError(rc);
    Stop(false);
    return false;
  };
  int rc = avformat_alloc_output_context2(&format_, nullptr, mkv_ ? "matroska" : "mp4", nullptr);
  if (rc < 0) return Failed("container", rc);
  constexpr int kIoBuffer = 1 << 20;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  format_->pb = avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, &WritePacket, &Seek);
  if (!format_->pb) return Failed("output", AVERROR(ENOMEM));
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (!OpenStreams(error)) {
    Stop(false);
    return false;
  }
  av_dict_set(&format_->metadata, "title", "Velmora", 0);
  rc = avformat_write_header(format_, nullptr);
  if (rc < 0) return Failed("header", rc);
  packet_ = av_packet_alloc();
  audioFrame_ = av_frame_alloc();
  lastFrame_ = av_frame_alloc();

  // A few frames in flight per thread: enough to keep every thread busy, small enough to bound
  // the memory.
  int threads = settings_.threads > 0 ? settings_.threads : ProcessorsToUse();
  int converters = std::clamp(threads / 4, 1, 4);
  ring_.resize(static_cast<std::size_t>(2 * converters + 4));
  for (auto& slot : ring_) {
    slot.frame = av_frame_alloc();
    if (!slot.frame) return Failed("frames", AVERROR(ENOMEM));
  }
  open_ = true;
  for (int i = 0; i < converters; ++i) converters_.emplace_back([this] { ConvertLoop(); });
  encoder_ = std::thread([this] { EncodeLoop(); });
  return true;
}

// --- The show thread -----------------------------------------------------------------------------

void FfmpegEncoder::Push(pc::Ns pts, const pc::Picture* picture, bool last) {
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = ring_[static_cast<std::size_t>(seq_ % static_cast<std::int64_t>(ring_.size()))];
  changed_.wait(lock, [&] { return slot.state == Slot::State::kFree || aborting_; });
  if (aborting_) return;
  slot.seq = seq_++;
  slot.pts = pts;
  slot.last = last;
  slot.repeat = false;
  if (picture) {
    // A picture like the one before gives the same frame: it is not scaled and converted again.
    slot.repeat = outFrames_ > 0 && picture->width == sent_.width &&
                  picture->height == sent_.height && picture->rgb == sent_.rgb &&
                  picture->pixelAspect == sent_.pixelAspect;
    if (!slot.repeat) slot.picture = *picture, sent_ = *picture;
    ++outFrames_;
  }
  sound_.TakePending(slot.audio);
  if (last) lastSeq_ = slot.seq;
  slot.state = Slot::State::kFilled;
  changed_.notify_all();
}

bool FfmpegEncoder::AddPicture(pc::Ns t, const pc::Picture& picture) {
  if (!open_) return false;
  if (!havePicture_) {
    firstAt_ = t;
    sound_.Start(t);
  }
  sound_.RunTo(t);
  if (settings_.fps > 0) {
    // Output frame k shows at firstAt + k / fps: each one before t shows the picture so far.
    if (havePicture_) {
      while (outFrames_ * pc::kNsPerSecond < (t - firstAt_) * settings_.fps) {
        Push(outFrames_, &shown_, false);
        if (!Error().empty()) return false;
      }
    }
    shown_ = picture;
  } else {
    // One frame per retrace, in dot clock ticks from the first (1007 / 40000 of a tick per ns).
    std::int64_t pts = ((t - firstAt_) * 1007 + 20000) / 40000;
    Push(pts, &picture, false);
  }
  havePicture_ = true;
  return Error().empty();
}

bool FfmpegEncoder::Finish(pc::Ns end, std::string* error) {
  if (!open_) {
    if (error) *error = "cannot write " + settings_.path + ": not open";
    return false;
  }
  // Every video has its sound track.
  end = sound_.End(end);
  sound_.RunTo(end);
  if (settings_.fps > 0 && havePicture_)
    while (outFrames_ * pc::kNsPerSecond < (end - firstAt_) * settings_.fps)
      Push(outFrames_, &shown_, false);
  Push(0, nullptr, true);
  Stop(true);
  std::string why = Error();
  if (why.empty() && !out_.Commit(&why) && why.empty()) why = "cannot write " + settings_.path;
  committed_ = why.empty();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stats_.firstFrameAt = firstAt_;
    stats_.firstSample = sound_.FirstSample();
    stats_.endAt = end;
  }
  if (!why.empty()) {
    out_.Abandon();
    if (error) *error = why;
    return false;
  }
  return true;
}

// --- Workers ------------------------------------------------------------------------------------

bool FfmpegEncoder::Convert(Slot& slot, SharpScaler& scaler, std::vector<std::uint32_t>& rgb) {
  AVFrame* f = slot.frame;
  // The encoder may still hold the buffers of this slot's last frame: then take new ones.
  if (!f->buf[0] || !av_frame_is_writable(f)) {
    av_frame_unref(f);
    f->format = video_->pix_fmt;
    f->width = settings_.width;
    f->height = settings_.height;
    if (av_frame_get_buffer(f, 0) < 0) return false;
  }
  if (mkv_) {
    scaler.Scale(slot.picture, reinterpret_cast<std::uint32_t*>(f->data[0]), settings_.width,
                 settings_.height, f->linesize[0] / 4);
    return true;
  }
  scaler.Scale(slot.picture, rgb.data(), settings_.width, settings_.height, settings_.width);
  RgbToYuv420(rgb.data(), settings_.width, settings_.height, f->data[0], f->linesize[0], f->data[1],
              f->data[2], f->linesize[1]);
  return true;
}

void FfmpegEncoder::ConvertLoop() {
  SharpScaler scaler;
  std::vector<std::uint32_t> rgb;
  if (!mkv_) rgb.resize(static_cast<std::size_t>(settings_.width) * settings_.height);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (aborting_ || (lastSeq_ >= 0 && convertNext_ > lastSeq_)) break;
    std::int64_t seq = convertNext_;
    Slot& slot = ring_[static_cast<std::size_t>(seq % static_cast<std::int64_t>(ring_.size()))];
    if (slot.seq != seq || slot.state != Slot::State::kFilled) {
      changed_.wait(lock);
      continue;
    }
    ++convertNext_;
    bool work = !slot.last && !slot.repeat;
    lock.unlock();
    bool ok = !work || Convert(slot, scaler, rgb);
    lock.lock();
    if (!ok && error_.empty()) error_ = "cannot write " + settings_.path + ": out of memory";
    slot.state = Slot::State::kReady;
    changed_.notify_all();
  }
}

bool FfmpegEncoder::Drain(AVCodecContext* codec, AVStream* stream) {
  for (;;) {
    int rc = avcodec_receive_packet(codec, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      Fail("cannot write " + settings_.path + ": encoder: " + AvError(rc));
      return false;
    }
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    rc = av_interleaved_write_frame(format_, packet_);
    if (rc < 0) {
      Fail(out_.Failed() ? out_.error() : "cannot write " + settings_.path + ": " + AvError(rc));
      return false;
    }
  }
}

bool FfmpegEncoder::EncodeVideo(AVFrame* frame) {
  int rc = avcodec_send_frame(video_, frame);
  if (rc < 0) {
    Fail("cannot write " + settings_.path + ": video encoder: " + AvError(rc));
    return false;
  }
  return Drain(video_, videoStream_);
}

bool FfmpegEncoder::EncodeAudio(bool flush) {
  const std::size_t frameSize =
      audio_->frame_size > 0 ? static_cast<std::size_t>(audio_->frame_size) : 4096;
  std::size_t used = 0;
  while (audioFifo_.size() - used >= frameSize || (flush && used < audioFifo_.size())) {
    std::size_t n = std::min(frameSize, audioFifo_.size() - used);
    av_frame_unref(audioFrame_);
    audioFrame_->nb_samples = static_cast<int>(n);
    audioFrame_->format = audio_->sample_fmt;
    audioFrame_->sample_rate = VideoFile::kAudioRateHz;
    av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout);
    if (av_frame_get_buffer(audioFrame_, 0) < 0) {
      Fail("cannot write " + settings_.path + ": out of memory");
      return false;
    }
    const std::int16_t* s = audioFifo_.data() + used;
    if (mkv_) {
      std::memcpy(audioFrame_->data[0], s, n * sizeof(std::int16_t));
    } else {
      auto* f = reinterpret_cast<float*>(audioFrame_->data[0]);
      for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<float>(s[i]) / 32768.0f;
    }
    audioFrame_->pts = audioPts_;
    audioPts_ += static_cast<std::int64_t>(n);
    used += n;
    int rc = avcodec_send_frame(audio_, audioFrame_);
    if (rc < 0) {
      Fail("cannot write " + settings_.path + ": sound encoder: " + AvError(rc));
      return false;
    }
    if (!Drain(audio_, audioStream_)) return false;
  }
  audioFifo_.erase(audioFifo_.begin(), audioFifo_.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

void FfmpegEncoder::EncodeLoop() {
  std::int64_t next = 0;
  bool ok = true;
  AVFrame* send = av_frame_alloc();
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = ring_[static_cast<std::size_t>(next % static_cast<std::int64_t>(ring_.size()))];
    changed_.wait(
        lock, [&] { return aborting_ || (slot.seq == next && slot.state == Slot::State::kReady); });
    if (aborting_) break;
    ok = ok && error_.empty();
    lock.unlock();
    bool last = slot.last;
    if (ok) {
      audioFifo_.insert(audioFifo_.end(), slot.audio.begin(), slot.audio.end());
      if (!last) {
        if (!slot.repeat) {
          av_frame_unref(lastFrame_);
          av_frame_ref(lastFrame_, slot.frame);
        }
        av_frame_unref(send);
        av_frame_ref(send, lastFrame_);
        send->pts = slot.pts;
        ok = EncodeVideo(send);
      }
      ok = ok && EncodeAudio(last);
      if (ok && last) {
        ok = EncodeVideo(nullptr) && avcodec_send_frame(audio_, nullptr) >= 0 &&
             Drain(audio_, audioStream_);
        int rc = ok ? av_write_trailer(format_) : 0;
        if (rc < 0) Fail("cannot write " + settings_.path + ": " + AvError(rc));
        if (rc >= 0 && ok) avio_flush(format_->pb);
        if (ok && format_->pb->error < 0) Fail("cannot write " + settings_.path);
      }
    }
    lock.lock();
    if (ok && !last) {
      ++stats_.frames;
      stats_.repeated += slot.repeat;
    }
    stats_.samples = audioPts_;
    slot.state = Slot::State::kFree;
    slot.audio.clear();
    changed_.notify_all();
    ++next;
    if (last) break;
  }
  av_frame_free(&send);
}

void FfmpegEncoder::Fail(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = message;
}

void FfmpegEncoder::Stop(bool finishing) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finishing) aborting_ = true;
    changed_.notify_all();
  }
  for (auto& t : converters_) t.join();
  converters_.clear();
  if (encoder_.joinable()) encoder_.join();
  for (auto& slot : ring_) av_frame_free(&slot.frame);
  ring_.clear();
  av_frame_free(&lastFrame_);
  av_frame_free(&audioFrame_);
  av_packet_free(&packet_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  if (format_) {
    if (format_->pb) {
      av_freep(&format_->pb->buffer);
      avio_context_free(&format_->pb);
    }
    avformat_free_context(format_);
    format_ = nullptr;
  }
  if (!finishing && !committed_) out_.Abandon();
  open_ = false;
}

}  // namespace host

// The module's one entry point, looked up by name when it is loaded.
extern "C" __attribute__((visibility("default"))) host::VideoEncoder* VelmoraNewVideoEncoder() {
  return new host::FfmpegEncoder();
}

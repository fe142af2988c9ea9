#include "host/sdl/sound_out.h"

#include <algorithm>
#include <chrono>

#include "host/sdl/quiet_stderr.h"

namespace host {

bool SoundOut::Open(std::string* why) {
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.channels = 2;
  SDL_AudioSpec preferred{};
  // The device's own rate and channels, so that SDL converts nothing behind our back.
  if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0) {
    want.freq = preferred.freq;
    if (preferred.channels > 0) want.channels = preferred.channels;
  }
  want.format = AUDIO_S16SYS;
  // A short device buffer, about 5 ms, keeps a key's sound close to the key.
  want.samples = 1;
  while (want.samples * 200 < want.freq) want.samples = static_cast<Uint16>(want.samples * 2);
  want.callback = nullptr;  // fed with SDL_QueueAudio
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                    SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    if (why) *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  stream_ =
      SDL_NewAudioStream(AUDIO_S16SYS, 1, have_.freq, have_.format, have_.channels, have_.freq);
  if (!stream_) {
    if (why) *why = SDL_GetError();
    Close();
    return false;
  }
  frameBytes_ = static_cast<std::uint32_t>(SDL_AUDIO_BITSIZE(have_.format) / 8 * have_.channels);
  // The device takes a buffer at a time, and the machine hands over sound every 2 ms: keep on
  // average half a buffer and 4 ms queued, so the queue never runs dry.
  std::uint32_t bufferBytes = have_.samples * frameBytes_;
  msBytes_ = static_cast<std::uint32_t>(have_.freq / 1000) * frameBytes_;
  targetBytes_ = bufferBytes / 2 + 4 * msBytes_;
  maxBytes_ = 50 * msBytes_;
  started_ = false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SoundOut::Close() {
  if (stream_) SDL_FreeAudioStream(stream_);
  stream_ = nullptr;
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  device_ = 0;
}

double SoundOut::QueuedMs() const {
  if (!device_) return 0;
  return 1000.0 * SDL_GetQueuedAudioSize(device_) / frameBytes_ / have_.freq;
}

double SoundOut::TargetMs() const {
  return frameBytes_ ? 1000.0 * targetBytes_ / frameBytes_ / have_.freq : 0;
}

void SoundOut::Push(const std::int16_t* samples, std::size_t n) {
  if (!device_ || n == 0) return;
  SDL_AudioStreamPut(stream_, samples, static_cast<int>(n * sizeof(std::int16_t)));
  int available = SDL_AudioStreamAvailable(stream_);
  available -= available % static_cast<int>(frameBytes_);
  if (available <= 0) return;
  converted_.resize(static_cast<std::size_t>(available));
  int got = SDL_AudioStreamGet(stream_, converted_.data(), available);
  if (got <= 0) return;
  auto bytes = static_cast<std::uint32_t>(got);
  double queued = SDL_GetQueuedAudioSize(device_);
  if (queued > targetBytes_ + have_.samples * frameBytes_ + 10 * msBytes_) {
    // Far more queued than the target (a device that started late, or stopped for a while):
    // start again from the target rather than stay behind.
    SDL_ClearQueuedAudio(device_);
    queued = 0;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool stalled = started_ && now - lastPush_ > std::chrono::milliseconds(8);
  lastPush_ = now;
  if (queued < frameBytes_ * 16) {
    // The device ran dry (at the start, or after the host stalled): lead in with silence again.
    // A host that stalls keeps a little more ahead from then on, up to 50 ms.
    if (stalled && targetBytes_ < maxBytes_)
      targetBytes_ = std::min(maxBytes_, targetBytes_ + 5 * msBytes_);
    started_ = true;
    std::uint32_t lead = targetBytes_ + have_.samples * frameBytes_ / 2;
    std::vector<std::uint8_t> silence(lead - std::min(lead, bytes), have_.silence);
    silence.resize(silence.size() - silence.size() % frameBytes_);
    SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size()));
    level_ = targetBytes_;
  } else {
    // The device's clock and the wall clock drift apart a little: the queue's mean level (it
    // drops by a device buffer at a time) is held at its target by one frame more or less.
    level_ += (queued - level_) / 32;
    if (level_ < targetBytes_ - msBytes_) {
      std::vector<std::uint8_t> last(converted_.begin() + (bytes - frameBytes_),
                                     converted_.begin() + bytes);
      converted_.insert(converted_.begin() + bytes, last.begin(), last.end());
      bytes += frameBytes_;
    } else if (level_ > targetBytes_ + msBytes_ && bytes > frameBytes_) {
      bytes -= frameBytes_;
    }
  }
  if (bytes > 0) SDL_QueueAudio(device_, converted_.data(), bytes);
}

}  // namespace host

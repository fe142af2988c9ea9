#include "host/sdl/sound_out.h"

#include <algorithm>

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
  // The device's own rate and channels, so that the only resampling is ours, done by SDL.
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
  stream_ = SDL_NewAudioStream(AUDIO_S16SYS, 1, 44100, have_.format, have_.channels, have_.freq);
  if (!stream_) {
    if (why) *why = SDL_GetError();
    Close();
    return false;
  }
  frameBytes_ = static_cast<std::uint32_t>(SDL_AUDIO_BITSIZE(have_.format) / 8 * have_.channels);
  // Keep one device buffer and 4 ms more queued: the machine hands over sound every 2 ms, and the
  // device takes a whole buffer at a time.
  std::uint32_t bufferBytes = have_.samples * frameBytes_;
  std::uint32_t msBytes = static_cast<std::uint32_t>(have_.freq / 1000) * frameBytes_;
  targetBytes_ = bufferBytes + 4 * msBytes;
  highBytes_ = targetBytes_ + bufferBytes + 12 * msBytes;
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
  std::uint32_t queued = SDL_GetQueuedAudioSize(device_);
  auto bytes = static_cast<std::uint32_t>(got);
  if (queued < frameBytes_ * 16) {
    // The device ran dry (at the start, or after the host stalled): lead in with silence again.
    std::vector<std::uint8_t> silence(targetBytes_ - std::min(targetBytes_, bytes), have_.silence);
    silence.resize(silence.size() - silence.size() % frameBytes_);
    SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size()));
  } else if (queued + bytes > highBytes_) {
    // The device runs slower than the wall clock: let the queue shrink back to its target.
    std::uint32_t drop = std::min(bytes, queued + bytes - targetBytes_);
    drop -= drop % frameBytes_;
    bytes -= drop;
  }
  if (bytes > 0) SDL_QueueAudio(device_, converted_.data(), bytes);
}

}  // namespace host

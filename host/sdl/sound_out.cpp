#include "host/sdl/sound_out.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "host/sdl/quiet_stderr.h"

namespace host {

namespace {
// What the sound server keeps queued beyond one device buffer, in milliseconds.
constexpr int kServerCushionMs = 3;
}  // namespace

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
  // Through PulseAudio (or PipeWire's stand-in for it) SDL asks the server to keep only one
  // device buffer: it then refills only once the server has run empty, and any delay of the
  // refill is heard as a run of silence. A few milliseconds more at the server cover such
  // delays. The listener's own PULSE_LATENCY_MSEC stands.
  const int bufferMs = (want.samples * 1000 + want.freq - 1) / want.freq;
  SDL_setenv("PULSE_LATENCY_MSEC", std::to_string(bufferMs + kServerCushionMs).c_str(), 0);
  want.callback = &SoundOut::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                    SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    if (why) *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  mono_.resize(std::max<std::size_t>(have_.samples, 1024));
  // The callback takes a device buffer at a time and the show's thread refills every 2 ms of show
  // time: a buffer and 3 ms more keep the device fed with the shortest queue.
  const auto ms = static_cast<std::size_t>(have_.freq) / 1000;
  queue_.Reset(have_.samples + 3 * ms, have_.samples + 50 * ms, 2 * ms, have_.freq);
  bufferNs_ = static_cast<std::int64_t>(have_.samples) * 1000000000 / have_.freq;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SoundOut::Close() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  device_ = 0;
}

bool SoundOut::WaitForRoom(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ring_.Fill() > queue_.Now()) {
    std::uint64_t seen = takes_;
    if (!taken_.wait_until(lock, deadline, [&] { return takes_ != seen; })) return false;
  }
  return true;
}

bool SoundOut::Flowing() {
  return calls_.Steady(3 * bufferNs_);
}

void SDLCALL SoundOut::Callback(void* self, Uint8* out, int len) {
  static_cast<SoundOut*>(self)->Fill(out, len);
}

void SoundOut::Fill(Uint8* out, int len) {
  calls_.Note(3 * bufferNs_);
  const int channels = have_.channels;
  auto frames = static_cast<std::size_t>(len) / (sizeof(std::int16_t) * channels);
  auto* dst = reinterpret_cast<std::int16_t*>(out);
  const int gain = GainQ15();
  const bool live = live_.load();
  bool ranDry = false;
  // Far more queued than the target: the device started late or stopped for a while, and the
  // show went on by the wall clock. What is heard starts again from the target's distance, so the
  // sound stays as close to the keys and the picture as ever.
  std::size_t queued = ring_.Fill(), limit = queue_.Now() + 2u * have_.samples;
  if (queued > limit) ring_.Skip(queued - queue_.Now());
  while (frames > 0) {
    std::size_t n = std::min(frames, mono_.size());
    std::size_t got = ring_.Read(mono_.data(), n);
    if (got > 0) last_ = mono_[got - 1];
    if (got < n) {
      ranDry = live;
      std::fill(mono_.begin() + static_cast<std::ptrdiff_t>(got),
                mono_.begin() + static_cast<std::ptrdiff_t>(n), last_);
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::int16_t s = Gained(mono_[i], gain);
      for (int c = 0; c < channels; ++c) *dst++ = s;
    }
    frames -= n;
  }
  queue_.Played(static_cast<std::size_t>(len) / (sizeof(std::int16_t) * channels), ranDry, live);
  {
    std::lock_guard lock(mutex_);
    ++takes_;
  }
  taken_.notify_one();
}

}  // namespace host

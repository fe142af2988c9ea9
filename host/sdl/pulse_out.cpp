#include "host/sdl/pulse_out.h"

#include <SDL.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr int kShortestMs = 12, kLongestMs = 50, kStepMs = 2;
constexpr int kConnectTimeoutMs = 2000;

// The server's buffer for a queue of `frames` mono 16-bit frames: it keeps them queued and asks for
// more each time half of the shortest queue has played. A longer queue (after the stream ran dry)
// keeps the requests that often: the show runs a request's worth at a time, and in more than a
// frame's time (14 ms) it would make two pictures at once, the window showing only the second.
pa_buffer_attr BufferFor(std::size_t frames, int rateHz) {
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(frames * sizeof(std::int16_t));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = std::min(attr.tlength / 2, static_cast<std::uint32_t>(rateHz / 1000 * kShortestMs /
                                                                      2 * sizeof(std::int16_t)));
  attr.fragsize = static_cast<std::uint32_t>(-1);
  return attr;
}

}  // namespace

bool PulseOut::Open(std::string* why) {
  auto Fail = [&](const std::string& reason) {
    if (why) *why = reason;
    Close();
    return false;
  };
  if (const char* driver = SDL_getenv("SDL_AUDIODRIVER"); driver && *driver &&
                                                          std::strcmp(driver, "pulseaudio") != 0 &&
                                                          std::strcmp(driver, "pulse") != 0)
    return Fail(std::string("SDL_AUDIODRIVER is ") + driver);
  loop_ = pa_mainloop_new();
  if (!loop_) return Fail("no main loop for the sound server");
  context_ = pa_context_new(pa_mainloop_get_api(loop_), "Velmora");
  if (!context_) return Fail("no sound server context");
  // A server that is not running is not started for us: SDL's device comes next.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return Fail(pa_strerror(pa_context_errno(context_)));
  const std::int64_t deadline = SteadyNs() + kConnectTimeoutMs * std::int64_t{1000000};
  hung_ = false;
  auto WaitFor = [&](auto ready) {
    while (!ready()) {
      if (SteadyNs() > deadline) {
        hung_ = true;
        return false;
      }
      if (!Iterate(100000)) return false;
    }
    return true;
  };
  auto ContextState = [&] { return pa_context_get_state(context_); };
  if (!WaitFor([&] {
        return ContextState() == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(ContextState());
      }) ||
      ContextState() != PA_CONTEXT_READY)
    return Fail("the sound server did not answer");

  // The default sink's own rate, so that the server resamples nothing.
  struct Query {
    std::string sink;
    int rate = 0;
    bool done = false;
  } query;
  pa_operation* op = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* q) {
        auto* found = static_cast<Query*>(q);
        if (info && info->default_sink_name) found->sink = info->default_sink_name;
        if (info) found->rate = static_cast<int>(info->sample_spec.rate);
        found->done = true;
      },
      &query);
  if (op) pa_operation_unref(op);
  if (!WaitFor([&] { return query.done; })) return Fail("the sound server did not answer");
  if (!query.sink.empty()) {
    query.done = false;
    op = pa_context_get_sink_info_by_name(
        context_, query.sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int last, void* q) {
          auto* found = static_cast<Query*>(q);
          if (info) found->rate = static_cast<int>(info->sample_spec.rate);
          if (last) found->done = true;
        },
        &query);
    if (op) pa_operation_unref(op);
    if (!WaitFor([&] { return query.done; })) return Fail("the sound server did not answer");
  }
  if (query.rate >= 8000 && query.rate <= 192000) rate_ = query.rate;

  const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate_), 1};
  stream_ = pa_stream_new(context_, "Velmora", &format, nullptr);
  if (!stream_) return Fail(pa_strerror(pa_context_errno(context_)));
  pa_stream_set_write_callback(stream_, &PulseOut::OnRequest, this);
  pa_stream_set_underflow_callback(stream_, &PulseOut::OnUnderflow, this);
  const auto ms = static_cast<std::size_t>(rate_) / 1000;
  queue_.Reset(kShortestMs * ms, kLongestMs * ms, kStepMs * ms, rate_);
  const pa_buffer_attr attr = BufferFor(queue_.Now(), rate_);
  // Early requests: the server asks as soon as half the queue has room, and runs its sink at a
  // latency of its own. Asked to adjust its latency to ours instead, it would run the sink every
  // millisecond and wake this thread as often.
  if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_EARLY_REQUESTS, nullptr,
                                 nullptr) < 0)
    return Fail(pa_strerror(pa_context_errno(context_)));
  auto StreamState = [&] { return pa_stream_get_state(stream_); };
  if (!WaitFor(
          [&] { return StreamState() == PA_STREAM_READY || !PA_STREAM_IS_GOOD(StreamState()); }) ||
      StreamState() != PA_STREAM_READY)
    return Fail("the sound server refused the stream");
  staging_.resize(static_cast<std::size_t>(kLongestMs * 2) * ms);
  return true;
}

void PulseOut::Close() {
  if (stream_) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  if (loop_) {
    pa_mainloop_free(loop_);
    loop_ = nullptr;
  }
}

void PulseOut::OnRequest(pa_stream*, std::size_t, void* self) {
  auto* out = static_cast<PulseOut*>(self);
  out->requests_.Note(out->SteadyGapNs());
}

void PulseOut::OnUnderflow(pa_stream*, void* self) {
  static_cast<PulseOut*>(self)->ranDry_ = true;
}

std::int64_t PulseOut::SteadyGapNs() const {
  // Requests come at most a queue apart: a longer pause starts the count again.
  return 3 * static_cast<std::int64_t>(queue_.Now()) * 1000000000 / (2 * rate_);
}

bool PulseOut::Broken() const {
  return !stream_ || pa_context_get_state(context_) != PA_CONTEXT_READY ||
         pa_stream_get_state(stream_) != PA_STREAM_READY;
}

bool PulseOut::Iterate(int timeoutUs) {
  if (pa_mainloop_prepare(loop_, timeoutUs) < 0 || pa_mainloop_poll(loop_) < 0 ||
      pa_mainloop_dispatch(loop_) < 0)
    return false;
  return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

void PulseOut::ApplyLength() {
  const pa_buffer_attr attr = BufferFor(queue_.Now(), rate_);
  if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr))
    pa_operation_unref(op);
}

void PulseOut::Push() {
  if (Broken()) return;
  if (ranDry_) {
    ranDry_ = false;
    if (queue_.Played(0, live_, live_)) ApplyLength();
  }
  // Far more queued than the server holds: the server stopped for a while and the show went on
  // by the wall clock. What is heard starts again from here, as close to the picture as ever.
  const std::size_t length = queue_.Now();
  if (ring_.Fill() > 2 * length) ring_.Skip(ring_.Fill() - length);
  const std::size_t room = pa_stream_writable_size(stream_);
  if (room == static_cast<std::size_t>(-1)) return;
  std::size_t n = std::min({room / sizeof(std::int16_t), ring_.Fill(), staging_.size()});
  if (n == 0) return;
  n = ring_.Read(staging_.data(), n);
  const int gain = GainQ15();
  if (gain != 32768)
    for (std::size_t i = 0; i < n; ++i) staging_[i] = Gained(staging_[i], gain);
  pa_stream_write(stream_, staging_.data(), n * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE);
  if (queue_.Played(n, false, live_)) ApplyLength();
}

bool PulseOut::WaitForRoom(std::chrono::milliseconds timeout) {
  const std::int64_t deadline =
      SteadyNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  for (;;) {
    Push();
    if (ring_.Fill() == 0) return true;
    const std::int64_t left = deadline - SteadyNs();
    if (left <= 0 || Broken()) return false;
    if (!Iterate(static_cast<int>(std::min<std::int64_t>(left / 1000, 1000000)))) return false;
  }
}

bool PulseOut::Flowing() {
  if (Broken()) return false;
  Iterate(0);
  Push();
  return requests_.Steady(SteadyGapNs());
}

ServerSound OpenServerSound(std::string* why) {
  auto server = std::make_unique<PulseOut>();
  if (!server->Open(why)) return {nullptr, server->ServerHung()};
  return {std::move(server), false};
}

}  // namespace host

// The show's sound as a stream of the sound server's own (PulseAudio, or PipeWire's stand-in for
// it), fed straight from the show's thread: the thread runs the show until the server's request is
// met, hands the samples over and waits for the next request. No audio thread of ours sits in
// between, so the show's thread wakes once per request, and a key's sound is queued behind only
// what the server holds.
//
// The server is asked to hold 12 ms and to ask for more each time 6 ms have played: about 170
// wake-ups a second, where SDL's device thread and the show's thread woke about 620 times between
// them. If the stream
// runs dry while the show plays, the server is asked to hold 2 ms more (up to 50 ms); after ten
// calm seconds it comes back down a millisecond at a time. Everything here runs on one thread at a
// time: opened and closed by the window's thread, fed by the show's thread between.
#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/host_sound.h"
#include "host/sdl/sound_ring.h"

namespace host {

class PulseOut : public HostSound {
 public:
  PulseOut() = default;
  ~PulseOut() override { Close(); }
  PulseOut(const PulseOut&) = delete;
  PulseOut& operator=(const PulseOut&) = delete;

  // Connects to the sound server, unless SDL_AUDIODRIVER names another driver; false with a
  // reason when there is no server.
  bool Open(std::string* why);
  // The last Open found a server that took the connection and then did not answer in time (a
  // stopped or hung server): anything else that talks to it (SDL's device) would wait for ever.
  bool ServerHung() const { return hung_; }
  void Close() override;
  const char* Kind() const override { return "server"; }

  // SoundSink, for the show's thread.
  int RateHz() const override { return rate_; }
  void Write(const std::int16_t* samples, std::size_t n) override { ring_.Write(samples, n); }
  std::size_t Queued() const override { return ring_.Fill(); }
  // Everything written goes to the server as soon as it asks for it.
  std::size_t Target() const override { return 0; }
  bool WaitForRoom(std::chrono::milliseconds timeout) override;
  void SetLive(bool live) override { live_ = live; }
  bool Flowing() override;

 private:
  static void OnRequest(pa_stream* stream, std::size_t bytes, void* self);
  static void OnUnderflow(pa_stream* stream, void* self);
  // Runs the connection's loop once, waiting up to timeoutUs for the server; false when the
  // connection is lost.
  bool Iterate(int timeoutUs);
  // Hands the server what it asked for, from the ring, at the volume.
  void Push();
  // Asks the server to hold the queue's length now.
  void ApplyLength();
  bool Broken() const;
  // The longest pause between requests that still counts as steady.
  std::int64_t SteadyGapNs() const;

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  int rate_ = 48000;
  SoundRing ring_;
  std::vector<std::int16_t> staging_;
  bool live_ = false, ranDry_ = false, hung_ = false;
  SteadyCalls requests_;  // the server's
};

}  // namespace host

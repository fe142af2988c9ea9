// The trace of a run: one JSON object a line, each with the show time "t" (seconds since
// power-on), the "frame" (vertical retraces since power-on) and the event "ev".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/clock.h"

namespace pc {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Line(std::string_view json) = 0;
};

class Trace;

// Builds one line: trace.Event("mode").Num("mode", 19).Done();
class TraceEvent {
 public:
  TraceEvent(Trace* trace, Ns t, std::int64_t frame, std::string_view ev);
  TraceEvent& Num(std::string_view key, std::int64_t value);
  TraceEvent& Str(std::string_view key, std::string_view value);
  void Done();

 private:
  Trace* trace_;
  std::string line_;
};

class Trace {
 public:
  bool On() const { return sink_ != nullptr; }
  void SetSink(TraceSink* sink) { sink_ = sink; }
  TraceSink* Sink() const { return sink_; }
  void SetClock(const Ns* now, const std::int64_t* frame) { now_ = now, frame_ = frame; }
  // Only call when On().
  TraceEvent Event(std::string_view ev) { return TraceEvent(this, *now_, *frame_, ev); }
  void Emit(std::string_view line) {
    if (sink_) sink_->Line(line);
  }

  static void AppendJsonString(std::string& out, std::string_view s);

 private:
  TraceSink* sink_ = nullptr;
  const Ns* now_ = nullptr;
  const std::int64_t* frame_ = nullptr;
};

}  // namespace pc

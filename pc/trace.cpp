/*
 * Builds each trace event as one line of JSON text and passes it to the sink when Done closes the
 * object. Num and Str add their pairs in call order, each with its own leading comma, which works
 * because the head already holds three members.
 */
#include "pc/trace.h"

#include <cstdio>

namespace pc {

TraceEvent::TraceEvent(Trace* trace, Ns t, std::int64_t frame, std::string_view ev)
    : trace_(trace) {
  // Large enough for the fixed text and both numbers at full width. The nine-digit padding
  // matters: 1000000007 ns must give 1.000000007, not 1.7.
  char head[96];
  // Seconds with nanosecond precision: exact, and still a plain JSON number.
  std::snprintf(head, sizeof head, "{\"t\":%lld.%09lld,\"frame\":%lld,\"ev\":",
                static_cast<long long>(t / kNsPerSecond), static_cast<long long>(t % kNsPerSecond),
                static_cast<long long>(frame));
  line_ = head;
  Trace::AppendJsonString(line_, ev);
}

TraceEvent& TraceEvent::Num(std::string_view key, std::int64_t value) {
  line_ += ',';
  Trace::AppendJsonString(line_, key);
  line_ += ':';
  line_ += std::to_string(value);
  return *this;
}

TraceEvent& TraceEvent::Str(std::string_view key, std::string_view value) {
  line_ += ',';
  Trace::AppendJsonString(line_, key);
  line_ += ':';
  Trace::AppendJsonString(line_, value);
  return *this;
}

void TraceEvent::Done() {
  line_ += '}';
  trace_->Emit(line_);
}

void Trace::AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  // Unsigned, so that bytes above 7Fh do not turn negative and print as more than four hex digits.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          // Code page 437 bytes above 7Fh are kept as their code, not as UTF-8 guesses.
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace pc

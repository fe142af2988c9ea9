// A trace sink for tests that keeps every line, with the look-ups the tests make of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/trace.h"

namespace test_support {

class TraceLines : public pc::TraceSink {
 public:
  void Line(std::string_view json) override { lines.emplace_back(json); }
  std::vector<std::string> lines;

  // Each console line, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      auto p = l.find("\"ev\":\"text\",\"line\":\"");
      if (p == std::string::npos) continue;
      p += 20;
      out.push_back(l.substr(p, l.rfind('"') - p));
    }
    return out;
  }
  // The lines holding what, from "ev" on (time and frame cut off).
  std::vector<std::string> Matching(const std::string& what) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.find(what) != std::string::npos) out.push_back(l.substr(l.find("\"ev\"")));
    return out;
  }
  // Show time in seconds of the first line holding what, or -1.
  double TimeOf(const std::string& what) const {
    for (const auto& l : lines)
      if (l.find(what) != std::string::npos) return std::stod(l.substr(5));
    return -1;
  }
};

}  // namespace test_support

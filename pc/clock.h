// Virtual time of the stand-in PC.
//
// All time is an integer count of nanoseconds since power-on. Periodic events are computed from
// their index (frame n, tick k) with exact integer arithmetic, never by adding rounded steps, so a
// ten-minute show does not drift.
#pragma once

#include <cstdint>

namespace pc {

using Ns = std::int64_t;

constexpr Ns kNsPerUs = 1000;
constexpr Ns kNsPerMs = 1000 * kNsPerUs;
constexpr Ns kNsPerSecond = 1000 * kNsPerMs;
constexpr Ns kNever = INT64_MAX;

// Programmable interval timer input clock.
constexpr std::int64_t kPitHz = 1193182;

// VGA refresh: 25.175 MHz dot clock, 800 dots x 449 lines = 70.086 Hz. One frame lasts
// 800 * 449 / 25175000 s = 14368000000 / 1007 ns exactly.
constexpr std::int64_t kFrameNsNum = 14368000000LL;
constexpr std::int64_t kFrameNsDen = 1007;
// One scan line: 800 dots / 25.175 MHz = 32000000 / 1007 ns.
constexpr std::int64_t kLineNsNum = 32000000LL;
constexpr std::int64_t kLineNsDen = 1007;
constexpr int kLinesPerFrame = 449;

// Start of vertical retrace number n (n >= 1; retrace 0 would be power-on itself).
constexpr Ns FrameStart(std::int64_t n) {
  return n * kFrameNsNum / kFrameNsDen;
}
// Number of retraces that have started at or before t: the largest n with FrameStart(n) <= t.
constexpr std::int64_t FramesAt(Ns t) {
  return ((t + 1) * kFrameNsDen - 1) / kFrameNsNum;
}

// Time of PIT period k after a start at t0 with the given divisor (0 means 65536).
constexpr Ns PitPeriodStart(Ns t0, std::int64_t k, std::int64_t divisor) {
  // Split so that long runs (k * divisor * 10^9 passes 2^63 after two hours) do not overflow.
  const std::int64_t inputTicks = k * divisor;
  return t0 + inputTicks / kPitHz * kNsPerSecond + inputTicks % kPitHz * kNsPerSecond / kPitHz;
}

// Default costs, in virtual time, of what the show does. Documented in docs/timing.md.
constexpr Ns kPortAccessNs = 1000;   // one ISA bus I/O cycle
constexpr Ns kServiceCallNs = 2000;  // entering and leaving a BIOS or DOS service

}  // namespace pc

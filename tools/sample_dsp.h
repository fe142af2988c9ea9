// Building blocks of the sample generator: noise, band-limited oscillators, a state-variable
// filter, envelopes. Everything is deterministic: noise comes from fixed-start generators, never
// from the clock.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Small, fast, repeatable noise (xorshift64*), uniform in -1 .. 1.
class Noise {
 public:
  explicit Noise(std::uint64_t start) : s_(start * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    if (s_ == 0) s_ = 1;
  }
  double Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    std::uint64_t r = s_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(r >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }

 private:
  std::uint64_t s_;
};

enum class Wave { kSine, kSaw, kSquare, kTriangle };

inline Wave WaveByName(const std::string& name) {
  if (name == "saw") return Wave::kSaw;
  if (name == "square") return Wave::kSquare;
  if (name == "triangle") return Wave::kTriangle;
  return Wave::kSine;
}

// Amplitude of harmonic k (1-based) of a unit wave.
inline double HarmonicAmp(Wave w, int k) {
  switch (w) {
    case Wave::kSine:
      return k == 1 ? 1.0 : 0.0;
    case Wave::kSaw:
      return 1.0 / k;
    case Wave::kSquare:
      return (k % 2) ? 1.0 / k : 0.0;
    case Wave::kTriangle:
      return (k % 2) ? ((k / 2) % 2 ? -1.0 : 1.0) / (k * k) : 0.0;
  }
  return 0.0;
}

// An additive oscillator: the wave's harmonics up to just below the Nyquist frequency, each
// weighted by a lowpass response (with an optional resonant bump at the cutoff), so the tone is
// free of aliasing even while its pitch and cutoff move.
class Additive {
 public:
  Additive(Wave w, double rateHz, double startPhase = 0)
      : wave_(w), rate_(rateHz), phase_(startPhase) {}

  // One sample at frequency f with lowpass cutoff fc (Hz) and resonance res (0 = none).
  double Next(double f, double fc, double res) {
    const double nyquist = 0.5 * rate_;
    double sum = 0;
    // sin(k phase) by the recurrence sin(k x) = 2 cos(x) sin((k - 1) x) - sin((k - 2) x).
    const double twoCos = 2 * std::cos(phase_);
    double sinK = std::sin(phase_), sinKm1 = 0;
    for (int k = 1;; ++k) {
      if (k > 1) {
        const double next = twoCos * sinK - sinKm1;
        sinKm1 = sinK;
        sinK = next;
      }
      const double fk = f * k;
      if (fk >= 0.46 * rate_) break;
      double a = HarmonicAmp(wave_, k);
      if (a == 0) continue;
      const double x = fk / fc;
      a /= std::sqrt(1 + x * x * x * x);
      if (res > 0) a *= 1 + res * std::exp(-(x - 1) * (x - 1) / 0.02);
      a *= std::clamp((0.46 * rate_ - fk) / (0.06 * nyquist), 0.0, 1.0);  // fade out near Nyquist
      sum += a * sinK;
    }
    phase_ += kTwoPi * f / rate_;
    if (phase_ > kTwoPi * 1024) phase_ -= kTwoPi * 1024;
    return sum;
  }

 private:
  Wave wave_;
  double rate_;
  double phase_;
};

// Topology-preserving state-variable filter: lowpass, bandpass and highpass at once.
class Svf {
 public:
  struct Out {
    double low, band, high;
  };
  Out Next(double in, double fcHz, double q, double rateHz) {
    fcHz = std::clamp(fcHz, 10.0, 0.45 * rateHz);
    const double g = std::tan(kPi * fcHz / rateHz);
    const double k = 1 / q;
    const double a1 = 1 / (1 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = in - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return {v2, v1, in - k * v1 - v2};
  }

 private:
  double ic1_ = 0, ic2_ = 0;
};

// Linear attack, then exponential decay with time constant decayS (0: hold), then after gateS an
// exponential release with time constant releaseS.
inline double Envelope(double t, double attackS, double decayS, double sustain, double gateS,
                       double releaseS) {
  auto held = [&](double u) {
    double a = attackS > 0 && u < attackS ? u / attackS : 1.0;
    double d =
        decayS > 0 ? sustain + (1 - sustain) * std::exp(-std::max(0.0, u - attackS) / decayS) : 1.0;
    return a * d;
  };
  if (t < 0) return 0;
  if (t <= gateS) return held(t);
  const double r = releaseS > 0 ? std::exp(-(t - gateS) / releaseS) : 0.0;
  return held(gateS) * r;
}

// Hz of a note number (69 = A4 = 440 Hz).
inline double NoteHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12);
}

}  // namespace synth

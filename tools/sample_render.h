// Turns a score (tools/sample_score.h) into 8-bit unsigned samples.
//
// Every note is rendered on its own, with its full tail, and added into the mix. In a loop the
// tails that run past the end wrap round to the start, and sustained tones ("hold=1") are tuned to
// a whole number of cycles per loop, so the sound is periodic in its length: the last sample
// leads into the first as smoothly as any sample into the next. Effects over the whole mix (the
// echo) run over the loop several times and keep the last pass, which is their periodic state.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/sample_dsp.h"
#include "tools/sample_score.h"

namespace synth {

// A track's settings; remembers which were asked for, so that a misspelt one is an error.
class Settings {
 public:
  Settings(const Track& t, const Score& s) : t_(t), s_(s) {}
  double Num(const std::string& key, double fallback) {
    used_.insert(key);
    return Param(t_.params, key, fallback, s_.LengthS());
  }
  std::string Text(const std::string& key, const std::string& fallback) {
    used_.insert(key);
    return ParamText(t_.params, key, fallback);
  }
  void CheckAllUsed() const {
    for (const auto& [k, v] : t_.params)
      if (!used_.count(k)) ScoreError(s_.file, t_.line, t_.instrument + " has no setting " + k);
  }

 private:
  const Track& t_;
  const Score& s_;
  std::set<std::string> used_;
};

struct Mix {
  const Score& score;
  double rate;
  int n;
  std::vector<double> out;

  explicit Mix(const Score& s) : score(s), rate(s.RateHz()), n(s.samples), out(s.samples, 0.0) {}

  // Adds a rendered voice that starts at sample `at`; a loop wraps its tail round.
  void Add(const std::vector<double>& voice, int at) {
    for (std::size_t i = 0; i < voice.size(); ++i) {
      long long j = at + static_cast<long long>(i);
      if (score.loop)
        out[static_cast<std::size_t>(j % n)] += voice[i];
      else if (j < n)
        out[static_cast<std::size_t>(j)] += voice[i];
    }
  }
};

// --- Drums ------------------------------------------------------------------------------------

// A sine that falls from `start` to `pitch` Hz; a kick drum, or with a long decay a boom.
inline std::vector<double> Kick(Settings& p, double rate, double vel, Noise& noise, bool boom) {
  const double level = p.Num("level", 1) * vel;
  const double start = p.Num("start", boom ? 110 : 150), pitch = p.Num("pitch", boom ? 38 : 48);
  const double sweep = p.Num("sweep", boom ? 0.12 : 0.035),
               decay = p.Num("decay", boom ? 0.5 : 0.28);
  const double click = p.Num("click", boom ? 0.5 : 0.25), attack = p.Num("attack", 0.0015);
  std::vector<double> v(static_cast<std::size_t>((attack + decay * 7) * rate));
  double phase = 0;
  Svf lp;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = pitch + (start - pitch) * std::exp(-t / sweep);
    const double env = Envelope(t, attack, decay, 0, 1e9, 0);
    const double c = lp.Next(noise.Next(), 2500, 0.7, rate).low * click * std::exp(-t / 0.004);
    v[i] = level * (env * std::sin(phase) + c * std::min(1.0, t / attack));
    phase += kTwoPi * f / rate;
  }
  return v;
}

// A short tone under a burst of band-passed noise.
inline std::vector<double> Snare(Settings& p, double rate, double vel, Noise& noise) {
  const double level = p.Num("level", 1) * vel;
  const double tone = p.Num("tone", 185), decay = p.Num("decay", 0.16);
  const double mixNoise = p.Num("noise", 0.7), colour = p.Num("colour", 2200), q = p.Num("q", 0.7);
  const double attack = p.Num("attack", 0.001);
  std::vector<double> v(static_cast<std::size_t>((attack + decay * 7) * rate));
  Svf f;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double a = std::min(1.0, t / attack);
    const double body = std::sin(kTwoPi * tone * t) * std::exp(-t / (decay * 0.4));
    auto o = f.Next(noise.Next(), colour, q, rate);
    const double hiss = (o.band + 0.4 * o.high) * std::exp(-t / decay);
    v[i] = level * a * ((1 - mixNoise) * body + mixNoise * hiss);
  }
  return v;
}

// High-passed noise: a closed or (with a longer decay) open hat, or a shaker.
inline std::vector<double> Hat(Settings& p, double rate, double vel, Noise& noise) {
  const double level = p.Num("level", 1) * vel;
  const double decay = p.Num("decay", 0.045), colour = p.Num("colour", 3500), q = p.Num("q", 0.6);
  const double attack = p.Num("attack", 0.0008);
  std::vector<double> v(static_cast<std::size_t>((attack + decay * 7) * rate));
  Svf f;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    auto o = f.Next(noise.Next(), colour, q, rate);
    v[i] = level * std::min(1.0, t / attack) * std::exp(-t / decay) * (o.high + 0.5 * o.band);
  }
  return v;
}

// Three quick bursts of noise and a tail: a hand clap.
inline std::vector<double> Clap(Settings& p, double rate, double vel, Noise& noise) {
  const double level = p.Num("level", 1) * vel;
  const double decay = p.Num("decay", 0.12), colour = p.Num("colour", 1300), q = p.Num("q", 1.2);
  std::vector<double> v(static_cast<std::size_t>((0.03 + decay * 7) * rate));
  Svf f;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    double env = 0;
    for (double b : {0.0, 0.011, 0.022}) {
      if (t >= b) env = std::max(env, std::min(1.0, (t - b) / 0.0008) * std::exp(-(t - b) / 0.006));
    }
    if (t >= 0.022) env = std::max(env, std::exp(-(t - 0.022) / decay) * 0.8);
    v[i] = level * env * f.Next(noise.Next(), colour, q, rate).band * 2;
  }
  return v;
}

// --- Tones --------------------------------------------------------------------------------------

struct ToneShape {
  Wave wave;
  double cutoff, res, env, envDecay, attack, decay, sustain, release, detuneCents, vibratoHz,
      vibratoCents;
};

inline ToneShape ToneDefaults(const std::string& instrument) {
  if (instrument == "bass") return {Wave::kSaw, 500, 0, 2, 0.08, 0.004, 0.25, 0.6, 0.05, 0, 0, 0};
  if (instrument == "pad") return {Wave::kSaw, 1200, 0, 0, 0.1, 0.25, 0, 1, 0.4, 8, 0, 0};
  if (instrument == "pluck") return {Wave::kSquare, 2500, 0, 1, 0.05, 0.002, 0.18, 0, 0.1, 0, 0, 0};
  return {Wave::kTriangle, 3000, 0, 0, 0.1, 0.01, 0.4, 0.5, 0.12, 0, 5, 12};  // lead
}

// One note or chord of a tone instrument. gateS is how long it is held; in hold mode the chord
// sounds through the whole loop instead, at pitches tuned to whole cycles per loop.
inline std::vector<double> Tone(Settings& p, const Score& s, const std::string& instrument,
                                double rate, const Hit& hit, double gateS, bool hold) {
  const ToneShape d = ToneDefaults(instrument);
  const Wave wave = WaveByName(p.Text("wave", d.wave == Wave::kSaw      ? "saw"
                                              : d.wave == Wave::kSquare ? "square"
                                              : d.wave == Wave::kSine   ? "sine"
                                                                        : "triangle"));
  const double level = p.Num("level", 1) * hit.velocity / std::sqrt(hit.notes.size());
  const double cutoff = p.Num("cutoff", d.cutoff), res = p.Num("res", d.res);
  const double env = p.Num("env", d.env), envDecay = p.Num("envdecay", d.envDecay);
  const double attack = p.Num("attack", d.attack), decay = p.Num("decay", d.decay);
  const double sustain = p.Num("sustain", d.sustain), release = p.Num("release", d.release);
  const double detune = p.Num("detune", d.detuneCents), octave = p.Num("octave", 0);
  const double vibHz = p.Num("vibrato", d.vibratoHz), vibCents = p.Num("vibdepth", d.vibratoCents);
  const double lfoCycles = p.Num("lfo", 0), lfoDepth = p.Num("lfodepth", 0);
  const double tremCycles = p.Num("tremcycles", 0), trem = p.Num("trem", 0);
  const double lengthS = s.LengthS();

  std::vector<double> freqs;
  for (double note : hit.notes) {
    const double f = NoteHz(note + 12 * octave);
    if (!hold) {
      freqs.push_back(f);
      if (detune > 0) {
        freqs.push_back(f * std::pow(2.0, detune / 1200));
        freqs.push_back(f * std::pow(2.0, -detune / 1200));
      }
      continue;
    }
    // Whole cycles per loop; the detuned voices at least one cycle apart, so they beat in time.
    const double cycles = std::round(f * lengthS);
    freqs.push_back(cycles / lengthS);
    if (detune > 0) {
      const double apart =
          std::max(1.0, std::round(f * (std::pow(2.0, detune / 1200) - 1) * lengthS));
      freqs.push_back((cycles + apart) / lengthS);
      freqs.push_back((cycles - apart) / lengthS);
    }
  }
  const double voiceGain = detune > 0 ? 0.5 : 1.0;
  const std::size_t len = hold ? static_cast<std::size_t>(s.samples)
                               : static_cast<std::size_t>((gateS + attack + release * 6) * rate);
  std::vector<double> v(len, 0.0);
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    // A note starts a quarter into its cycle, where every wave is smooth (a saw's or a square's
    // edge at phase 0 would tick under the attack); detuned voices spread from there.
    Additive osc(wave, rate, hold ? 0.0 : kPi / 2 + 0.7 * static_cast<double>(k));
    for (std::size_t i = 0; i < len; ++i) {
      const double t = static_cast<double>(i) / rate;
      double f = freqs[k];
      if (vibCents > 0)
        f *= std::pow(2.0, vibCents / 1200 * std::sin(kTwoPi * vibHz * t) * std::min(1.0, t / 0.3));
      double fc = cutoff * (1 + env * std::exp(-t / envDecay));
      double a = 1;
      if (hold) {
        fc = cutoff * (1 + lfoDepth * std::sin(kTwoPi * lfoCycles * t / lengthS));
        a = 1 + trem * std::sin(kTwoPi * tremCycles * t / lengthS);
      } else {
        a = Envelope(t, attack, decay, sustain, gateS, release);
      }
      v[i] += level * voiceGain * a * osc.Next(f, fc, res);
    }
  }
  return v;
}

// A tone gliding from `from` to `to` Hz over the time it is held, its filter opening with it.
inline std::vector<double> Riser(Settings& p, double rate, const Hit& hit, double gateS) {
  const double level = p.Num("level", 1) * hit.velocity;
  const Wave wave = WaveByName(p.Text("wave", "saw"));
  const double from = p.Num("from", 55), to = p.Num("to", 880), curve = p.Num("curve", 1);
  const double cutoff = p.Num("cutoff", 400), cutoffTo = p.Num("cutoffto", 4000),
               res = p.Num("res", 0);
  const double attack = p.Num("attack", 0.5), release = p.Num("release", 0.05);
  const double detune = p.Num("detune", 0), swell = p.Num("swell", 1);
  std::vector<double> v(static_cast<std::size_t>((gateS + release * 6) * rate), 0.0);
  const int voices = detune > 0 ? 3 : 1;
  for (int k = 0; k < voices; ++k) {
    const double ratio = k == 0 ? 1.0 : std::pow(2.0, (k == 1 ? detune : -detune) / 1200);
    Additive osc(wave, rate, kPi / 2 + 1.3 * k);
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      const double u = std::pow(std::min(1.0, t / gateS), curve);
      const double f = from * std::pow(to / from, u) * ratio;
      const double fc = cutoff * std::pow(cutoffTo / cutoff, u);
      // The level grows with the glide (swell 1: from half to full).
      const double grow = 1 - 0.5 * swell * (1 - u);
      v[i] +=
          level * grow * Envelope(t, attack, 0, 1, gateS, release) * osc.Next(f, fc, res) / voices;
    }
  }
  return v;
}

// Filtered noise whose centre moves from `from` to `to` Hz while it is held. In hold mode it blows
// through the whole loop, the centre going up and back `cycles` times, on noise that repeats
// with the loop.
inline std::vector<double> Sweep(Settings& p, const Score& s, double rate, const Hit& hit,
                                 double gateS, bool hold, Noise& noise) {
  const double level = p.Num("level", 1) * hit.velocity;
  const double from = p.Num("from", 200), to = p.Num("to", 3000), q = p.Num("q", 2);
  const double curve = p.Num("curve", 1), attack = p.Num("attack", 0.01);
  const double release = p.Num("release", 0.1), cycles = p.Num("cycles", 1);
  const std::string mode = p.Text("mode", "band");
  auto pick = [&](const Svf::Out& o) {
    return mode == "low" ? o.low : mode == "high" ? o.high : o.band;
  };
  Svf f;
  if (hold) {
    const std::size_t n = static_cast<std::size_t>(s.samples);
    std::vector<double> table(n), v(n);
    for (auto& x : table) x = noise.Next();
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t i = 0; i < n; ++i) {
        const double u =
            0.5 - 0.5 * std::cos(kTwoPi * cycles * static_cast<double>(i) / static_cast<double>(n));
        v[i] =
            level * pick(f.Next(table[i], from * std::pow(to / from, std::pow(u, curve)), q, rate));
      }
    }
    return v;
  }
  std::vector<double> v(static_cast<std::size_t>((gateS + release * 6) * rate));
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double u = std::pow(std::min(1.0, t / gateS), curve);
    v[i] = level * Envelope(t, attack, 0, 1, gateS, release) *
           pick(f.Next(noise.Next(), from * std::pow(to / from, u), q, rate));
  }
  return v;
}

// --- The whole sound
// ------------------------------------------------------------------------------

// Runs a stateful per-sample effect over the mix; over a loop it goes round several times first,
// so that what it keeps is its periodic state.
template <class Effect>
void Process(std::vector<double>& x, bool loop, int warmPasses, Effect&& effect) {
  if (loop) {
    for (int p = 0; p < warmPasses; ++p)
      for (double s : x) effect(s);
  }
  for (double& s : x) s = effect(s);
}

inline void AddEcho(std::vector<double>& x, const Score& s,
                    const std::map<std::string, std::string>& e) {
  const double rate = s.RateHz(), lengthS = s.LengthS();
  const std::size_t delay =
      static_cast<std::size_t>(std::lround(Param(e, "delay", 0.25, lengthS) * rate));
  const double feedback = Param(e, "feedback", 0.3, lengthS),
               level = Param(e, "level", 0.3, lengthS);
  const double damp = Param(e, "damp", 2500, lengthS);
  for (const auto& [k, v] : e)
    if (k != "delay" && k != "feedback" && k != "level" && k != "damp")
      ScoreError(s.file, 0, "echo has no setting " + k);
  if (delay == 0) return;
  std::vector<double> line(delay, 0.0);
  std::size_t pos = 0;
  Svf lp;
  Process(x, s.loop, 12, [&](double in) {
    const double wet = line[pos];
    line[pos] = in + feedback * lp.Next(wet, damp, 0.7, rate).low;
    pos = (pos + 1) % delay;
    return in + level * wet;
  });
}

struct Rendered {
  std::vector<std::uint8_t> pcm;
  double rawPeak = 0;
};

inline Rendered Render(const Score& s) {
  Mix mix(s);
  int trackNo = 0;
  for (const Track& t : s.tracks) {
    ++trackNo;
    Settings p(t, s);
    const bool hold = p.Num("hold", 0) != 0;
    if (hold && !s.loop) ScoreError(s.file, t.line, "hold=1 is for loops");
    const double stepLen = static_cast<double>(s.samples) / t.patternSteps;
    int hitNo = 0;
    for (const Hit& h : t.hits) {
      ++hitNo;
      Noise noise(s.noiseStart * 1000003ull + static_cast<std::uint64_t>(trackNo) * 7919ull +
                  static_cast<std::uint64_t>(hitNo));
      const double gateS = h.steps * stepLen / mix.rate;
      const int at = hold ? 0 : static_cast<int>(std::lround(h.step * stepLen));
      const std::string& in = t.instrument;
      std::vector<double> v;
      const bool pitched = in == "bass" || in == "pad" || in == "pluck" || in == "lead";
      if (pitched && h.notes.empty()) ScoreError(s.file, t.line, in + " plays notes, not hits");
      if (!pitched && in != "sweep" && hold) ScoreError(s.file, t.line, in + " cannot hold");
      if (in == "kick" || in == "boom")
        v = Kick(p, mix.rate, h.velocity, noise, in == "boom");
      else if (in == "snare")
        v = Snare(p, mix.rate, h.velocity, noise);
      else if (in == "hat")
        v = Hat(p, mix.rate, h.velocity, noise);
      else if (in == "clap")
        v = Clap(p, mix.rate, h.velocity, noise);
      else if (pitched)
        v = Tone(p, s, in, mix.rate, h, gateS, hold);
      else if (in == "riser")
        v = Riser(p, mix.rate, h, gateS);
      else if (in == "sweep")
        v = Sweep(p, s, mix.rate, h, gateS, hold, noise);
      else
        ScoreError(s.file, t.line, "unknown instrument " + in);
      mix.Add(v, at);
    }
    p.CheckAllUsed();
  }
  std::vector<double>& x = mix.out;
  for (const auto& e : s.echoes) AddEcho(x, s, e);

  // No offset from silence: a loop loses its mean, a one-shot goes through a gentle high-pass.
  if (s.loop) {
    double mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (double& v : x) v -= mean;
  } else {
    double prevIn = 0, prevOut = 0;
    const double r = std::exp(-kTwoPi * 12 / mix.rate);
    for (double& v : x) {
      const double o = v - prevIn + r * prevOut;
      prevIn = v;
      prevOut = o;
      v = o;
    }
    const std::size_t fade = static_cast<std::size_t>(s.fadeoutS * mix.rate);
    for (std::size_t i = 0; i < fade && i < x.size(); ++i)
      x[x.size() - 1 - i] *=
          0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(fade));
  }

  Rendered r;
  for (double v : x) r.rawPeak = std::max(r.rawPeak, std::abs(v));
  if (r.rawPeak == 0) throw std::runtime_error(s.file + ": the sound is silent");
  const double gain = s.peak / r.rawPeak;
  r.pcm.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    r.pcm[i] = static_cast<std::uint8_t>(std::clamp(128 + std::lround(x[i] * gain), 1L, 255L));
  return r;
}

}  // namespace synth

// The editable description of one sound, as read from assets/samples/NN_name.txt.
//
//   slot 3                    which slot of the bank (1..10)
//   name chord-stabs          a word, used for the listening files
//   layout loop               loop (repeat block, slots 1-8) or oneshot (slots 9, 10)
//   time-constant 173         rate = 1000000 / (256 - time constant)
//   samples 38015             length of the sound in samples
//   peak 100                  the loudest sample's distance from 128 after mixing
//   noise 7                   where the whole sound's noise generators start
//   fadeout 0.05              one-shots: seconds of fade to silence at the very end
//   track <instrument> <pattern...> [key=value...]
//   echo delay=3/16 feedback=0.35 level=0.3 damp=2500
//
// A pattern is a row of steps that divides the whole sound evenly; its length is free per track.
// Steps: "." rest, "-" hold the previous note one step longer, "x" "o" "," a hit at full, 60 %
// and 30 % strength, a note name (A2, C#4, Eb3) or a chord (A3+C4+E4). "|" only separates bars.
// A value may be written as a fraction of the sound's length: "3/16".
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace synth {

struct Hit {
  int step = 0;
  int steps = 1;  // how many steps it is held
  double velocity = 1;
  std::vector<double> notes;  // note numbers; empty for a drum hit
};

struct Track {
  std::string instrument;
  int patternSteps = 0;
  std::vector<Hit> hits;
  std::map<std::string, std::string> params;
  int line = 0;
};

struct Score {
  std::string file;
  int slot = 0;
  std::string name;
  bool loop = true;
  int timeConstant = 156;
  int samples = 0;
  double peak = 100;
  std::uint64_t noiseStart = 1;
  double fadeoutS = 0.03;
  std::vector<Track> tracks;
  std::vector<std::map<std::string, std::string>> echoes;

  double RateHz() const { return 1000000.0 / (256 - timeConstant); }
  double LengthS() const { return samples / RateHz(); }
};

[[noreturn]] inline void ScoreError(const std::string& file, int line, const std::string& what) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

// Note name to note number: C4 = 60, A4 = 69. Returns false if the word is not a note.
inline bool ParseNote(const std::string& w, double& note) {
  static const int kBase[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (w.empty()) return false;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
  if (c < 'A' || c > 'G') return false;
  int n = kBase[c - 'A'];
  std::size_t i = 1;
  if (i < w.size() && w[i] == '#')
    n++, i++;
  else if (i < w.size() && w[i] == 'b')
    n--, i++;
  if (i >= w.size() || !std::isdigit(static_cast<unsigned char>(w[i]))) return false;
  int octave = std::atoi(w.c_str() + i);
  note = (octave + 1) * 12 + n;
  return true;
}

inline Score ReadScore(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Score s;
  s.file = path;
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty()) continue;
    const std::string& key = w[0];
    auto need = [&](std::size_t n) {
      if (w.size() != n)
        ScoreError(path, lineNo, "expected " + std::to_string(n - 1) + " value(s)");
    };
    if (key == "slot")
      need(2), s.slot = std::atoi(w[1].c_str());
    else if (key == "name")
      need(2), s.name = w[1];
    else if (key == "layout") {
      need(2);
      if (w[1] != "loop" && w[1] != "oneshot")
        ScoreError(path, lineNo, "layout is loop or oneshot");
      s.loop = w[1] == "loop";
    } else if (key == "time-constant")
      need(2), s.timeConstant = std::atoi(w[1].c_str());
    else if (key == "samples")
      need(2), s.samples = std::atoi(w[1].c_str());
    else if (key == "peak")
      need(2), s.peak = std::atof(w[1].c_str());
    else if (key == "noise")
      need(2), s.noiseStart = std::strtoull(w[1].c_str(), nullptr, 10);
    else if (key == "fadeout")
      need(2), s.fadeoutS = std::atof(w[1].c_str());
    else if (key == "echo") {
      std::map<std::string, std::string> p;
      for (std::size_t i = 1; i < w.size(); ++i) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos) ScoreError(path, lineNo, "echo takes key=value only");
        p[w[i].substr(0, eq)] = w[i].substr(eq + 1);
      }
      s.echoes.push_back(p);
    } else if (key == "track") {
      if (w.size() < 3) ScoreError(path, lineNo, "track needs an instrument and a pattern");
      Track t;
      t.instrument = w[1];
      t.line = lineNo;
      for (std::size_t i = 2; i < w.size(); ++i) {
        const std::string& x = w[i];
        if (auto eq = x.find('='); eq != std::string::npos) {
          t.params[x.substr(0, eq)] = x.substr(eq + 1);
          continue;
        }
        if (x == "|") continue;
        const int step = t.patternSteps++;
        if (x == ".") continue;
        if (x == "-") {
          if (t.hits.empty()) ScoreError(path, lineNo, "'-' with nothing to hold");
          t.hits.back().steps++;
          continue;
        }
        Hit h;
        h.step = step;
        if (x == "x")
          h.velocity = 1;
        else if (x == "o")
          h.velocity = 0.6;
        else if (x == ",")
          h.velocity = 0.3;
        else {
          std::stringstream chord(x);
          for (std::string part; std::getline(chord, part, '+');) {
            double n;
            if (!ParseNote(part, n)) ScoreError(path, lineNo, "not a step: " + x);
            h.notes.push_back(n);
          }
        }
        t.hits.push_back(h);
      }
      s.tracks.push_back(t);
    } else {
      ScoreError(path, lineNo, "unknown word " + key);
    }
  }
  if (s.slot < 1 || s.slot > 10) ScoreError(path, 0, "slot must be 1..10");
  if (s.samples <= 0) ScoreError(path, 0, "samples missing");
  if (s.timeConstant < 0 || s.timeConstant > 255) ScoreError(path, 0, "bad time constant");
  return s;
}

// A parameter of a track or an echo: a number, or a fraction a/b of the sound's length in seconds.
inline double Param(const std::map<std::string, std::string>& p, const std::string& key,
                    double fallback, double lengthS) {
  auto it = p.find(key);
  if (it == p.end()) return fallback;
  const std::string& v = it->second;
  if (auto slash = v.find('/'); slash != std::string::npos)
    return lengthS * std::atof(v.substr(0, slash).c_str()) / std::atof(v.substr(slash + 1).c_str());
  return std::atof(v.c_str());
}

inline std::string ParamText(const std::map<std::string, std::string>& p, const std::string& key,
                             const std::string& fallback) {
  auto it = p.find(key);
  return it == p.end() ? fallback : it->second;
}

}  // namespace synth

#include "host/run/seek.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace host {

// --- FastForward ---------------------------------------------------------------------------------

void FastForward::Begin(pc::Machine& m, const KeyLog& keys, pc::Ns target, LevelSampler* sampler,
                        Landing land) {
  m_ = &m;
  sampler_ = sampler;
  land_ = std::move(land);
  target_ = std::max(target, m.Now());
  // The bytes sent before the target, and the releases a seek back logged at the target itself for
  // the keys held there: without those the show would keep such a key down after the landing.
  keys.QueueBefore(m, target_ + 1);
  replaying_ = true;
  if (target_ <= m.Now()) {
    Land();
    return;
  }
  m.SetEventHandler(pc::EventSlot::kHost, &FastForward::OnTarget, this);
  m.Schedule(pc::EventSlot::kHost, target_);
}

void FastForward::OnFrame(pc::Machine& m) const {
  // The frame scanned after retrace n is handed over at n + 1 and shown until n + 2.
  if (replaying_ && pc::FrameStart(m.Frame() + 2) < target_) m.vga().ComposeFrames(false);
}

void FastForward::OnTarget(void* ctx) {
  static_cast<FastForward*>(ctx)->Land();
}

void FastForward::Land() {
  replaying_ = false;
  if (sampler_) {
    // The levels the card has played up to now, then every sample before the target made (and
    // dropped, as the sampler has no consumer yet).
    if (pc::SoundBlaster* card = m_->soundBlaster()) card->FlushOutput();
    sampler_->RunTo(target_);
  }
  if (land_) land_(*m_);
}

// --- Stages --------------------------------------------------------------------------------------

const std::vector<std::string>& StageNames() {
  static const std::vector<std::string> names = {"intro",     "scroller1", "fadein",
                                                 "scroller2", "wipe",      "scroller3"};
  return names;
}

namespace {

std::string Seconds(pc::Ns t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(t) / pc::kNsPerSecond);
  return buf;
}

// Seconds as the command line takes them: 12, 0.5, 3.000000001.
std::string AsGiven(pc::Ns t) {
  std::string text = std::to_string(t / pc::kNsPerSecond);
  if (pc::Ns fraction = t % pc::kNsPerSecond) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 9 - digits.size(), '0');
    text += "." + digits.substr(0, digits.find_last_not_of('0') + 1);
  }
  return text;
}

// The options for a run that only looks for something: the same machine, program and scripted
// keys; no output of any kind, nothing printed.
SessionOptions QuietRunOptions(const SessionOptions& options) {
  SessionOptions quiet;
  quiet.headless = true;
  quiet.keys = options.keys;
  quiet.machine = options.machine;
  quiet.program = options.program;
  quiet.printLastScreen = false;
  return quiet;
}

// A headless run that looks no further than where one stage begins, or than a show time.
class ShowSearch : public ShowRun {
 public:
  ShowSearch(const SessionOptions& options, const std::string& stage, pc::Ns until)
      : ShowRun(QuietRunOptions(options)), stage_(stage), until_(until) {}

  bool found = false;  // the stage begun, or the show still playing at until
  pc::Ns at = 0;
  bool ended = false;    // the show ended by itself
  pc::Ns endedAt = 0;    // there
  pc::Ns starvedAt = 0;  // where it waited for a key no script gives

  void OnStage(pc::Machine& m, std::string_view name, bool begun) override {
    if (begun && !stage_.empty() && name == stage_) Found(m);
  }
  [[noreturn]] void OnInputStarved(pc::Machine& m, const std::string& what) override {
    starvedAt = m.Now();
    ShowRun::OnInputStarved(m, what);
  }

 protected:
  void OnShowStart(pc::Machine& m) override {
    m_ = &m;
    if (until_ <= 0) return;
    m.SetEventHandler(pc::EventSlot::kHost, &ShowSearch::OnUntil, this);
    m.Schedule(pc::EventSlot::kHost, until_);
  }
  void OnShowEnd(pc::Machine& m) override {
    ended = true;
    endedAt = m.Now();
  }

 private:
  static void OnUntil(void* ctx) {
    auto* search = static_cast<ShowSearch*>(ctx);
    search->Found(*search->m_);
  }
  [[noreturn]] void Found(pc::Machine& m) {
    found = true;
    at = m.Now();
    throw Stop{0, {}};
  }

  std::string stage_;
  pc::Ns until_;
  pc::Machine* m_ = nullptr;
};

// How a search ended.
enum class Found {
  kYes,      // what it looked for
  kEnded,    // the show ended by itself first, at endedAt
  kStarved,  // the show waited first for a key no script gives, at starvedAt (why says where)
  kFailed,   // the run could not start, failed or was stopped (why says so)
};

Found Search(ShowSearch& search, std::string* why) {
  if (!search.Open(why)) return Found::kFailed;
  const int status = search.Run(why);
  if (search.found) return Found::kYes;
  if (search.ended) return Found::kEnded;
  if (status == kStatusKeyStarved) return Found::kStarved;
  if (why->empty()) *why = "stopped before the show got there";
  return Found::kFailed;
}

// The keys a viewer would press on the way have to be scripted.
constexpr const char* kScriptThem = " (script them, e.g. --press y@0)";

}  // namespace

bool StageStartTime(const SessionOptions& options, const std::string& stage, pc::Ns* at,
                    std::string* error) {
  ShowSearch search(options, stage, 0);
  std::string why;
  const Found found = Search(search, &why);
  if (found == Found::kYes) {
    *at = search.at;
    return true;
  }
  if (!error) return false;
  const std::string notThere = "--start-at " + stage + ": the show does not get there: ";
  if (found == Found::kFailed) *error = why;
  if (found == Found::kEnded) *error = notThere + "the show ends at " + Seconds(search.endedAt);
  if (found == Found::kStarved) *error = notThere + why + kScriptThem;
  return false;
}

bool ResolveStartAt(SessionOptions& options, std::string* error) {
  if (options.window.startAtStage.empty()) return true;
  if (!StageStartTime(options, options.window.startAtStage, &options.window.startAt, error))
    return false;
  options.window.startAtStage.clear();  // found: startAt holds its time
  return true;
}

bool CheckShowTimes(SessionOptions& options, std::string* error) {
  // A stage's start, once found, is a time the show reaches.
  const bool atStage = !options.window.startAtStage.empty();
  if (!options.headless && !ResolveStartAt(options, error)) return false;
  // The times asked for that the show has to reach: the window's start given in seconds, and the
  // video's start.
  struct Asked {
    const char* option;
    pc::Ns at;
  };
  std::vector<Asked> asked;
  if (!options.headless && !atStage && options.window.startAt > 0)
    asked.push_back({"--start-at", options.window.startAt});
  if (!options.video.path.empty() && options.videoFrom > 0)
    asked.push_back({"--video-from", options.videoFrom});
  if (asked.empty()) return true;
  pc::Ns latest = 0;
  for (const Asked& a : asked) latest = std::max(latest, a.at);
  // One run, no further than the latest of them: a time the show is still playing at costs only
  // the run up to it.
  ShowSearch search(options, {}, latest);
  std::string why;
  const Found found = Search(search, &why);
  if (found == Found::kYes) return true;
  if (found == Found::kFailed) {
    if (error) *error = why;
    return false;
  }
  // Waiting for a key no script gives ends a headless run there; a window's viewer may press it.
  if (found == Found::kStarved && !options.headless) return true;
  const pc::Ns end = found == Found::kStarved ? search.starvedAt : search.endedAt;
  for (const Asked& a : asked) {
    if (a.at < end) continue;
    if (error) {
      *error = std::string(a.option) + " " + AsGiven(a.at) + ": the show does not get there: " +
               (found == Found::kStarved ? why + kScriptThem
                                         : "with the keys given it ends at " + Seconds(end));
    }
    return false;
  }
  return true;
}

}  // namespace host

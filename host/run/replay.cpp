#include "host/run/replay.h"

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
  // The bytes sent before the target, and the breaks a seek back logged at the target itself for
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

// A headless run that stops where one stage begins.
class StageSearch : public ShowRun {
 public:
  StageSearch(const SessionOptions& options, const std::string& stage)
      : ShowRun(QuietRunOptions(options)), stage_(stage) {}

  bool found = false;
  pc::Ns at = 0;
  pc::Ns endedAt = 0;

  void OnStage(pc::Machine& m, std::string_view name, bool begun) override {
    if (!begun || name != stage_) return;
    found = true;
    at = m.Now();
    throw Stop{0, {}};
  }

 protected:
  void OnShowEnd(pc::Machine& m) override { endedAt = m.Now(); }

 private:
  std::string stage_;
};

}  // namespace

bool StageStartTime(const SessionOptions& options, const std::string& stage, pc::Ns* at,
                    std::string* error) {
  StageSearch search(options, stage);
  std::string why;
  if (!search.Open(&why)) {
    if (error) *error = why;
    return false;
  }
  const int status = search.Run(&why);
  if (search.found) {
    *at = search.at;
    return true;
  }
  if (error) {
    if (why.empty()) why = "the show ends at " + Seconds(search.endedAt);
    *error = "--start-at " + stage + ": the show does not get there: " + why;
    // The keys a viewer would press on the way have to be scripted.
    if (status == kStatusKeyStarved) *error += " (script them, e.g. --press y@0)";
  }
  return false;
}

bool ResolveStartAt(SessionOptions& options, std::string* error) {
  if (options.window.startAtStage.empty()) return true;
  return StageStartTime(options, options.window.startAtStage, &options.window.startAt, error);
}

}  // namespace host

// Seeking by replay: the key log's bookkeeping, and whole runs that show a fast-forwarded run
// lands on the very picture and sound of a run that played up to the same moment with the same
// keys sent live.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/keys/live_keys.h"
#include "host/run/seek.h"
#include "pc/keyboard.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"
#include "tests/trace_lines.h"

namespace {

constexpr pc::Ns kS = pc::kNsPerSecond, kMs = pc::kNsPerMs;

host::PcKey Named(const std::string& name) {
  auto key = host::NamedKey(name);
  EXPECT_TRUE(key) << name;
  return key.value_or(host::PcKey{});
}

// A key pressed at `at` and let go 0.1 s later, as a viewer's key would reach the show.
void Press(host::KeyLog& log, const std::string& key, pc::Ns at) {
  log.Add(at, true, Named(key));
  log.Add(at + 100 * kMs, false, Named(key));
}

// What a viewer would see and hear from `from` on for a second.
struct Seen {
  pc::Picture atStart, atEnd;
  std::vector<std::int16_t> samples;
  std::int64_t firstSample = -1;  // the first the sound device gets
};

// A window-like run without the window: the host takes its turn every 2 ms of show time and sends
// the keys whose time has come, as a live window does. With a seek target the run is first
// fast-forwarded there with the keys sent before it, and plays live from there on.
class Player : public host::ShowRun {
 public:
  static constexpr pc::Ns kTickNs = 2 * kMs;
  static constexpr std::int64_t kRateHz = 48000;

  Player(const host::KeyLog& keys, pc::Ns seekTo, pc::Ns watchFrom)
      : ShowRun(Options()), keys_(keys), seekTo_(seekTo), watchFrom_(watchFrom), sampler_(kRateHz) {
    AddAudioSink(&sampler_);
  }

  Seen seen;
  double landedAfterSeconds = 0;

  bool InputMayArrive(pc::Machine&) override { return true; }

  void OnFrame(pc::Machine& m) override {
    ShowRun::OnFrame(m);
    forward_.OnFrame(m);
  }

 protected:
  void OnShowStart(pc::Machine& m) override {
    m_ = &m;
    started_ = std::chrono::steady_clock::now();
    forward_.Begin(m, keys_, seekTo_, &sampler_, [this](pc::Machine& at) {
      landedAfterSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      while (next_ < keys_.Entries().size() && keys_.Entries()[next_].at < at.Now()) ++next_;
      index_ = seen.firstSample = sampler_.SamplesMade();
      sampler_.AddConsumer([this](const std::int16_t* s, std::size_t n) { Take(s, n); });
      at.SetEventHandler(pc::EventSlot::kHost, &Player::OnTick, this);
      Tick();
    });
  }

 private:
  static host::SessionOptions Options() {
    host::SessionOptions o;
    o.printLastScreen = false;
    return o;
  }

  static void OnTick(void* ctx) { static_cast<Player*>(ctx)->Tick(); }

  void Tick() {
    pc::Machine& m = *m_;
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
    sampler_.RunTo(m.Now());
    if (m.Now() == watchFrom_) seen.atStart = m.vga().CompletePicture();
    if (m.Now() == watchFrom_ + kS) {
      seen.atEnd = m.vga().CompletePicture();
      throw Stop{0, {}};
    }
    const auto& log = keys_.Entries();
    for (; next_ < log.size() && log[next_].at <= m.Now(); ++next_) {
      const auto& e = log[next_];
      for (auto b :
           e.kind == host::KeyLog::Kind::kUp ? host::BreakBytes(e.key) : host::MakeBytes(e.key))
        m.keyboard().Queue(m.Now(), b);
    }
    m.Schedule(pc::EventSlot::kHost, m.Now() + kTickNs);
  }

  void Take(const std::int16_t* s, std::size_t n) {
    const std::int64_t first = host::LevelSampler::SampleAt(watchFrom_, kRateHz);
    const std::int64_t last = host::LevelSampler::SampleAt(watchFrom_ + kS, kRateHz);
    for (std::size_t i = 0; i < n; ++i, ++index_)
      if (index_ >= first && index_ < last) seen.samples.push_back(s[i]);
  }

  const host::KeyLog& keys_;
  pc::Ns seekTo_, watchFrom_;
  host::LevelSampler sampler_;
  host::FastForward forward_;
  pc::Machine* m_ = nullptr;
  std::size_t next_ = 0;
  std::int64_t index_ = 0;
  std::chrono::steady_clock::time_point started_;
};

Seen Play(const host::KeyLog& keys, pc::Ns seekTo, pc::Ns watchFrom,
          double* landedAfter = nullptr) {
  Player p(keys, seekTo, watchFrom);
  std::string error;
  EXPECT_TRUE(p.Open(&error)) << error;
  p.Run(&error);
  EXPECT_EQ(error, "");
  if (landedAfter) *landedAfter = p.landedAfterSeconds;
  return std::move(p.seen);
}

void ExpectSame(const Seen& a, const Seen& b, const char* what) {
  ASSERT_GT(a.atStart.width, 0) << what;
  EXPECT_EQ(a.atStart.width, b.atStart.width) << what;
  EXPECT_EQ(a.atStart.height, b.atStart.height) << what;
  EXPECT_TRUE(a.atStart.rgb == b.atStart.rgb) << what << ": the picture at the seek differs";
  EXPECT_TRUE(a.atEnd.rgb == b.atEnd.rgb) << what << ": the picture a second later differs";
  ASSERT_EQ(a.samples.size(), std::size_t{Player::kRateHz}) << what;
  EXPECT_TRUE(a.samples == b.samples) << what << ": the sound over the next second differs";
}

}  // namespace

TEST(KeyLog, RewindForgetsLaterKeysAndReleasesHeldOnes) {
  using Kind = host::KeyLog::Kind;
  constexpr Kind kDown = Kind::kDown, kUp = Kind::kUp, kRepeat = Kind::kRepeat;
  const host::PcKey y = Named("y"), enter = Named("enter"), ctrl = Named("ctrl"),
                    shift = Named("shift"), pause = Named("pause");
  const host::PcKey up{0x48, host::KeyFamily::kExtended};
  struct Case {
    const char* what;
    std::vector<host::KeyLog::Entry> logged;
    pc::Ns rewindTo;
    std::vector<host::KeyLog::Entry> left;
  };
  const Case cases[] = {
      {"a key pressed and let go before stays as it was",
       {{10, kDown, y}, {20, kUp, y}},
       30,
       {{10, kDown, y}, {20, kUp, y}}},
      {"keys at or after the time are forgotten",
       {{10, kDown, y}, {20, kUp, y}, {30, kDown, enter}},
       20,
       {{10, kDown, y}, {20, kUp, y}}},
      {"a key still down is let go at the time",
       {{10, kDown, y}, {20, kUp, y}},
       15,
       {{10, kDown, y}, {15, kUp, y}}},
      {"keys still down are let go at the time, the one pressed last first",
       {{10, kDown, ctrl}, {11, kDown, up}, {12, kDown, y}, {13, kUp, y}},
       15,
       {{10, kDown, ctrl},
        {11, kDown, up},
        {12, kDown, y},
        {13, kUp, y},
        {15, kUp, up},
        {15, kUp, ctrl}}},
      {"a typematic repeat is still one key down",
       {{10, kDown, y}, {11, kRepeat, y}, {12, kRepeat, y}, {13, kUp, y}},
       13,
       {{10, kDown, y}, {11, kRepeat, y}, {12, kRepeat, y}, {13, kUp, y}}},
      {"a key down twice (two of the host's keys for it) is up at its first release",
       {{10, kDown, shift}, {11, kDown, shift}, {12, kUp, shift}},
       15,
       {{10, kDown, shift}, {11, kDown, shift}, {12, kUp, shift}}},
      {"Pause held is let go too (its release sends nothing)",
       {{10, kDown, pause}},
       15,
       {{10, kDown, pause}, {15, kUp, pause}}},
      {"a rewind to before everything leaves nothing", {{10, kDown, y}, {20, kUp, y}}, 10, {}},
  };
  auto text = [](const std::vector<host::KeyLog::Entry>& entries) {
    std::string out;
    for (const auto& e : entries)
      out += std::to_string(e.at) + " " + std::to_string(static_cast<int>(e.kind)) + " " +
             std::to_string(e.key.code) + "/" + std::to_string(static_cast<int>(e.key.family)) +
             "; ";
    return out;
  };
  for (const Case& c : cases) {
    host::KeyLog log;
    for (const auto& e : c.logged) {
      if (e.kind == kRepeat)
        log.AddRepeat(e.at, e.key);
      else
        log.Add(e.at, e.kind == kDown, e.key);
    }
    log.RewindTo(c.rewindTo);
    EXPECT_EQ(text(log.Entries()), text(c.left)) << c.what;
  }
}

namespace {

// The key bytes the keyboard controller handed over, each with its show time, from the trace.
std::vector<std::string> Delivered(const std::function<void(pc::Machine&)>& send, pc::Ns until) {
  pc::Machine m{pc::MachineConfig{}};
  pc::MachineScope scope(m);
  test_support::TraceLines trace;
  m.trace().SetSink(&trace);
  send(m);
  m.AdvanceTo(until);
  std::vector<std::string> keys;
  for (const auto& l : trace.lines)
    if (l.find("\"ev\":\"key\"") != std::string::npos) keys.push_back(l);
  return keys;
}

}  // namespace

// A seek sends again what the live keys sent: the makes, repeats and breaks, at their times.
TEST(KeyLog, ReplaySendsTheBytesTheLiveKeysSent) {
  // The viewer's keys, as the window's thread hands them over: host key, and the PC key it went
  // down as (none: it went up; host key 0: the window lost the keyboard, every key up).
  struct HostKey {
    pc::Ns at;
    int hostKey;
    std::optional<host::PcKey> down;
  };
  const host::PcKey a = Named("a"), ctrl = Named("ctrl"), up{0x48, host::KeyFamily::kExtended},
                    printScreen{0x37, host::KeyFamily::kPrintScreen};
  const std::vector<HostKey> viewer = {
      {100 * kMs, 1, a},  // held past the repeat delay
      {1300 * kMs, 1, {}},
      {1500 * kMs + 333, 2, ctrl},  // between two of the host's turns
      {1700 * kMs, 3, up},          // the repeat goes on with the key pressed last
      {2600 * kMs, 0, {}},          // both up at once
      {2700 * kMs, 4, printScreen},
      {2800 * kMs, 4, {}},
  };
  const pc::Ns end = 3500 * kMs;
  host::KeyLog log;
  const auto live = Delivered(
      [&](pc::Machine& m) {
        // The window's turns: every 2 ms, and at each repeat due.
        host::LiveKeys keys(&log);
        std::size_t next = 0;
        for (pc::Ns turn = 0; turn < end;) {
          m.AdvanceTo(turn);
          for (; next < viewer.size() && viewer[next].at <= m.Now(); ++next) {
            const HostKey& k = viewer[next];
            if (k.hostKey == 0)
              keys.ReleaseAll(m);
            else if (k.down)
              keys.Down(m, k.hostKey, *k.down);
            else
              keys.Up(m, k.hostKey);
          }
          turn = std::min(m.Now() + 2 * kMs, keys.SendRepeats(m));
        }
      },
      end + 100 * kMs);
  // The presses and releases, as the web page's address keeps them.
  EXPECT_EQ(log.Changes().size(), 8u);
  const auto replayed =
      Delivered([&](pc::Machine& m) { log.QueueBefore(m, end); }, end + 100 * kMs);
  EXPECT_EQ(replayed, live);
  // The repeats of A in the 1.2 s it was held, and of the arrow in its 0.9 s.
  const auto count = [&](const std::string& code) {
    return std::count_if(live.begin(), live.end(), [&](const std::string& l) {
      return l.find("\"scancode\":" + code + "}") != std::string::npos;
    });
  };
  EXPECT_GE(count("30"), 1 + 8);  // 1Eh: down, then after 0.5 s about 11 a second
  EXPECT_GE(count("72"), 1 + 4);  // 48h
  EXPECT_EQ(count("157"), 1);     // 9Dh: Ctrl up, once
}

TEST(KeyLog, TimesNeverGoBackAndOnlyEarlierKeysAreQueued) {
  const host::PcKey a = Named("a"), up{0x48, host::KeyFamily::kExtended};
  host::KeyLog log;
  log.Add(50, true, a);
  log.Add(40, false, a);  // late news of an earlier moment: logged at the last time
  log.Add(60, true, up);
  ASSERT_EQ(log.Changes().size(), 3u);
  EXPECT_EQ(log.Changes()[1].at, 50);
  EXPECT_EQ(log.Changes()[2].at, 60);

  // The keyboard sends what was queued in turn: the last byte sent is the last one before the
  // time asked for.
  for (auto [before, last] : {std::pair<pc::Ns, int>{60, 0x9E}, {61, 0x48}}) {
    pc::Machine m{pc::MachineConfig{}};
    pc::MachineScope scope(m);
    log.QueueBefore(m, before);
    m.AdvanceTo(kS);
    EXPECT_FALSE(m.keyboard().HasQueued());
    EXPECT_EQ(m.keyboard().Data(), last) << "before " << before;
  }

  // Let go at a seek back, the arrow's release goes with its prefix.
  log.RewindTo(70);
  std::vector<std::string> codes;
  for (const std::string& l : Delivered([&](pc::Machine& m) { log.QueueBefore(m, 71); }, kS))
    codes.push_back(l.substr(l.find("\"scancode\":")));
  EXPECT_EQ(codes, (std::vector<std::string>{"\"scancode\":30}", "\"scancode\":158}",
                                             "\"scancode\":224}", "\"scancode\":72}",
                                             "\"scancode\":224}", "\"scancode\":200}"}));
}

TEST(Replay, SeekLandsOnThePictureAndSoundOfARunThatPlayedThere) {
  // Keys a viewer pressed: the answer to the sound card question, a tint of the logo long before
  // the seek, a sample just before it that still plays after it, and a key held across it.
  host::KeyLog keys;
  Press(keys, "y", 2 * kS);
  Press(keys, "f3", 200 * kS);
  Press(keys, "5", 499600 * kMs);
  Press(keys, "f2", 499960 * kMs);
  Press(keys, "3", 500200 * kMs);
  const pc::Ns target = 500 * kS;

  Seen played = Play(keys, 0, target);
  double landedAfter = 0;
  Seen sought = Play(keys, target, target, &landedAfter);
  ExpectSame(played, sought, "seek to 500 s");
  // The sound device's first sample after the seek is the one at the time sought, not one
  // from the replay before it.
  EXPECT_EQ(played.firstSample, 0);
  EXPECT_EQ(sought.firstSample, host::LevelSampler::SampleAt(target, Player::kRateHz));
  std::printf("fast-forward to 500 s: %.3f s wall\n", landedAfter);
}

TEST(Replay, StagesStartWhereTheTraceSaysAndNeedTheirKeys) {
  host::SessionOptions o;
  o.keys.push_back({"y", 0});
  // The boot screen and the question take a few seconds, the intro half a minute (see the trace
  // of a run with these keys).
  pc::Ns intro = 0, scroller1 = 0;
  std::string error;
  ASSERT_TRUE(host::StageStartTime(o, "intro", &intro, &error)) << error;
  ASSERT_TRUE(host::StageStartTime(o, "scroller1", &scroller1, &error)) << error;
  EXPECT_GT(intro, 1 * kS);
  EXPECT_LT(intro, 10 * kS);
  EXPECT_GT(scroller1, intro + 20 * kS);

  // Each stage begins after the one before, at the very time of its mark in a traced run.
  const std::string tracePath = ::testing::TempDir() + "velmora_stage_times.jsonl";
  host::SessionOptions traced = o;
  traced.headless = true;
  traced.printLastScreen = false;
  traced.tracePath = tracePath;
  ASSERT_EQ(host::RunHeadless(traced, &error), 0) << error;
  std::ifstream trace(tracePath);
  std::stringstream traceText;
  traceText << trace.rdbuf();
  trace.close();  // (Windows removes no open file)
  std::filesystem::remove(tracePath);
  auto tracedAt = [&](const std::string& stage) -> pc::Ns {
    std::istringstream lines(traceText.str());
    const std::string mark = "\"ev\":\"stage\",\"name\":\"" + stage + "\",\"phase\":\"begin\"";
    for (std::string l; std::getline(lines, l);) {
      if (l.find(mark) == std::string::npos) continue;
      // "t":SECONDS.NANOSECONDS, nine digits after the point.
      const std::size_t t = l.find("\"t\":") + 4, point = l.find('.', t);
      return std::stoll(l.substr(t, point - t)) * kS + std::stoll(l.substr(point + 1, 9));
    }
    return -1;
  };
  EXPECT_EQ(intro, tracedAt("intro"));
  EXPECT_EQ(scroller1, tracedAt("scroller1"));
  pc::Ns before = scroller1;
  for (const char* stage : {"fadein", "scroller2", "wipe", "scroller3"}) {
    pc::Ns at = 0;
    ASSERT_TRUE(host::StageStartTime(o, stage, &at, &error)) << stage << ": " << error;
    EXPECT_GT(at, before) << stage;
    EXPECT_EQ(at, tracedAt(stage)) << stage;
    before = at;
  }

  // A later answer moves every stage by as much.
  host::SessionOptions late = o;
  late.keys[0].at = 5 * kS;
  pc::Ns lateIntro = 0;
  ASSERT_TRUE(host::StageStartTime(late, "intro", &lateIntro, &error)) << error;
  EXPECT_GT(lateIntro, intro);

  // The search writes none of the run's outputs: those belong to the run that follows it.
  const std::string dir = ::testing::TempDir() + "velmora_stage_search_";
  host::SessionOptions resolve = o;
  resolve.window.startAtStage = "intro";
  resolve.tracePath = dir + "t.jsonl";
  resolve.wavPath = dir + "s.wav";
  resolve.screenshots.push_back({1 * kS, dir + "p.png"});
  ASSERT_TRUE(host::ResolveStartAt(resolve, &error)) << error;
  EXPECT_EQ(resolve.window.startAt, intro);
  for (const auto& path : {resolve.tracePath, resolve.wavPath, resolve.screenshots[0].path})
    EXPECT_FALSE(std::filesystem::exists(path)) << path;

  // Without an answer the show waits at the question and never gets there; with Esc in the
  // scroller it ends first.
  host::SessionOptions none;
  EXPECT_FALSE(host::StageStartTime(none, "intro", &intro, &error));
  EXPECT_NE(error.find("--start-at intro: the show does not get there: the show waits for a key"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("(script them, e.g. --press y@0)"), std::string::npos) << error;
  host::SessionOptions quits = o;
  quits.keys.push_back({"esc", 40 * kS});
  EXPECT_FALSE(host::StageStartTime(quits, "scroller3", &intro, &error));
  EXPECT_NE(error.find("the show ends at"), std::string::npos) << error;
}

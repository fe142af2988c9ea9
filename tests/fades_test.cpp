// The fade-in after the first text: its palette on every frame, where it ends, how long it takes,
// and that without sound it leaves the voice driver alone.
#include "warp/fades.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "assets/logo_pic.h"
#include "assets/sample_bank.h"
#include "demo/state.h"
#include "host/run/session.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/vga.h"
#include "warp/wipe_tables.h"

namespace {

class Lines : public pc::TraceSink {
 public:
  void Line(std::string_view json) override { lines.emplace_back(json); }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(what) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

// Counts retraces and keeps, for every frame, the grey each palette entry shows during it. The
// show writes the DAC just after a retrace begins, so what frame n shows is seen at retrace n+1.
class GreyLog : public pc::HostLink {
 public:
  void OnFrame(pc::Machine& m) override {
    ++frames;
    if (frames < 2) return;
    std::vector<int> greys(256);
    for (int e = 0; e < 256; ++e) {
      greys[e] = m.vga().Dac(e, 0);
      if (m.vga().Dac(e, 1) != greys[e] || m.vga().Dac(e, 2) != greys[e]) greys[e] = -1;
    }
    shown.push_back(greys);  // shown[n - 1]: frame n
  }
  int Shown(int frame, int entry) const { return shown.at(frame - 1).at(entry); }
  int frames = 0;
  std::vector<std::vector<int>> shown;
};

// The warp screen as the first scroller run leaves it: mode 13h, the logo, a black palette.
struct WarpScreen {
  pc::Machine m;
  pc::MachineScope scope{m};
  GreyLog log;
  Lines trace;
  WarpScreen() {
    ResetShowState();
    m.SetHost(&log);
    m.trace().SetSink(&trace);
    m.vga().SetMode(0x13);
    SetGreys(WarpPalette, 0, 255);
    pc::MoveToA000(0, kLogoPic, 51200);
    log.frames = 0;
    log.shown.clear();
  }
};

TEST(WarpFadeIn, EndsOnTheBevelGreysWithTheEmblemBlack) {
  WarpScreen w;
  WarpFadeIn();
  for (int e = 0; e < 256; ++e) {
    int want = e >= 20 && e <= 119 ? TargetGreys[e] : e >= 120 && e <= 122 ? 0 : 44;
    EXPECT_EQ(WarpPalette[e], want) << "WarpPalette entry " << e;
  }
  // The DAC shows the same for 20..122 and nothing else was written.
  for (int e = 0; e < 255; ++e) {
    int want = e >= 20 && e <= 122 ? WarpPalette[e] : 0;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(w.m.vga().Dac(e, c), want) << "DAC entry " << e;
  }
  EXPECT_EQ(SoundOn, 0);
}

TEST(WarpFadeIn, WithoutSoundTakes228FramesAndMakesNoDriverCall) {
  WarpScreen w;
  WarpFadeIn();
  EXPECT_EQ(w.log.frames, 228);
  EXPECT_EQ(w.trace.Count("\"ev\":\"voice\""), 0);
}

// Flash (frames 1-90, two a level), settle (91-114, two a step), emblem out (115-228).
TEST(WarpFadeIn, FlashSettleAndEmblemFrameByFrame) {
  WarpScreen w;
  WarpFadeIn();
  ASSERT_EQ(w.log.shown.size(), 227u);
  struct Case {
    int frame, entry, grey;
  };
  const Case cases[] = {
      {1, 20, 0},     {2, 60, 0},     {3, 60, 1},     {4, 122, 1},    {44, 100, 21},
      {89, 21, 44},   {90, 120, 44},  {91, 20, 43},   {91, 21, 45},   {91, 62, 44},
      {91, 120, 45},  {92, 122, 43},  {113, 20, 32},  {113, 21, 56},  {114, 119, 56},
      {114, 120, 56}, {114, 121, 44}, {114, 122, 32}, {115, 120, 55}, {115, 121, 43},
      {115, 122, 31}, {115, 62, 44},  {175, 122, 1},  {177, 122, 0},  {177, 121, 12},
      {223, 120, 1},  {225, 120, 0},  {227, 121, 0},  {227, 21, 56},  {227, 80, 32},
  };
  for (const Case& c : cases)
    EXPECT_EQ(w.log.Shown(c.frame, c.entry), c.grey)
        << "frame " << c.frame << ", entry " << c.entry;
  // Every frame shows greys only, and the entries outside 20..122 stay black.
  for (int f = 1; f <= 227; ++f)
    for (int e = 0; e < 255; ++e) {
      if (e >= 20 && e <= 122)
        ASSERT_GE(w.log.Shown(f, e), 0) << "frame " << f << ", entry " << e;
      else
        ASSERT_EQ(w.log.Shown(f, e), 0) << "frame " << f << ", entry " << e;
    }
}

}  // namespace

// Whole runs of the show: where the two stages sit in the trace, and Esc during the fade-in.
namespace {

struct Stage {
  long long beginFrame = -1, endFrame = -1;
};

struct TracedRun {
  int status = -1;
  std::vector<std::string> lines;
  Stage Find(const std::string& name) const {
    Stage s;
    for (const auto& l : lines) {
      if (l.find("\"ev\":\"stage\",\"name\":\"" + name + "\"") == std::string::npos) continue;
      long long frame = std::stoll(l.substr(l.find("\"frame\":") + 8));
      (l.find("\"begin\"") != std::string::npos ? s.beginFrame : s.endFrame) = frame;
    }
    return s;
  }
  // A console line that ends with text.
  bool HasText(const std::string& text) const {
    const std::string tail = text + "\"}";
    for (const auto& l : lines)
      if (l.find("\"ev\":\"text\"") != std::string::npos && l.size() >= tail.size() &&
          l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    return false;
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(what) != std::string::npos;
    return n;
  }
};

TracedRun RunWholeShow(const std::string& name, const std::vector<host::KeyScript>& keys,
                       const std::vector<host::ScreenshotRequest>& shots = {}, bool card = false) {
  host::SessionOptions options;
  options.screenshots = shots;
  options.headless = true;
  options.machine.sound.present = card;
  options.keys = keys;
  // With a card the boot screen asks whether to use the settings it found: typed ahead.
  if (card) options.keys.insert(options.keys.begin(), host::KeyScript{"y", pc::kNsPerSecond / 10});
  options.tracePath = testing::TempDir() + "velmora_" + name + ".jsonl";
  TracedRun run;
  std::string error;
  run.status = host::RunHeadless(options, &error);
  EXPECT_TRUE(error.empty()) << error;
  std::ifstream in(options.tracePath);
  for (std::string l; std::getline(in, l);) run.lines.push_back(l);
  std::remove(options.tracePath.c_str());
  return run;
}

pc::Ns FrameTime(long long frame) {
  return pc::FrameStart(frame);
}

TEST(WarpStages, WithoutACardTheFadeInTakes228FramesAndTheWipeStage1076) {
  TracedRun run = RunWholeShow("stages", {});
  EXPECT_EQ(run.status, 0);
  Stage fade = run.Find("fadein"), wipe = run.Find("wipe");
  EXPECT_EQ(fade.endFrame - fade.beginFrame, 228);
  // Two palette writes, the emblem in 114 frames, the passes 330 + 120 + 150 + 150 frames and
  // two pauses of 105 frames.
  EXPECT_EQ(wipe.endFrame - wipe.beginFrame, 2 + 114 + 750 + 210);
  EXPECT_EQ(run.Count("\"ev\":\"voice\""), 0);
}

TEST(WarpStages, EscDuringTheFadeInLetsItFinishThenEndsTheShow) {
  Stage fade = RunWholeShow("fade_times", {}).Find("fadein");
  ASSERT_GT(fade.beginFrame, 0);
  const pc::Ns mid = (FrameTime(fade.beginFrame) + FrameTime(fade.endFrame)) / 2;
  TracedRun run = RunWholeShow("fade_esc", {{"esc", mid}});
  EXPECT_EQ(run.status, 0);
  Stage escFade = run.Find("fadein");
  EXPECT_EQ(escFade.beginFrame, fade.beginFrame);
  EXPECT_EQ(escFade.endFrame, fade.endFrame);
  long long escFrame = -1;  // the make code of Esc reached the keyboard during the fade
  for (const auto& l : run.lines)
    if (l.find("\"ev\":\"key\",\"scancode\":1}") != std::string::npos)
      escFrame = std::stoll(l.substr(l.find("\"frame\":") + 8));
  EXPECT_GT(escFrame, fade.beginFrame);
  EXPECT_LT(escFrame, fade.endFrame);
  EXPECT_EQ(run.Find("scroller2").beginFrame, -1);
  EXPECT_EQ(run.Find("wipe").beginFrame, -1);
  EXPECT_TRUE(run.HasText("Terminated by pressing Esc."));
}

// With VELMORA_SCREENSHOT_DIR set, writes three pictures of the stages (for the README): the
// logo at rest in its bevel greys just after the fade-in, the THE cells alone in the pause after
// the first wipe, and END flipping in.
TEST(WarpStages, Screenshots) {
  const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set VELMORA_SCREENSHOT_DIR to write the screenshots";
  TracedRun first = RunWholeShow("shot_times", {});
  const long long fadeEnd = first.Find("fadein").endFrame, wipe = first.Find("wipe").beginFrame;
  ASSERT_GT(fadeEnd, 0);
  ASSERT_GT(wipe, 0);
  // A shot at FrameStart(n) is the picture handed over at retrace n. The wipe stage spends 116
  // frames before the first pass (330 frames), then pauses 105; B takes 120, C flips in over 150.
  const std::string d = std::string(dir) + "/";
  const std::vector<host::ScreenshotRequest> shots = {
      {FrameTime(fadeEnd + 1), d + "warp_logo_at_rest.png"},
      {FrameTime(wipe + 116 + 330 + 50), d + "warp_the_alone.png"},
      {FrameTime(wipe + 116 + 330 + 105 + 120 + 3 * 30 + 1), d + "warp_end_flipping_in.png"},
  };
  TracedRun run = RunWholeShow("shots", {}, shots);
  EXPECT_EQ(run.status, 0);
  for (const auto& s : shots) {
    std::ifstream png(s.path, std::ios::binary);
    EXPECT_TRUE(png.good()) << s.path;
  }
}

// Playing time of a one-shot sample slot: its voice data at the rate of its time constant.
pc::Ns SampleLengthNs(int slot) {
  const std::uint8_t* block = kSampleImage + kSampleFileOffset[slot] + 26;
  EXPECT_EQ(block[0], 1) << "slot " << slot << " starts with voice data";
  const std::uint32_t length = block[1] | block[2] << 8 | block[3] << 16;
  EXPECT_EQ(block[4 + length], 0) << "slot " << slot << " is one block";
  return static_cast<pc::Ns>(length - 2) * (256 - block[4]) * pc::kNsPerUs;
}

struct VoiceCall {
  pc::Ns t;
  std::string call;  // "fn":8 or "fn":6,"slot":9 ...
};

// The voice calls between a stage's begin and end marks.
std::vector<VoiceCall> VoiceCallsIn(const TracedRun& run, const std::string& stage) {
  std::vector<VoiceCall> out;
  bool in = false;
  for (const auto& l : run.lines) {
    if (l.find("\"name\":\"" + stage + "\"") != std::string::npos)
      in = l.find("\"begin\"") != std::string::npos;
    if (!in || l.find("\"ev\":\"voice\"") == std::string::npos) continue;
    const std::string t = l.substr(5, l.find(',') - 5);  // seconds, nine decimals
    const pc::Ns ns = std::stoll(t.substr(0, t.find('.'))) * pc::kNsPerSecond +
                      std::stoll(t.substr(t.find('.') + 1));
    std::string call = l.substr(l.find("\"fn\""));
    call.pop_back();
    out.push_back({ns, call});
  }
  return out;
}

TEST(WarpStages, WithSoundTheFadeInWaitsForSamplesNineAndTenThenStartsOne) {
  TracedRun run = RunWholeShow("sound", {}, {}, true);
  EXPECT_EQ(run.status, 0);
  std::vector<VoiceCall> calls = VoiceCallsIn(run, "fadein");
  std::vector<std::string> names;
  for (const auto& c : calls) names.push_back(c.call);
  EXPECT_EQ(names,
            (std::vector<std::string>{"\"fn\":8", "\"fn\":6,\"slot\":9", "\"fn\":8",
                                      "\"fn\":6,\"slot\":10", "\"fn\":8", "\"fn\":6,\"slot\":1"}));
  ASSERT_EQ(calls.size(), 6u);
  // Sample 9 outlasts the 228 frames of the picture; each next sample starts as the last ends.
  const pc::Ns nine = SampleLengthNs(9), ten = SampleLengthNs(10);
  ASSERT_GT(nine, pc::FrameStart(228));
  const double slack = 5.0 * pc::kNsPerMs;  // the driver's card programming and the poll
  EXPECT_NEAR(static_cast<double>(calls[3].t - calls[1].t), static_cast<double>(nine), slack);
  EXPECT_NEAR(static_cast<double>(calls[5].t - calls[3].t), static_cast<double>(ten), slack);
  Stage fade = run.Find("fadein");
  EXPECT_GT(fade.endFrame - fade.beginFrame, 228);
}

// Esc, and a sample key, during the fade-in: neither touches the driver (SoundOn is held at 0),
// the fade-in and its samples play out, then the show ends.
TEST(WarpStages, WithSoundEscAndSampleKeysDuringTheFadeInChangeNothingInIt) {
  TracedRun plain = RunWholeShow("sound_times", {}, {}, true);
  Stage fade = plain.Find("fadein");
  ASSERT_GT(fade.beginFrame, 0);
  const pc::Ns mid = (FrameTime(fade.beginFrame) + FrameTime(fade.endFrame)) / 2;
  TracedRun run =
      RunWholeShow("sound_esc", {{"3", mid - pc::kNsPerSecond}, {"esc", mid}}, {}, true);
  EXPECT_EQ(run.status, 0);
  Stage escFade = run.Find("fadein");
  EXPECT_EQ(escFade.beginFrame, fade.beginFrame);
  EXPECT_EQ(escFade.endFrame, fade.endFrame);
  std::vector<VoiceCall> a = VoiceCallsIn(plain, "fadein"), b = VoiceCallsIn(run, "fadein");
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].t, b[i].t);
    EXPECT_EQ(a[i].call, b[i].call);
  }
  EXPECT_EQ(run.Find("scroller2").beginFrame, -1);
  EXPECT_TRUE(run.HasText("Terminated by pressing Esc."));
}

}  // namespace

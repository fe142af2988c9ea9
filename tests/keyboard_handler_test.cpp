// The warp part's keyboard handler: what every kind of key byte does, the typematic repeat of a
// digit key, the BIOS left without keys, and interrupt 9 given back at every way out.
#include "sound/keyboard_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/sample_bank.h"
#include "demo/state.h"
#include "demo/velmora.h"
#include "pc/audio.h"
#include "pc/bios.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "pc/vga.h"

namespace {

// A driver call as the trace shows it; slot is -1 where the call names none.
struct VoiceCall {
  int fn;
  int slot;
  bool operator==(const VoiceCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const VoiceCall& c) {
  return os << "{fn " << c.fn << ", slot " << c.slot << "}";
}

int Field(const std::string& line, const std::string& key) {
  auto p = line.find("\"" + key + "\":");
  return p == std::string::npos ? -1 : std::atoi(line.c_str() + p + key.size() + 3);
}

class VoiceCalls : public pc::TraceSink {
 public:
  void Line(std::string_view json) override {
    std::string l(json);
    if (l.find("\"ev\":\"voice\"") != std::string::npos)
      calls.push_back({Field(l, "fn"), Field(l, "slot")});
  }
  std::vector<VoiceCall> calls;
};

// A machine with the sample slots as the keyboard unit's start leaves them and the handler
// installed; keys are typed from one second on, a tenth of a second apart.
class KeyboardFixture : public testing::Test {
 protected:
  KeyboardFixture() : scope_(m_) {
    ResetShowState();
    m_.trace().SetSink(&voice_);
    for (int k = 1; k <= 10; ++k) Samples[k] = kSampleImage + kSampleFileOffset[k];
    KeyboardUnitStart();
    biosHandler_ = m_.ReadVector(9);
    InstallKeyboardHandler();
    ColourMode = 4;  // a tint no F key between F1 and F7 gives by accident
  }

  void Type(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) m_.keyboard().Queue(next_ += pc::kNsPerSecond / 10, b);
    m_.AdvanceTo(next_ + pc::kNsPerSecond / 10);
  }

  pc::Machine m_;
  pc::MachineScope scope_;
  VoiceCalls voice_;
  pc::FarProc biosHandler_ = nullptr;
  pc::Ns next_ = pc::kNsPerSecond;
};

struct KeyCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  int soundOn;
  int colourMode;  // after the bytes; the fixture starts at 4
  int escape;      // EscapePressed and ScrollAbort alike
  std::vector<VoiceCall> voice;
};

const std::vector<KeyCase> kKeyCases = {
    {"Esc, sound on: both flags, and the sound stops", {0x01, 0x81}, 1, 4, 1, {{8, -1}}},
    {"Esc, sound off: both flags only", {0x01, 0x81}, 0, 4, 1, {}},
    {"F1", {0x3B, 0xBB}, 1, 1, 0, {}},
    {"F2", {0x3C}, 1, 2, 0, {}},
    {"F3", {0x3D}, 1, 3, 0, {}},
    {"F5", {0x3F}, 1, 5, 0, {}},
    {"F6", {0x40}, 1, 6, 0, {}},
    {"F7", {0x41, 0xC1}, 1, 7, 0, {}},
    {"F7 then F1", {0x41, 0x3B}, 1, 1, 0, {}},
    {"F7 then F4", {0x41, 0x3E}, 1, 4, 0, {}},
    {"F8 to F12 do nothing",
     {0x42, 0xC2, 0x43, 0xC3, 0x44, 0xC4, 0x57, 0xD7, 0x58, 0xD8},
     1,
     4,
     0,
     {}},
    {"key 1 plays slot 1", {0x02, 0x82}, 1, 4, 0, {{8, -1}, {6, 1}}},
    {"key 2 plays slot 2", {0x03}, 1, 4, 0, {{8, -1}, {6, 2}}},
    {"key 3 plays slot 6", {0x04}, 1, 4, 0, {{8, -1}, {6, 6}}},
    {"key 4 plays slot 4", {0x05}, 1, 4, 0, {{8, -1}, {6, 4}}},
    {"key 5 plays slot 3", {0x06}, 1, 4, 0, {{8, -1}, {6, 3}}},
    {"key 6 plays slot 5", {0x07}, 1, 4, 0, {{8, -1}, {6, 5}}},
    {"key 7 plays slot 7", {0x08}, 1, 4, 0, {{8, -1}, {6, 7}}},
    {"key 8 plays slot 8", {0x09, 0x89}, 1, 4, 0, {{8, -1}, {6, 8}}},
    {"keys 9 and 0 do nothing", {0x0A, 0x8A, 0x0B, 0x8B}, 1, 4, 0, {}},
    {"digit keys with sound off do nothing",
     {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09},
     0,
     4,
     0,
     {}},
    {"Shift held with key 2 still plays", {0x2A, 0x03, 0x83, 0xAA}, 1, 4, 0, {{8, -1}, {6, 2}}},
    {"Ctrl and Alt held with key 1 still play",
     {0x1D, 0x38, 0x02, 0x82, 0xB8, 0x9D},
     1,
     4,
     0,
     {{8, -1}, {6, 1}}},
    {"modifiers alone do nothing",
     {0x2A, 0xAA, 0x36, 0xB6, 0x1D, 0x9D, 0x38, 0xB8, 0xE0, 0x1D, 0xE0, 0x9D, 0xE0, 0x38, 0xE0,
      0xB8},
     1,
     4,
     0,
     {}},
    {"releases alone do nothing", {0x81, 0x82, 0x83, 0x84, 0x89, 0xBB, 0xC1}, 1, 4, 0, {}},
    {"keypad digits do nothing",
     {0x4F, 0xCF, 0x50, 0xD0, 0x51, 0xD1, 0x4B, 0xCB, 0x4C, 0xCC,
      0x4D, 0xCD, 0x47, 0xC7, 0x48, 0xC8, 0x49, 0xC9, 0x52, 0xD2},
     1,
     4,
     0,
     {}},
    {"grey keys in their Num Lock form do nothing",
     {0xE0, 0x2A, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0xAA, 0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0,
      0xAA},
     1,
     4,
     0,
     {}},
    {"keypad Enter and slash do nothing",
     {0xE0, 0x1C, 0xE0, 0x9C, 0xE0, 0x35, 0xE0, 0xB5},
     1,
     4,
     0,
     {}},
    {"Pause does nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 1, 4, 0, {}},
    {"letters and Space do nothing", {0x15, 0x95, 0x31, 0xB1, 0x39, 0xB9, 0x1C, 0x9C}, 1, 4, 0, {}},
};

TEST_F(KeyboardFixture, EachKeyByteDoesWhatItsKeyIsFor) {
  m_.Out(0x61, 0x03);  // port B: speaker gate and data on; the acknowledge must leave them so
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    ColourMode = 4;
    EscapePressed = ScrollAbort = 0;
    SoundOn = static_cast<std::uint8_t>(c.soundOn);
    voice_.calls.clear();
    Type(c.bytes);
    EXPECT_EQ(ColourMode, c.colourMode);
    EXPECT_EQ(EscapePressed, c.escape);
    EXPECT_EQ(ScrollAbort, c.escape);
    EXPECT_EQ(voice_.calls, c.voice);
    EXPECT_FALSE(m_.bios().KeyWaiting()) << "a key reached the BIOS";
    EXPECT_EQ(m_.In(0x61), 0x03);
  }
}

// Held, the key repeats as the keyboard does by default (after 500 ms, then about 10.9 a second);
// each repeat is a new make code and starts the sample again from its beginning.
TEST_F(KeyboardFixture, AHeldDigitKeyRestartsItsSampleAtEveryRepeat) {
  SoundOn = 1;
  const pc::Ns t0 = 2 * pc::kNsPerSecond;
  std::vector<pc::Ns> makes = {t0, t0 + 500 * pc::kNsPerMs};
  for (int i = 1; i <= 5; ++i) makes.push_back(makes[1] + i * 92 * pc::kNsPerMs);
  for (pc::Ns t : makes) m_.keyboard().Queue(t, 0x06);  // key 5
  m_.keyboard().Queue(makes.back() + 50 * pc::kNsPerMs, 0x86);
  m_.AdvanceTo(makes.back() + pc::kNsPerSecond);
  std::vector<VoiceCall> want;
  for (std::size_t i = 0; i < makes.size(); ++i) want.insert(want.end(), {{8, -1}, {6, 3}});
  EXPECT_EQ(voice_.calls, want);
}

TEST_F(KeyboardFixture, KeysReachTheBiosAgainOnceTheOldHandlerIsBack) {
  Type({0x1E, 0x9E});  // A
  EXPECT_FALSE(m_.bios().KeyWaiting());
  RestoreKeyboardHandler();
  EXPECT_EQ(KeyboardHooked, 0);
  EXPECT_EQ(m_.ReadVector(9), biosHandler_);
  Type({0x1E, 0x9E});
  EXPECT_TRUE(m_.bios().KeyWaiting());
}

// --- Interrupt 9 at the way out
// ---------------------------------------------------------------------

std::vector<std::string> gExitOrder;
pc::FarProc gVectorAtFarewell = nullptr;

// Stands in for the farewell text, hooked before the keyboard unit as the boot screen hooks it.
pc::FarProc gFarewellNext = nullptr;
void StandInFarewell() {
  gExitOrder.push_back("farewell");
  gVectorAtFarewell = pc::M().ReadVector(9);
  pc::M().runTime().ExitChain() = gFarewellNext;
}

void StartUpAsTheShowDoes() {
  for (int k = 1; k <= 10; ++k) Samples[k] = kSampleImage + kSampleFileOffset[k];
  gFarewellNext = pc::ExitChain();
  pc::ExitChain() = &StandInFarewell;
  KeyboardUnitStart();
  InstallKeyboardHandler();
}

void ErrorInTheWarpPart() {
  StartUpAsTheShowDoes();
  pc::M().Spend(3 * pc::kNsPerSecond);
  pc::RunError(201);
}

void HaltInTheWarpPart() {
  StartUpAsTheShowDoes();
  pc::Halt(0);
}

void NormalEnd() {
  StartUpAsTheShowDoes();
  RestoreKeyboardHandler();
  pc::Halt(0);
}

// Someone sets interrupt 9 after the handler was restored; the exit must leave it alone.
void KeyHandlerOfLater() {}
void RestoreThenVectorChangedElsewhere() {
  StartUpAsTheShowDoes();
  RestoreKeyboardHandler();
  pc::SetIntVec(9, &KeyHandlerOfLater);
  pc::Halt(0);
}

struct ExitCase {
  const char* what;
  void (*program)();
  int code;
  bool laterHandler;
};

TEST(KeyboardExit, InterruptNineIsBackAtEveryWayOutBeforeTheFarewellRuns) {
  const ExitCase cases[] = {
      {"run-time error in the warp part", &ErrorInTheWarpPart, 201, false},
      {"halt with the handler installed", &HaltInTheWarpPart, 0, false},
      {"normal end", &NormalEnd, 0, false},
      {"vector changed after the restore", &RestoreThenVectorChangedElsewhere, 0, true},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Machine m;
    pc::MachineScope scope(m);
    ResetShowState();
    gExitOrder.clear();
    const pc::FarProc bios = m.ReadVector(9);
    const int code = m.runTime().Run(c.program);
    EXPECT_EQ(code, c.code);
    const pc::FarProc want = c.laterHandler ? &KeyHandlerOfLater : bios;
    EXPECT_EQ(m.ReadVector(9), want);
    EXPECT_EQ(gVectorAtFarewell, want);  // already back when the farewell runs
    EXPECT_EQ(KeyboardHooked, 0);
    EXPECT_EQ(gExitOrder, std::vector<std::string>{"farewell"});
    EXPECT_EQ(m.runTime().ExitChain(), nullptr);
  }
}

}  // namespace

// --- The whole show, with a card
// ------------------------------------------------------------------

struct Level {
  pc::Ns t;
  std::uint8_t level;
};

class LevelLog : public pc::AudioSink {
 public:
  void OnLevel(pc::Ns t, std::uint8_t level) override { levels.push_back({t, level}); }
  // The card's output at time t.
  int At(pc::Ns t) const {
    int out = 128;
    for (const Level& l : levels) {
      if (l.t > t) break;
      out = l.level;
    }
    return out;
  }
  std::vector<Level> levels;
};

class AllLines : public pc::TraceSink {
 public:
  void Line(std::string_view json) override { lines.emplace_back(json); }
  std::vector<std::string> lines;
};

// Runs the show with a card, accepting its settings; at the given warp frames the keys' make
// codes are sent (their breaks 50 ms later).
struct CardShow : public pc::HostLink {
  struct Key {
    int warpFrame;
    std::uint8_t code;
    pc::Ns sentAt = -1;
  };
  std::vector<Key> keys;
  pc::Ns firstWarpFrameAt = -1;
  int warpFrames = 0;
  void OnFrame(pc::Machine& m) override {
    if (m.vga().Mode() != 0x13) return;
    if (warpFrames++ == 0) firstWarpFrameAt = m.Now();
    for (Key& k : keys) {
      if (k.warpFrame != warpFrames) continue;
      k.sentAt = m.Now();
      m.keyboard().Queue(k.sentAt, k.code);
      m.keyboard().Queue(k.sentAt + 50 * pc::kNsPerMs, static_cast<std::uint8_t>(k.code | 0x80));
    }
  }
};

struct TracedCall {
  pc::Ns t;
  int fn, slot;
};

std::vector<TracedCall> VoiceTrace(const std::vector<std::string>& lines) {
  std::vector<TracedCall> out;
  for (const auto& l : lines)
    if (l.find("\"ev\":\"voice\"") != std::string::npos)
      out.push_back({static_cast<pc::Ns>(std::stod(l.substr(5)) * 1e9 + 0.5), Field(l, "fn"),
                     Field(l, "slot")});
  return out;
}

int RunCardShow(CardShow& show, LevelLog& audio, AllLines& trace) {
  pc::MachineConfig config;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  m.trace().SetSink(&trace);
  m.SetAudioSink(&audio);
  m.SetHost(&show);
  m.LoadImage(VelmoraImage());
  m.keyboard().Queue(0, 0x15);  // Y: use the settings found
  m.keyboard().Queue(50 * pc::kNsPerMs, 0x95);
  ResetShowState();
  const pc::FarProc bios = m.ReadVector(9);
  const int code = m.runTime().Run(&VelmoraProgram);
  EXPECT_EQ(m.ReadVector(9), bios);
  return code;
}

TEST(KeyboardShow, TheGrooveStartsWithTheWarpPartAndEscSilencesItAtOnce) {
  CardShow show;
  show.keys = {{300, 0x01}};  // Esc during the first text
  LevelLog audio;
  AllLines trace;
  EXPECT_EQ(RunCardShow(show, audio, trace), 0);
  const pc::Ns escAt = show.keys[0].sentAt;
  std::vector<TracedCall> calls = VoiceTrace(trace.lines);

  const pc::Ns frameNs = pc::kNsPerSecond * 800 * 449 / 25175000;
  auto start =
      std::find_if(calls.begin(), calls.end(), [](const TracedCall& c) { return c.fn == 6; });
  ASSERT_NE(start, calls.end());
  EXPECT_EQ(start->slot, 1);
  EXPECT_LE(std::abs(start->t - show.firstWarpFrameAt), frameNs);
  // It is heard: the card's output moves within the first milliseconds of the start.
  auto firstSound = std::find_if(audio.levels.begin(), audio.levels.end(),
                                 [&](const Level& l) { return l.t >= start->t && l.level != 128; });
  ASSERT_NE(firstSound, audio.levels.end());
  EXPECT_LT(firstSound->t - start->t, 2 * pc::kNsPerMs);

  // Esc: the handler stops the sound at once, and nothing plays after that.
  auto stop = std::find_if(calls.begin(), calls.end(),
                           [&](const TracedCall& c) { return c.t >= escAt && c.fn == 8; });
  ASSERT_NE(stop, calls.end());
  EXPECT_LT(stop->t - escAt, 2 * pc::kNsPerMs);
  ASSERT_LT(stop + 1, calls.end());
  EXPECT_EQ((stop + 1)->fn, 9) << "only the terminate follows the stop";
  int changes = 0;
  for (const Level& l : audio.levels)
    if (l.t > stop->t && l.t < (stop + 1)->t) ++changes;
  EXPECT_EQ(changes, 0) << "the card kept playing after Esc";

  // The way out: both lines, then the farewell terminates the driver.
  std::vector<std::string> texts;
  std::size_t tooBadLine = 0, terminateLine = 0;
  for (std::size_t i = 0; i < trace.lines.size(); ++i) {
    const std::string& l = trace.lines[i];
    if (l.find("\"ev\":\"text\"") != std::string::npos)
      texts.push_back(l.substr(l.find("\"line\"")));
    if (l.find("Too bad") != std::string::npos) tooBadLine = i;
    if (l.find("\"ev\":\"voice\",\"fn\":9") != std::string::npos) terminateLine = i;
  }
  // (The console's trace keeps text written without a line end and puts it in front of the next
  // line, so the first line is matched by its end.)
  const std::string terminated = "Terminated by pressing Esc.\"}";
  auto it = std::find_if(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.size() >= terminated.size() &&
           t.compare(t.size() - terminated.size(), terminated.size(), terminated) == 0;
  });
  ASSERT_NE(it, texts.end());
  ASSERT_NE(it + 1, texts.end());
  EXPECT_EQ(*(it + 1), "\"line\":\"Now you haven't seen the entire demo...     Too bad\"}");
  EXPECT_GT(terminateLine, tooBadLine);
}

// Key 3 during the first text: the handler stops the groove and the card plays slot 6 from its
// first sample on, within a millisecond of the key.
TEST(KeyboardShow, KeyThreeStartsSlotSixFromItsFirstSample) {
  CardShow show;
  show.keys = {{200, 0x04}, {400, 0x01}};  // key 3, then Esc to end the show early
  LevelLog audio;
  AllLines trace;
  EXPECT_EQ(RunCardShow(show, audio, trace), 0);
  const pc::Ns keyAt = show.keys[0].sentAt;
  std::vector<TracedCall> calls = VoiceTrace(trace.lines);
  auto start = std::find_if(calls.begin(), calls.end(),
                            [&](const TracedCall& c) { return c.t >= keyAt && c.fn == 6; });
  ASSERT_NE(start, calls.end());
  ASSERT_GT(start - calls.begin(), 0);
  EXPECT_EQ((start - 1)->fn, 8);
  EXPECT_EQ(start->slot, 6);
  EXPECT_LT(start->t - keyAt, pc::kNsPerMs);

  // The card's output from there on is slot 6's voice data, one sample every 100 us.
  const std::uint8_t* pcm = kSampleImage + kSampleFileOffset[6] + 32 + 6;
  const pc::Ns periodNs = 100 * pc::kNsPerUs;
  bool found = false;
  for (pc::Ns lead = 0; lead < pc::kNsPerMs && !found; lead += pc::kNsPerUs) {
    int i = 0;
    for (; i < 2000; ++i)
      if (audio.At(start->t + lead + i * periodNs + periodNs / 2) != pcm[i]) break;
    found = i == 2000;
  }
  EXPECT_TRUE(found) << "the first 2000 samples after the key are not slot 6's";
}

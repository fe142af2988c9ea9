// The warp part's keyboard handler: what every kind of key byte does, the typematic repeat of a
// digit key, the BIOS left without keys, and interrupt 9 given back at every way out.
#include "sound/keyboard_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/sample_bank.h"
#include "demo/state.h"
#include "pc/bios.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/run_time.h"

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

// Host keys to set-1 scan codes, and the keyboard's typematic repeat.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/keys/pc_keys.h"
#include "host/run/session.h"
#include "host/sdl/sdl_keys.h"
#include "pc/machine.h"

using host::KeyFamily;
using host::PcKey;
using Bytes = std::vector<std::uint8_t>;

TEST(HostKeys, NamedKeysAreTheirUsPositions) {
  const std::pair<const char*, std::uint8_t> table[] = {
      {"esc", 0x01},   {"1", 0x02},  {"9", 0x0A},   {"0", 0x0B},   {"q", 0x10},   {"p", 0x19},
      {"enter", 0x1C}, {"a", 0x1E},  {"l", 0x26},   {"z", 0x2C},   {"m", 0x32},   {"space", 0x39},
      {"f1", 0x3B},    {"f7", 0x41}, {"f10", 0x44}, {"f11", 0x57}, {"f12", 0x58}, {"y", 0x15}};
  for (auto [name, code] : table) {
    auto k = host::NamedKey(name);
    ASSERT_TRUE(k) << name;
    EXPECT_EQ(k->code, code) << name;
    EXPECT_EQ(k->family, KeyFamily::kPlain) << name;
  }
  for (const char* name : {"", "tab", "F1", "f0", "f13", "f01", "10", "A", "escape"})
    EXPECT_FALSE(host::NamedKey(name)) << name;
}

// Scripts name a key with the modifiers held around it, in the order they go down. Break is sent
// only with Ctrl down.
TEST(HostKeys, KeyCombinationsForScripts) {
  struct Case {
    const char* name;
    std::vector<PcKey> held;
    PcKey key;
  };
  const Case cases[] = {
      {"ctrl+break", {host::kCtrlKey}, host::kBreakKey},
      {"break", {host::kCtrlKey}, host::kBreakKey},
      {"shift+break", {host::kCtrlKey, host::kShiftKey}, host::kBreakKey},
      {"shift+f6", {host::kShiftKey}, {0x40}},
      {"alt+x", {host::kAltKey}, {0x2D}},
      {"ctrl+shift+a", {host::kCtrlKey, host::kShiftKey}, {0x1E}},
      {"pause", {}, host::kPauseKey},
      {"ctrl", {}, host::kCtrlKey},
      {"esc", {}, {0x01}},
  };
  for (const Case& c : cases) {
    auto chord = host::NamedChord(c.name);
    ASSERT_TRUE(chord) << c.name;
    EXPECT_EQ(chord->held, c.held) << c.name;
    EXPECT_EQ(chord->key, c.key) << c.name;
  }
  for (const char* name : {"ctrl+", "+x", "x+ctrl", "ctrl+ctrl+x", "Ctrl+x", "ctrl+tab", "a+b",
                           "ctrl++x", "shift+", "+"})
    EXPECT_FALSE(host::NamedChord(name)) << name;
}

TEST(HostKeys, MakeAndBreakBytes) {
  EXPECT_EQ(host::MakeBytes({0x1E, KeyFamily::kPlain}), (Bytes{0x1E}));
  EXPECT_EQ(host::BreakBytes({0x1E, KeyFamily::kPlain}), (Bytes{0x9E}));
  EXPECT_EQ(host::MakeBytes({0x48, KeyFamily::kExtended}), (Bytes{0xE0, 0x48}));
  EXPECT_EQ(host::BreakBytes({0x48, KeyFamily::kExtended}), (Bytes{0xE0, 0xC8}));
  EXPECT_EQ(host::MakeBytes(host::kPauseKey), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_TRUE(host::BreakBytes(host::kPauseKey).empty());
  EXPECT_EQ(host::MakeBytes(host::kBreakKey), (Bytes{0xE0, 0x46, 0xE0, 0xC6}));
  EXPECT_TRUE(host::BreakBytes(host::kBreakKey).empty());
  EXPECT_EQ(host::MakeBytes(host::kPrintScreenKey), (Bytes{0xE0, 0x2A, 0xE0, 0x37}));
  EXPECT_EQ(host::BreakBytes(host::kPrintScreenKey), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
}

TEST(HostKeys, SdlKeysToPcKeys) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    Uint16 mod;
    Bytes make;
  };
  const Case cases[] = {
      // Letters and digits by the symbol on the key: a German Z (US Y position) types z, a
      // French A (US Q position) types a, a French M (US semicolon position) types m.
      {SDL_SCANCODE_Y, SDLK_z, 0, {0x2C}},
      {SDL_SCANCODE_Q, SDLK_a, 0, {0x1E}},
      {SDL_SCANCODE_SEMICOLON, SDLK_m, 0, {0x32}},
      {SDL_SCANCODE_A, SDLK_a, KMOD_SHIFT, {0x1E}},
      {SDL_SCANCODE_1, SDLK_1, 0, {0x02}},
      {SDL_SCANCODE_0, SDLK_0, 0, {0x0B}},
      // Everything else by position.
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, {0x01}},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, {0x1C}},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, {0x39}},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, {0x2A}},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, {0x36}},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, {0x1D}},
      {SDL_SCANCODE_LALT, SDLK_LALT, 0, {0x38}},
      {SDL_SCANCODE_F1, SDLK_F1, 0, {0x3B}},
      {SDL_SCANCODE_F10, SDLK_F10, 0, {0x44}},
      {SDL_SCANCODE_F12, SDLK_F12, 0, {0x58}},
      {SDL_SCANCODE_KP_1, SDLK_KP_1, 0, {0x4F}},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, 0, {0x52}},
      {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0, {0x37}},
      {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0, {0x56}},
      // The enhanced keyboard's keys come with E0h.
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, {0xE0, 0x1D}},
      {SDL_SCANCODE_RALT, SDLK_RALT, 0, {0xE0, 0x38}},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, {0xE0, 0x1C}},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, {0xE0, 0x35}},
      {SDL_SCANCODE_UP, SDLK_UP, 0, {0xE0, 0x48}},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, {0xE0, 0x4B}},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, {0xE0, 0x4D}},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, {0xE0, 0x50}},
      {SDL_SCANCODE_HOME, SDLK_HOME, 0, {0xE0, 0x47}},
      {SDL_SCANCODE_END, SDLK_END, 0, {0xE0, 0x4F}},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, {0xE0, 0x49}},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, {0xE0, 0x51}},
      {SDL_SCANCODE_INSERT, SDLK_INSERT, 0, {0xE0, 0x52}},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, {0xE0, 0x53}},
      {SDL_SCANCODE_LGUI, SDLK_LGUI, 0, {0xE0, 0x5B}},
      // Pause, and with Ctrl the Break key.
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, {0xE0, 0x46, 0xE0, 0xC6}},
  };
  for (const auto& c : cases) {
    auto k = host::PcKeyFor(c.scancode, c.keycode, c.mod);
    ASSERT_TRUE(k) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(host::MakeBytes(*k), c.make) << SDL_GetScancodeName(c.scancode);
  }
  EXPECT_FALSE(host::PcKeyFor(SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, 0));
}

TEST(HostKeys, TypematicScheduleFromThePress) {
  const pc::Ns t0 = 3 * pc::kNsPerSecond;
  // 500 ms, then every 1/10.9 s counted from the press (no rounding adds up).
  EXPECT_EQ(host::TypematicRepeatAt(t0, 0), t0 + 500 * pc::kNsPerMs);
  EXPECT_EQ(host::TypematicRepeatAt(t0, 1), t0 + 500 * pc::kNsPerMs + 91743119);
  EXPECT_EQ(host::TypematicRepeatAt(t0, 109), t0 + 10500 * pc::kNsPerMs);
  EXPECT_TRUE(host::TypematicRepeats(t0, 500 * pc::kNsPerMs).empty());
  EXPECT_EQ(host::TypematicRepeats(t0, 500 * pc::kNsPerMs + 1).size(), 1u);
  EXPECT_EQ(host::TypematicRepeats(t0, 10500 * pc::kNsPerMs).size(), 109u);

  // Only the key pressed last repeats; releasing another key does not stop it.
  host::Typematic t;
  EXPECT_EQ(t.NextAt(), pc::kNever);
  const PcKey a{0x1E}, b{0x30};
  t.Press(a, 0);
  EXPECT_EQ(t.NextAt(), 500 * pc::kNsPerMs);
  EXPECT_EQ(t.TakeNext(), a);
  t.Press(b, 600 * pc::kNsPerMs);
  EXPECT_EQ(t.NextAt(), 1100 * pc::kNsPerMs);
  t.Release(a);
  EXPECT_EQ(t.NextAt(), 1100 * pc::kNsPerMs);
  EXPECT_EQ(t.TakeNext(), b);
  t.Release(b);
  EXPECT_EQ(t.NextAt(), pc::kNever);
  // Pause sends no repeats, and stops the repeat of the key held before it.
  t.Press(a, 0);
  t.Press(host::kPauseKey, 100);
  EXPECT_EQ(t.NextAt(), pc::kNever);
}

namespace {

struct KeyLog : pc::TraceSink {
  std::vector<std::string> lines;
  void Line(std::string_view json) override {
    if (json.find("\"ev\":\"key\"") != std::string_view::npos) lines.emplace_back(json);
  }
};

std::string KeyLine(pc::Ns t, int code) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "\"t\":%lld.%09lld,", static_cast<long long>(t / pc::kNsPerSecond),
                static_cast<long long>(t % pc::kNsPerSecond));
  return std::string(buf) + "|" + std::to_string(code);
}

// The bytes the keyboard controller delivered, as "t|code".
std::vector<std::string> Delivered(const std::vector<host::KeyScript>& keys, pc::Ns until) {
  pc::Machine m;
  pc::MachineScope scope(m);
  KeyLog log;
  m.trace().SetSink(&log);
  host::QueueScriptedKeys(m, keys);
  m.AdvanceTo(until);
  std::vector<std::string> out;
  for (const auto& l : log.lines) {
    auto t = l.find("\"t\":");
    auto comma = l.find(',', t);
    auto code = l.find("\"scancode\":");
    out.push_back(l.substr(t, comma - t + 1) + "|" +
                  l.substr(code + 11, l.find('}', code) - code - 11));
  }
  return out;
}

}  // namespace

// --press and --hold at the keyboard controller: the make, the repeats of a held key, the break.
TEST(HostKeys, ScriptedKeysReachTheKeyboardOnTime) {
  const pc::Ns s = pc::kNsPerSecond, ms = pc::kNsPerMs;
  auto press = Delivered({{"a", 2 * s, 100 * ms}}, 3 * s);
  EXPECT_EQ(press,
            (std::vector<std::string>{KeyLine(2 * s, 0x1E), KeyLine(2 * s + 100 * ms, 0x9E)}));

  // Held for 0.7 s: repeats at 0.5 s, then every 1/10.9 s, then the break.
  auto hold = Delivered({{"3", 1 * s, 700 * ms}}, 3 * s);
  EXPECT_EQ(hold,
            (std::vector<std::string>{
                KeyLine(1 * s, 0x04), KeyLine(1500 * ms, 0x04), KeyLine(1500 * ms + 91743119, 0x04),
                KeyLine(1500 * ms + 183486238, 0x04), KeyLine(1700 * ms, 0x84)}));

  // A second key pressed while the first is held takes over the repeat.
  auto two = Delivered({{"1", 0, 2 * s}, {"2", 600 * ms, 100 * ms}}, 3 * s);
  EXPECT_EQ(two, (std::vector<std::string>{KeyLine(0, 0x02), KeyLine(500 * ms, 0x02),
                                           KeyLine(591743119, 0x02), KeyLine(600 * ms, 0x03),
                                           KeyLine(700 * ms, 0x83), KeyLine(2 * s, 0x82)}));
}

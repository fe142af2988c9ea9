// Keys of a live host: USB keyboard usages to PC keys (the mapping the window and the web page
// share), and the bytes a live host sends the keyboard controller as keys go down and up.
#include "host/keys/live_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys/usb_keys.h"
#include "pc/machine.h"
#include "tests/trace_lines.h"

using host::PcKey;
using host::PcKeyForUsage;
using Bytes = std::vector<std::uint8_t>;

TEST(UsbKeys, SymbolsFollowTheLayoutOtherKeysTheirPosition) {
  struct Case {
    std::uint16_t usage;
    char symbol;
    bool ctrl;
    Bytes make;
  };
  const Case cases[] = {
      {0x04, 'a', false, {0x1E}},                  // A on a US keyboard
      {0x14, 'a', false, {0x1E}},                  // a French A, where the US keyboard has Q
      {0x33, 'm', false, {0x32}},                  // a French M, on the US semicolon key
      {0x1C, 0, false, {0x15}},                    // a letter key with no letter: its US letter, Y
      {0x1E, 0, false, {0x02}},                    // 1 shifted (no digit symbol): by position
      {0x27, '0', false, {0x0B}},                  // 0
      {0x29, 0, false, {0x01}},                    // Esc
      {0x3A, 0, false, {0x3B}},                    // F1
      {0x44, 0, false, {0x57}},                    // F11
      {0x5F, 0, false, {0x47}},                    // keypad 7
      {0x58, 0, false, {0xE0, 0x1C}},              // keypad Enter
      {0x52, 0, false, {0xE0, 0x48}},              // Up
      {0xE6, 0, false, {0xE0, 0x38}},              // right Alt
      {0x46, 0, false, {0xE0, 0x2A, 0xE0, 0x37}},  // Print Screen
      {0x48, 0, false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},  // Pause
      {0x48, 0, true, {0xE0, 0x46, 0xE0, 0xC6}},               // Ctrl+Pause: Break
  };
  for (const auto& c : cases) {
    auto k = PcKeyForUsage(c.usage, c.symbol, c.ctrl);
    ASSERT_TRUE(k) << "usage " << c.usage;
    EXPECT_EQ(host::MakeBytes(*k), c.make) << "usage " << c.usage;
  }
  for (int none : {0x00, 0x80, 0xE8, 0x1FF})
    EXPECT_FALSE(PcKeyForUsage(static_cast<std::uint16_t>(none), 0, false));
}

namespace {

// The scan codes the keyboard controller delivered, from the trace.
std::vector<std::string> Delivered(const test_support::TraceLines& t) {
  return t.Matching("\"ev\":\"key\"");
}
std::string Key(int code) {
  return "\"ev\":\"key\",\"scancode\":" + std::to_string(code) + "}";
}

// Live keys sending to a bare machine, whose trace the test keeps.
class LiveKeys : public ::testing::Test {
 protected:
  LiveKeys() { m.trace().SetSink(&trace); }
  pc::Machine m;
  pc::MachineScope scope{m};
  test_support::TraceLines trace;
  host::LiveKeys keys;
};

}  // namespace

TEST_F(LiveKeys, MakeOnceBreakOfTheKeySentRepeatsFromTheShowClock) {
  const PcKey a{0x1E}, up{0x48, host::KeyFamily::kExtended};

  keys.Down(m, 4, a);
  keys.Down(m, 4, a);  // the host's own auto-repeat: nothing more
  EXPECT_EQ(keys.SendRepeats(m), host::TypematicRepeatAt(0, 0));
  m.AdvanceTo(host::TypematicRepeatAt(0, 1) - 1);
  EXPECT_EQ(keys.SendRepeats(m), host::TypematicRepeatAt(0, 1));  // sent repeat 0
  keys.Up(m, 4);
  keys.Up(m, 4);  // a second release of the same key sends nothing
  EXPECT_EQ(keys.SendRepeats(m), pc::kNever);
  m.AdvanceTo(m.Now() + pc::kNsPerMs * 20);
  EXPECT_EQ(Delivered(trace), (std::vector<std::string>{Key(0x1E), Key(0x1E), Key(0x9E)}));

  // Losing the keyboard releases every held key, extended ones with their prefix.
  trace.lines.clear();
  keys.Down(m, 4, a);
  keys.Down(m, 0x52, up);
  keys.ReleaseAll(m);
  keys.Up(m, 4);
  m.AdvanceTo(m.Now() + pc::kNsPerMs * 20);
  EXPECT_EQ(Delivered(trace), (std::vector<std::string>{Key(0x1E), Key(0xE0), Key(0x48), Key(0x9E),
                                                        Key(0xE0), Key(0xC8)}));
}

TEST_F(LiveKeys, AHeldKeyRepeatsAtTheKeyboardsRate) {
  keys.Down(m, 4, PcKey{0x1E});
  // A host that looks in every 2 ms, as the live hosts do, the key held throughout.
  for (pc::Ns t = 0; t < 700 * pc::kNsPerMs; t += 2 * pc::kNsPerMs) {
    m.AdvanceTo(t);
    keys.SendRepeats(m);
  }
  // Down at 0; repeats at 500, 591.7 and 683.5 ms, each sent at the first look after it is due.
  std::vector<double> at;
  for (const auto& l : trace.lines)
    if (l.find(Key(0x1E)) != std::string::npos) at.push_back(std::stod(l.substr(5)));
  ASSERT_EQ(at.size(), 4u);
  EXPECT_NEAR(at[0], 0.0, 0.001);
  EXPECT_NEAR(at[1], 0.500, 0.003);
  EXPECT_NEAR(at[2], 0.5917, 0.003);
  EXPECT_NEAR(at[3], 0.6835, 0.003);
}

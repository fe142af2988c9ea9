#include "host/keys/usb_keys.h"

namespace host {

namespace {

constexpr PcKey Plain(std::uint8_t code) {
  return PcKey{code, KeyFamily::kPlain};
}
constexpr PcKey Extended(std::uint8_t code) {
  return PcKey{code, KeyFamily::kExtended};
}

struct Position {
  std::uint16_t usage;
  PcKey key;
};

// By position, for the keys that are not letters or digits.
constexpr Position kPositions[] = {
    {0x29, Plain(0x01)},  // Esc
    {0x2D, Plain(0x0C)},  // - _
    {0x2E, Plain(0x0D)},  // = +
    {0x2A, Plain(0x0E)},  // Backspace
    {0x2B, Plain(0x0F)},  // Tab
    {0x2F, Plain(0x1A)},  // [ {
    {0x30, Plain(0x1B)},  // ] }
    {0x28, Plain(0x1C)},  // Enter
    {0xE0, Plain(0x1D)},  // left Ctrl
    {0x33, Plain(0x27)},  // ; :
    {0x34, Plain(0x28)},  // ' "
    {0x35, Plain(0x29)},  // ` ~
    {0xE1, Plain(0x2A)},  // left Shift
    {0x31, Plain(0x2B)},  // \ |
    {0x32, Plain(0x2B)},  // the ISO key beside Enter
    {0x36, Plain(0x33)},  // , <
    {0x37, Plain(0x34)},  // . >
    {0x38, Plain(0x35)},  // / ?
    {0xE5, Plain(0x36)},  // right Shift
    {0x55, Plain(0x37)},  // keypad *
    {0xE2, Plain(0x38)},  // left Alt
    {0x2C, Plain(0x39)},  // Space
    {0x39, Plain(0x3A)},  // Caps Lock
    {0x3A, Plain(0x3B)},  // F1
    {0x3B, Plain(0x3C)},  // F2
    {0x3C, Plain(0x3D)},  // F3
    {0x3D, Plain(0x3E)},  // F4
    {0x3E, Plain(0x3F)},  // F5
    {0x3F, Plain(0x40)},  // F6
    {0x40, Plain(0x41)},  // F7
    {0x41, Plain(0x42)},  // F8
    {0x42, Plain(0x43)},  // F9
    {0x43, Plain(0x44)},  // F10
    {0x53, Plain(0x45)},  // Num Lock
    {0x47, Plain(0x46)},  // Scroll Lock
    {0x5F, Plain(0x47)},  // keypad 7
    {0x60, Plain(0x48)},  // keypad 8
    {0x61, Plain(0x49)},  // keypad 9
    {0x56, Plain(0x4A)},  // keypad -
    {0x5C, Plain(0x4B)},  // keypad 4
    {0x5D, Plain(0x4C)},  // keypad 5
    {0x5E, Plain(0x4D)},  // keypad 6
    {0x57, Plain(0x4E)},  // keypad +
    {0x59, Plain(0x4F)},  // keypad 1
    {0x5A, Plain(0x50)},  // keypad 2
    {0x5B, Plain(0x51)},  // keypad 3
    {0x62, Plain(0x52)},  // keypad 0
    {0x63, Plain(0x53)},  // keypad .
    {0x64, Plain(0x56)},  // the ISO key beside left Shift
    {0x44, Plain(0x57)},  // F11
    {0x45, Plain(0x58)},  // F12
    // The enhanced keyboard's extra keys, sent with an E0h prefix.
    {0x58, Extended(0x1C)},  // keypad Enter
    {0xE4, Extended(0x1D)},  // right Ctrl
    {0x54, Extended(0x35)},  // keypad /
    {0xE6, Extended(0x38)},  // right Alt
    {0x4A, Extended(0x47)},  // Home
    {0x52, Extended(0x48)},  // Up
    {0x4B, Extended(0x49)},  // Page Up
    {0x50, Extended(0x4B)},  // Left
    {0x4F, Extended(0x4D)},  // Right
    {0x4D, Extended(0x4F)},  // End
    {0x51, Extended(0x50)},  // Down
    {0x4E, Extended(0x51)},  // Page Down
    {0x49, Extended(0x52)},  // Insert
    {0x4C, Extended(0x53)},  // Delete
    {0xE3, Extended(0x5B)},  // left Windows key
    {0xE7, Extended(0x5C)},  // right Windows key
    {0x65, Extended(0x5D)},  // Menu
    {0x46, kPrintScreenKey},
};

constexpr std::uint16_t kUsageA = 0x04, kUsageZ = 0x1D;  // letters, in alphabetical order
constexpr std::uint16_t kUsage1 = 0x1E, kUsage0 = 0x27;  // digits 1 to 9, then 0
constexpr std::uint16_t kUsagePause = 0x48;

}  // namespace

std::optional<PcKey> PcKeyForUsage(std::uint16_t usage, char symbol, bool ctrl) {
  // The symbol on the key: a letter or digit goes to where that symbol sits on a US keyboard.
  if ((symbol >= 'a' && symbol <= 'z') || (symbol >= '0' && symbol <= '9')) {
    char name[2] = {symbol, 0};
    return NamedKey(name);
  }
  if (usage == kUsagePause) return ctrl ? kBreakKey : kPauseKey;
  // A layout's letter on a US punctuation key (a French M, say) was handled above; a US letter
  // key that carries a symbol in this layout keeps its position.
  if (usage >= kUsageA && usage <= kUsageZ) {
    char name[2] = {static_cast<char>('a' + (usage - kUsageA)), 0};
    return NamedKey(name);
  }
  if (usage >= kUsage1 && usage <= kUsage0) {
    static constexpr char kDigits[] = "1234567890";
    char name[2] = {kDigits[usage - kUsage1], 0};
    return NamedKey(name);
  }
  for (const auto& p : kPositions)
    if (p.usage == usage) return p.key;
  return std::nullopt;
}

}  // namespace host

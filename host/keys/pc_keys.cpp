#include "host/keys/pc_keys.h"

#include <string>

namespace host {

std::optional<PcKey> NamedKey(std::string_view name) {
  if (name == "esc") return PcKey{0x01};
  if (name == "space") return PcKey{0x39};
  if (name == "enter") return PcKey{0x1C};
  if (name == "ctrl") return kCtrlKey;
  if (name == "shift") return kShiftKey;
  if (name == "alt") return kAltKey;
  if (name == "pause") return kPauseKey;
  if (name == "break") return kBreakKey;
  if (name.size() == 1) {
    char c = name[0];
    if (c == '0') return PcKey{0x0B};
    if (c >= '1' && c <= '9') return PcKey{static_cast<std::uint8_t>(0x02 + (c - '1'))};
    static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
      auto at = kRows[r].find(c);
      if (at != std::string_view::npos) return PcKey{static_cast<std::uint8_t>(kRowStart[r] + at)};
    }
    return std::nullopt;
  }
  if (name.size() >= 2 && name[0] == 'f' && name.size() <= 3) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (name[1] == '0') return std::nullopt;
    if (n >= 1 && n <= 10) return PcKey{static_cast<std::uint8_t>(0x3B + n - 1)};
    if (n == 11) return PcKey{0x57};
    if (n == 12) return PcKey{0x58};
  }
  return std::nullopt;
}

namespace {
bool IsModifier(PcKey key) {
  return key == kCtrlKey || key == kShiftKey || key == kAltKey;
}
}  // namespace

std::optional<KeyChord> NamedChord(std::string_view name) {
  KeyChord chord;
  for (;;) {
    const std::size_t plus = name.find('+');
    auto key = NamedKey(name.substr(0, plus));
    if (!key) return std::nullopt;
    if (plus == std::string_view::npos) {
      chord.key = *key;
      break;
    }
    // Before a +, only a modifier, and each at most once.
    if (!IsModifier(*key)) return std::nullopt;
    for (PcKey held : chord.held)
      if (held == *key) return std::nullopt;
    chord.held.push_back(*key);
    name.remove_prefix(plus + 1);
  }
  // The keyboard sends the Break code only while Ctrl is down: break alone means Ctrl+Break.
  if (chord.key == kBreakKey) {
    bool ctrl = false;
    for (PcKey held : chord.held) ctrl = ctrl || held == kCtrlKey;
    if (!ctrl) chord.held.insert(chord.held.begin(), kCtrlKey);
  }
  return chord;
}

std::vector<std::uint8_t> MakeBytes(PcKey key) {
  switch (key.family) {
    case KeyFamily::kPlain:
      return {key.code};
    case KeyFamily::kExtended:
      return {0xE0, key.code};
    case KeyFamily::kPause:
      return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    case KeyFamily::kBreak:
      return {0xE0, 0x46, 0xE0, 0xC6};
    case KeyFamily::kPrintScreen:
      return {0xE0, 0x2A, 0xE0, 0x37};
  }
  return {};
}

std::vector<std::uint8_t> BreakBytes(PcKey key) {
  const auto up = static_cast<std::uint8_t>(key.code | 0x80);
  switch (key.family) {
    case KeyFamily::kPlain:
      return {up};
    case KeyFamily::kExtended:
      return {0xE0, up};
    case KeyFamily::kPause:
    case KeyFamily::kBreak:
      return {};
    case KeyFamily::kPrintScreen:
      return {0xE0, 0xB7, 0xE0, 0xAA};
  }
  return {};
}

bool Repeats(PcKey key) {
  return key.family == KeyFamily::kPlain || key.family == KeyFamily::kExtended;
}

void Typematic::Press(PcKey key, pc::Ns t) {
  if (!Repeats(key)) {
    key_.reset();  // Pause and the like stop the repeat of the key held before them
    return;
  }
  key_ = key;
  pressedAt_ = t;
  next_ = 0;
}

void Typematic::Release(PcKey key) {
  if (key_ && *key_ == key) key_.reset();
}

std::vector<pc::Ns> TypematicRepeats(pc::Ns pressedAt, pc::Ns holdNs) {
  std::vector<pc::Ns> times;
  for (std::int64_t k = 0;; ++k) {
    pc::Ns at = TypematicRepeatAt(pressedAt, k);
    if (at >= pressedAt + holdNs) break;
    times.push_back(at);
  }
  return times;
}

}  // namespace host

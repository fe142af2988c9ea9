#include "host/web/page_keys.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace host {

namespace {

// The names tried first, as --press spells them.
constexpr std::string_view kNames[] = {
    "esc", "space", "enter", "ctrl", "shift", "alt", "pause", "break", "f1", "f2", "f3", "f4",
    "f5",  "f6",    "f7",    "f8",   "f9",    "f10", "f11",   "f12",   "0",  "1",  "2",  "3",
    "4",   "5",     "6",     "7",    "8",     "9",   "a",     "b",     "c",  "d",  "e",  "f",
    "g",   "h",     "i",     "j",    "k",     "l",   "m",     "n",     "o",  "p",  "q",  "r",
    "s",   "t",     "u",     "v",    "w",     "x",   "y",     "z"};

constexpr char kHex[] = "0123456789abcdef";

std::string KeyName(PcKey key) {
  for (std::string_view name : kNames)
    if (NamedKey(name) == key) return std::string(name);
  return {'x', kHex[key.code >> 4], kHex[key.code & 15],
          static_cast<char>('0' + static_cast<int>(key.family))};
}

std::optional<PcKey> KeyOfName(std::string_view name) {
  if (name.size() == 4 && name[0] == 'x') {
    int code = 0;
    for (char c : name.substr(1, 2)) {
      const char* at = std::find(kHex, kHex + 16, c);
      if (at == kHex + 16) return std::nullopt;
      code = code * 16 + static_cast<int>(at - kHex);
    }
    int family = name[3] - '0';
    if (family < 0 || family > static_cast<int>(KeyFamily::kPrintScreen)) return std::nullopt;
    return PcKey{static_cast<std::uint8_t>(code), static_cast<KeyFamily>(family)};
  }
  return NamedKey(name);
}

}  // namespace

std::string EncodeKeys(const std::vector<KeyChange>& changes) {
  std::string out;
  pc::Ns last = 0;
  for (const KeyChange& c : changes) {
    if (!out.empty()) out += '_';
    out += KeyName(c.key);
    out += c.down ? '.' : '-';
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, c.at - last, 36);
    out.append(digits, r.ptr);
    last = c.at;
  }
  return out;
}

std::optional<std::vector<KeyChange>> DecodeKeys(std::string_view text) {
  std::vector<KeyChange> changes;
  std::vector<PcKey> down;
  pc::Ns at = 0;
  while (!text.empty()) {
    std::string_view token = text.substr(0, text.find('_'));
    text.remove_prefix(std::min(text.size(), token.size() + 1));
    if (token.empty() && text.empty()) return std::nullopt;  // a trailing "_"
    auto mark = token.find_first_of(".-");
    if (mark == std::string_view::npos) return std::nullopt;
    auto key = KeyOfName(token.substr(0, mark));
    std::string_view delta = token.substr(mark + 1);
    pc::Ns d = 0;
    auto r = std::from_chars(delta.data(), delta.data() + delta.size(), d, 36);
    // Lower-case digits only, no sign, and never past a day of show time.
    if (!key || delta.empty() || r.ec != std::errc() || r.ptr != delta.data() + delta.size() ||
        std::any_of(delta.begin(), delta.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) ||
        d < 0 || d > 86400 * pc::kNsPerSecond - at)
      return std::nullopt;
    at += d;
    const bool isDown = token[mark] == '.';
    auto held = std::find(down.begin(), down.end(), *key);
    if (isDown == (held != down.end())) return std::nullopt;  // pressed twice, or never
    if (isDown)
      down.push_back(*key);
    else
      down.erase(held);
    changes.push_back({at, isDown, *key});
  }
  return changes;
}

}  // namespace host

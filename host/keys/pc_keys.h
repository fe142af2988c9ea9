// PC keyboard keys as the keyboard controller receives them: scan code set 1, and the keyboard's
// own typematic repeat.
//
//   make      the key's code (extended keys: E0h, then the code)
//   break     the code with bit 7 set (extended keys: E0h first)
//   Pause     E1 1D 45 E1 9D C5 when pressed, nothing when released
//   Ctrl+Pause (Break)  E0 46 E0 C6 when pressed, nothing when released
//   PrtSc     E0 2A E0 37 when pressed, E0 B7 E0 AA when released
//
// Typematic: a key held down sends its make code again 500 ms after it went down, then about 10.9
// times a second (the PC keyboard's power-on setting). Only the key pressed last repeats.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/clock.h"

namespace host {

enum class KeyFamily : std::uint8_t {
  kPlain,        // one byte
  kExtended,     // E0h prefix
  kPause,        // the Pause key's six-byte make, no break
  kBreak,        // Ctrl+Pause: the Break key's four-byte make, no break
  kPrintScreen,  // four-byte make and break
};

struct PcKey {
  std::uint8_t code = 0;  // set-1 make code, without prefix
  KeyFamily family = KeyFamily::kPlain;
  bool operator==(const PcKey&) const = default;
};

constexpr PcKey kPauseKey{0x45, KeyFamily::kPause};
constexpr PcKey kBreakKey{0x46, KeyFamily::kBreak};
constexpr PcKey kPrintScreenKey{0x37, KeyFamily::kPrintScreen};
constexpr PcKey kCtrlKey{0x1D};  // the left ones
constexpr PcKey kShiftKey{0x2A};
constexpr PcKey kAltKey{0x38};

// The keys scripts may name: esc, space, enter, f1-f12, 0-9, a-z (US positions), ctrl, shift,
// alt, pause, break.
std::optional<PcKey> NamedKey(std::string_view name);

// A key pressed with modifiers held around it, as scripts write it: "ctrl+break", "shift+f6",
// "alt+x", or a single key. The modifiers go down first, in the order written, and come up after
// the key, in reverse. "break" alone is Ctrl+Break, the only way a keyboard sends it.
struct KeyChord {
  std::vector<PcKey> held;
  PcKey key;
};
std::optional<KeyChord> NamedChord(std::string_view name);

std::vector<std::uint8_t> MakeBytes(PcKey key);
std::vector<std::uint8_t> BreakBytes(PcKey key);
// Whether the keyboard repeats the key while it is held.
bool Repeats(PcKey key);

constexpr pc::Ns kTypematicDelayNs = 500 * pc::kNsPerMs;
// Repeat k (0, 1, ...) of a key that went down at t: 500 ms, then 10.9 a second, each time
// counted from the press so that a long hold does not drift.
constexpr pc::Ns TypematicRepeatAt(pc::Ns pressedAt, std::int64_t k) {
  return pressedAt + kTypematicDelayNs + k * 10 * pc::kNsPerSecond / 109;
}

// The repeating key of a keyboard: follows presses and releases and says when the next repeat
// falls due. Repeats come only from here, from the virtual clock, never from the host's own
// auto-repeat.
class Typematic {
 public:
  // A key went down at t (a new press): it becomes the repeating key.
  void Press(PcKey key, pc::Ns t);
  // A key went up: repeating stops if it was the repeating key.
  void Release(PcKey key);
  // Time of the next repeat, or kNever.
  pc::Ns NextAt() const { return key_ ? TypematicRepeatAt(pressedAt_, next_) : pc::kNever; }
  // Takes the repeat due at NextAt().
  PcKey TakeNext() {
    ++next_;
    return *key_;
  }

 private:
  std::optional<PcKey> key_;
  pc::Ns pressedAt_ = 0;
  std::int64_t next_ = 0;
};

// Times of the repeats of a key held from pressedAt for holdNs (those before its release).
std::vector<pc::Ns> TypematicRepeats(pc::Ns pressedAt, pc::Ns holdNs);

}  // namespace host

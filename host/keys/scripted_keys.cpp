#include "host/keys/scripted_keys.h"

#include "host/keys/pc_keys.h"
#include "pc/keyboard.h"

namespace host {

bool ScanCodesFor(const std::string& key, std::vector<unsigned char>& press,
                  std::vector<unsigned char>& release) {
  auto chord = NamedChord(key);
  if (!chord) return false;
  press.clear();
  release = BreakBytes(chord->key);
  for (PcKey held : chord->held) {
    auto down = MakeBytes(held);
    press.insert(press.end(), down.begin(), down.end());
  }
  auto down = MakeBytes(chord->key);
  press.insert(press.end(), down.begin(), down.end());
  for (auto it = chord->held.rbegin(); it != chord->held.rend(); ++it) {
    auto up = BreakBytes(*it);
    release.insert(release.end(), up.begin(), up.end());
  }
  return true;
}

namespace {

// The presses and releases of the script, for the keyboard's repeat to follow the key pressed
// last, as it does when a second key goes down while the first is held.
std::vector<TypematicScript::Change> ScriptChanges(const std::vector<KeyScript>& keys) {
  using Change = TypematicScript::Change;
  std::vector<Change> changes;
  for (const auto& k : keys) {
    auto chord = NamedChord(k.key);
    if (!chord) continue;
    // Modifiers down, the key down; the key up, the modifiers up in reverse.
    for (PcKey held : chord->held) changes.push_back({k.at, true, held});
    changes.push_back({k.at, true, chord->key});
    changes.push_back({k.at + k.holdNs, false, chord->key});
    for (auto it = chord->held.rbegin(); it != chord->held.rend(); ++it)
      changes.push_back({k.at + k.holdNs, false, *it});
  }
  return changes;
}

// Show time the keys are queued ahead of: far more than the time between two frames, at which
// the run tops them up.
constexpr pc::Ns kQueueAheadNs = pc::kNsPerSecond;

}  // namespace

ScriptedKeys::ScriptedKeys(pc::Machine& m, const std::vector<KeyScript>& keys)
    : m_(m), script_(ScriptChanges(keys)) {}

void ScriptedKeys::QueueUntil(pc::Ns until) {
  script_.PlayUntil(until, [this](pc::Ns at, const TypematicScript::Bytes& bytes) {
    for (auto b : bytes) m_.keyboard().Queue(at, b);
  });
}

void ScriptedKeys::QueueAhead() {
  QueueUntil(m_.Now() + kQueueAheadNs);
}

void QueueScriptedKeys(pc::Machine& m, const std::vector<KeyScript>& keys) {
  ScriptedKeys(m, keys).QueueUntil(pc::kNever);
}

}  // namespace host

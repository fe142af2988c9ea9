#include "host/keys/key_log.h"

#include <algorithm>

#include "pc/keyboard.h"

namespace host {

KeyLog::KeyLog(const std::vector<KeyChange>& changes) {
  for (const KeyChange& c : changes) Add(c.at, c.down, c.key);
}

void KeyLog::Log(pc::Ns at, Kind kind, PcKey key) {
  if (!entries_.empty()) at = std::max(at, entries_.back().at);
  entries_.push_back({at, kind, key});
}

void KeyLog::Add(pc::Ns at, bool down, PcKey key) {
  Log(at, down ? Kind::kDown : Kind::kUp, key);
}

void KeyLog::AddRepeat(pc::Ns at, PcKey key) {
  Log(at, Kind::kRepeat, key);
}

void KeyLog::RewindTo(pc::Ns t) {
  auto later =
      std::find_if(entries_.begin(), entries_.end(), [t](const Entry& e) { return e.at >= t; });
  entries_.erase(later, entries_.end());
  // Which keys are down after what is left, in the order they went down; a repeat holds down
  // only what was down. A key down twice (two of the host's keys for one PC key) is up again at
  // its first release, as the PC saw it.
  std::vector<PcKey> down;
  for (const Entry& e : entries_) {
    auto it = std::find(down.begin(), down.end(), e.key);
    if (e.kind == Kind::kDown && it == down.end()) down.push_back(e.key);
    if (e.kind == Kind::kUp && it != down.end()) down.erase(it);
  }
  for (auto it = down.rbegin(); it != down.rend(); ++it) Add(t, false, *it);
}

void KeyLog::QueueBefore(pc::Machine& m, pc::Ns t) const {
  for (const Entry& e : entries_) {
    if (e.at >= t) break;
    for (auto b : e.kind == Kind::kUp ? BreakBytes(e.key) : MakeBytes(e.key))
      m.keyboard().Queue(e.at, b);
  }
}

std::vector<KeyChange> KeyLog::Changes() const {
  std::vector<KeyChange> changes;
  for (const Entry& e : entries_)
    if (e.kind != Kind::kRepeat) changes.push_back({e.at, e.kind == Kind::kDown, e.key});
  return changes;
}

}  // namespace host

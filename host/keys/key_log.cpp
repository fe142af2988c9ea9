#include "host/keys/key_log.h"

#include <algorithm>
#include <set>

#include "pc/keyboard.h"

namespace host {

void KeyLog::Add(pc::Ns at, std::uint8_t byte) {
  if (!entries_.empty()) at = std::max(at, entries_.back().at);
  entries_.push_back({at, byte});
}

void KeyLog::Add(pc::Ns at, const std::vector<std::uint8_t>& bytes) {
  for (auto b : bytes) Add(at, b);
}

void KeyLog::RewindTo(pc::Ns t) {
  auto firstLater =
      std::find_if(entries_.begin(), entries_.end(), [t](const Entry& e) { return e.at >= t; });
  entries_.erase(firstLater, entries_.end());
  // Which keys are down after what is left: a make (bit 7 clear) presses, a break releases; E0
  // marks the next code as an extended key; E1 starts the Pause sequence, whose two codes after
  // it hold nothing down.
  std::set<int> down;  // code, plus 0x100 for extended keys
  bool extended = false;
  int skip = 0;
  for (const Entry& e : entries_) {
    if (skip > 0) {
      --skip;
      continue;
    }
    if (e.byte == 0xE0) {
      extended = true;
      continue;
    }
    if (e.byte == 0xE1) {
      skip = 2;
      continue;
    }
    int key = (extended ? 0x100 : 0) | (e.byte & 0x7F);
    extended = false;
    if (e.byte & 0x80)
      down.erase(key);
    else
      down.insert(key);
  }
  for (int key : down) {
    if (key & 0x100) Add(t, 0xE0);
    Add(t, static_cast<std::uint8_t>((key & 0x7F) | 0x80));
  }
}

void KeyLog::QueueBefore(pc::Machine& m, pc::Ns t) const {
  for (const Entry& e : entries_) {
    if (e.at >= t) break;
    m.keyboard().Queue(e.at, e.byte);
  }
}

}  // namespace host

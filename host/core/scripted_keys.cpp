// Scripted keys (--press, --hold) queued at the keyboard controller before the show starts, for
// every host: headless, the window and the web page.
#include <algorithm>

#include "host/core/pc_keys.h"
#include "host/core/session.h"
#include "pc/keyboard.h"

namespace host {

bool ScanCodesFor(const std::string& key, std::vector<unsigned char>& press,
                  std::vector<unsigned char>& release) {
  auto k = NamedKey(key);
  if (!k) return false;
  press = MakeBytes(*k);
  release = BreakBytes(*k);
  return true;
}

void QueueScriptedKeys(pc::Machine& m, const std::vector<KeyScript>& keys) {
  // Presses and releases in time order, so that the keyboard's repeat follows the key pressed
  // last, as it does when a second key goes down while the first is held.
  struct Change {
    pc::Ns at;
    bool down;
    PcKey key;
  };
  std::vector<Change> changes;
  for (const auto& k : keys) {
    auto key = NamedKey(k.key);
    if (!key) continue;
    changes.push_back({k.at, true, *key});
    changes.push_back({k.at + k.holdNs, false, *key});
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.at < b.at; });
  auto queue = [&m](pc::Ns at, const std::vector<std::uint8_t>& bytes) {
    for (auto b : bytes) m.keyboard().Queue(at, b);
  };
  Typematic typematic;
  for (const auto& c : changes) {
    while (typematic.NextAt() < c.at) {
      pc::Ns at = typematic.NextAt();
      queue(at, MakeBytes(typematic.TakeNext()));
    }
    if (c.down) {
      queue(c.at, MakeBytes(c.key));
      typematic.Press(c.key, c.at);
    } else {
      queue(c.at, BreakBytes(c.key));
      typematic.Release(c.key);
    }
  }
}

}  // namespace host

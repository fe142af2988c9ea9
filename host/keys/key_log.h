// The keys a live host's viewer pressed, as presses, releases and the keyboard's repeats at show
// times: sent again from power-on they give the very run that played. The window's seeks and the
// web page's seeks and links to a moment all keep their keys here (see host/run/seek.h; the
// page's address form of them is host/web/page_keys.h).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/keys/pc_keys.h"
#include "host/keys/typematic_script.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace host {

using KeyChange = TypematicScript::Change;

class KeyLog {
 public:
  enum class Kind : std::uint8_t { kDown, kUp, kRepeat };
  struct Entry {
    pc::Ns at;
    Kind kind;
    PcKey key;
  };

  KeyLog() = default;
  // Presses and releases made before (a link's keys), in time order.
  explicit KeyLog(const std::vector<KeyChange>& changes);

  // The key went down (or up) at show time at; times never go back (a later entry at an earlier
  // time is logged at the last time).
  void Add(pc::Ns at, bool down, PcKey key);
  // The keyboard repeated the key held at show time at.
  void AddRepeat(pc::Ns at, PcKey key);
  // A seek back to t: forgets every entry at or after t, and releases at t the keys that are
  // still down then, the one pressed last first, so that no key stays pressed in the show after
  // the seek.
  void RewindTo(pc::Ns t);
  // Queues at the keyboard controller the bytes of the entries before t, each at its time.
  void QueueBefore(pc::Machine& m, pc::Ns t) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  // The presses and releases, without the repeats (a script makes those again).
  std::vector<KeyChange> Changes() const;

 private:
  void Log(pc::Ns at, Kind kind, PcKey key);

  std::vector<Entry> entries_;
};

}  // namespace host

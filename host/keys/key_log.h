// The bytes a live host's keys sent to the stand-in PC, with their show times: what a seek sends
// again to make the run that played up to there (see host/run/seek.h).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"

namespace host {

// The bytes live keys sent to the keyboard controller (set 1: makes, breaks, E0 and E1 prefixes,
// typematic repeats), each with the show time it was sent at, in time order.
class KeyLog {
 public:
  struct Entry {
    pc::Ns at;
    std::uint8_t byte;
  };

  // A byte sent at show time at; times never go back (a later byte at an earlier time is logged
  // at the last time).
  void Add(pc::Ns at, std::uint8_t byte);
  void Add(pc::Ns at, const std::vector<std::uint8_t>& bytes);
  // A seek back to t: forgets every byte sent at or after t, and releases at t the keys that are
  // still down then, so that no key stays pressed in the show after the seek.
  void RewindTo(pc::Ns t);
  // Queues the logged bytes sent before t at the keyboard controller, each at its time.
  void QueueBefore(pc::Machine& m, pc::Ns t) const;

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace host

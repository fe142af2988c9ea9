// A script of key changes (presses and releases at show times) played into the keyboard as show
// time reaches them, with the keyboard's typematic repeats made on the way. Nothing is made ahead
// of need, so a key held for a day takes no more memory than one held for a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/keys/pc_keys.h"
#include "pc/clock.h"

namespace host {

class TypematicScript {
 public:
  struct Change {
    pc::Ns at;
    bool down;
    PcKey key;
  };
  using Bytes = std::vector<std::uint8_t>;

  // Changes at equal times keep their order.
  explicit TypematicScript(std::vector<Change> changes);

  // Hands every make, repeat and break due before `until` to send(at, bytes), in time order;
  // a repeat falling at the very time of a change comes after it.
  template <typename Send>
  void PlayUntil(pc::Ns until, Send&& send) {
    for (;;) {
      pc::Ns changeAt = next_ < changes_.size() ? changes_[next_].at : pc::kNever;
      pc::Ns repeatAt = typematic_.NextAt();
      if (repeatAt < changeAt) {
        if (repeatAt >= until) return;
        send(repeatAt, MakeBytes(typematic_.TakeNext()));
        continue;
      }
      if (changeAt >= until) return;
      const Change& c = changes_[next_++];
      if (c.down) {
        send(c.at, MakeBytes(c.key));
        typematic_.Press(c.key, c.at);
      } else {
        send(c.at, BreakBytes(c.key));
        typematic_.Release(c.key);
      }
    }
  }

  // True once every change has been played (no key is held any more).
  bool Done() const { return next_ == changes_.size(); }

 private:
  std::vector<Change> changes_;
  std::size_t next_ = 0;
  Typematic typematic_;
};

}  // namespace host

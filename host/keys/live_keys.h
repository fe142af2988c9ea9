// Keys of a live host (a window, a web page) going to the stand-in PC as they happen: the make
// code when a host key goes down, the break code of that same PC key when it comes up, and the
// keyboard's own typematic repeat from the show's clock (never the host's auto-repeat). The one
// path from a key of the computer to the show's key events, for the window and the web page.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/keys/key_log.h"
#include "host/keys/pc_keys.h"
#include "pc/machine.h"

namespace host {

class LiveKeys {
 public:
  // log: where every press, release and repeat sent is noted with its show time, for a host that
  // seeks by replay; or null.
  explicit LiveKeys(KeyLog* log = nullptr) : log_(log) {}

  // Host key hostKey (the host's own number for it) went down and stands for key. A key already
  // held (the host's auto-repeat) sends nothing.
  void Down(pc::Machine& m, int hostKey, PcKey key);
  // Host key hostKey went up: the break of the key that was sent, whatever the modifiers now.
  void Up(pc::Machine& m, int hostKey);
  // Every held key up (the host lost the keyboard: they would otherwise stay down in the show).
  void ReleaseAll(pc::Machine& m);
  // Sends the repeats due by now; returns the time of the next one, or kNever.
  pc::Ns SendRepeats(pc::Machine& m);

 private:
  void Send(pc::Machine& m, const std::vector<std::uint8_t>& bytes);
  void Press(pc::Machine& m, PcKey key);
  void Release(pc::Machine& m, PcKey key);

  KeyLog* log_;
  std::map<int, PcKey> held_;
  Typematic typematic_;
};

}  // namespace host

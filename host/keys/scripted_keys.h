// Scripted keys (--press, --hold) queued at the keyboard controller as show time reaches them, for
// every host: headless, the window and the web page.
#pragma once

#include <string>
#include <vector>

#include "host/keys/typematic_script.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace host {

// One key of a script: pressed at a show time and held a while.
struct KeyScript {
  // A key's name as NamedChord reads it: esc, space, enter, f1-f12, 0-9, a-z, break, pause,
  // ctrl, shift, alt, or modifiers and a key joined with + (ctrl+break, shift+f6, alt+x).
  std::string key;
  pc::Ns at = 0;                       // press time
  pc::Ns holdNs = 100 * pc::kNsPerMs;  // held this long, repeating as the PC keyboard does
};

// Set-1 scan code bytes for pressing and releasing a named key; false for an unknown name.
bool ScanCodesFor(const std::string& key, std::vector<unsigned char>& press,
                  std::vector<unsigned char>& release);

// Queues the scripted keys at the keyboard controller: make, typematic repeats, break.
void QueueScriptedKeys(pc::Machine& m, const std::vector<KeyScript>& keys);

// The same, queued a little ahead of show time as it passes (QueueAhead at every frame), so that
// the repeats of a long hold never pile up in memory.
class ScriptedKeys {
 public:
  ScriptedKeys(pc::Machine& m, const std::vector<KeyScript>& keys);
  void QueueUntil(pc::Ns until);
  void QueueAhead();
  // Every key has been queued.
  bool Done() const { return script_.Done(); }

 private:
  pc::Machine& m_;
  TypematicScript script_;
};

}  // namespace host

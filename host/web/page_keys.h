// The keys a viewer pressed in the page (kept in a KeyLog, host/keys/key_log.h), written into the
// page's address, so that another page plays the same run again (a link to a moment).
//
// In the address (keys=...) each change is a token, the tokens joined by "_":
//
//   NAME "." DELTA    the key went down
//   NAME "-" DELTA    the key went up
//
// DELTA is the show time in nanoseconds since the change before (the first: since power-on), in
// base 36 with the digits 0-9a-z. NAME is the key's name as --press names it (y, 4, f3, esc,
// space, ctrl, break, ...), or for a key with no such name x, its set-1 code in two hex digits
// and its kind (0 plain, 1 E0-prefixed, 2 Pause, 3 Break, 4 PrtSc): x4b1 is the left arrow.
// A key tapped a second after power-on and held 0.1 s: y.gjdgxs_y-1nk3ts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/keys/key_log.h"

namespace host {

std::string EncodeKeys(const std::vector<KeyChange>& changes);
// Nothing on a malformed list (a bad name, delta or separator, a release of a key not down).
std::optional<std::vector<KeyChange>> DecodeKeys(std::string_view text);

}  // namespace host

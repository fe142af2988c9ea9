// Keeps the chatter of system libraries (sound and display back ends that SDL tries in turn) off
// the terminal while SDL probes them; SDL's own error text tells what failed.
#pragma once

#include "host/platform/system.h"

namespace host {

using platform::QuietStderr;

}  // namespace host

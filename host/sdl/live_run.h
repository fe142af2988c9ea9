// The show in a window with sound, paced to the wall clock.
#pragma once

#include <string>

#include "host/run/session.h"

namespace host {

// Runs the whole show in a window; returns the exit status (see session.h). Without a usable
// window it fails with a message; without a sound device it plays silently after one warning.
int RunWindowed(const SessionOptions& options, std::string* error = nullptr);

}  // namespace host

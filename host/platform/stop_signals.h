// Stops from outside the program: what a user or the system sends to end it (Ctrl+C, kill, a
// closed terminal or console, a logoff). None ends the program by itself or interrupts a thread
// in the middle of its work: they are held from the first moment of main and taken one by one by
// WaitForStop, on a thread of the program's own (see host/run/stop_watcher.h), so that a stop is
// seen at once whatever the other threads are blocked in.
//
// Each system has its own side: stop_signals_posix.cpp (the signals, taken with sigtimedwait) and
// stop_signals_win32.cpp (the console's control events).
#pragma once

#include <chrono>
#include <optional>

namespace host {

enum class StopReason {
  kInterrupt,  // Ctrl+C
  kTerminate,  // asked to end (kill, a service manager, shutdown)
  kHangUp,     // the terminal or console window closed
  kQuit,       // Ctrl+\ on a terminal, Ctrl+Break on a console
  kOther,      // another request to end (a reader gone, a CPU time limit, a logoff)
};

struct StopRequest {
  StopReason reason = StopReason::kTerminate;
  int status = 0;  // the exit status the program ends with for it (the README's table)
};

// First thing in main, before any other thread exists (threads made later inherit it): from here
// on the stops wait for WaitForStop instead of ending the program.
void HoldStops();

// Takes the next stop, waiting up to timeout for one; none when the time is up. Called from one
// thread only.
std::optional<StopRequest> WaitForStop(std::chrono::milliseconds timeout);

}  // namespace host

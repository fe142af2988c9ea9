// The stops as the console's control events (SetConsoleCtrlHandler): Ctrl+C, Ctrl+Break, the
// console window closed, the user logging off, the system shutting down. Windows calls the
// handler on a thread of its own; the handler hands the event to WaitForStop and tells Windows
// it was taken. For the last three Windows ends the program as soon as the handler returns, so
// the handler does not: it waits there until the program has completed its files and ends
// (within the few seconds Windows gives it).
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "host/platform/stop_signals.h"

namespace host {

namespace {

std::mutex gMutex;
std::condition_variable gArrived;
std::deque<StopRequest> gStops;

// The statuses are those of the POSIX signals of the same meaning, so that a script reads them
// alike everywhere: 130 SIGINT, 131 SIGQUIT, 129 SIGHUP, 143 SIGTERM.
BOOL WINAPI OnControl(DWORD event) {
  StopRequest stop;
  switch (event) {
    case CTRL_C_EVENT:
      stop = {StopReason::kInterrupt, 130};
      break;
    case CTRL_BREAK_EVENT:
      stop = {StopReason::kQuit, 131};
      break;
    case CTRL_CLOSE_EVENT:
      stop = {StopReason::kHangUp, 129};
      break;
    case CTRL_LOGOFF_EVENT:
      stop = {StopReason::kOther, 129};
      break;
    case CTRL_SHUTDOWN_EVENT:
      stop = {StopReason::kTerminate, 143};
      break;
    default:
      return FALSE;
  }
  {
    std::lock_guard lock(gMutex);
    gStops.push_back(stop);
  }
  gArrived.notify_all();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    ::Sleep(INFINITE);  // the program's end ends this thread too
  return TRUE;
}

}  // namespace

void HoldStops() {
  // Ctrl+C too, even where the program that started this one had it ignored.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(&OnControl, TRUE);
}

std::optional<StopRequest> WaitForStop(std::chrono::milliseconds timeout) {
  std::unique_lock lock(gMutex);
  if (!gArrived.wait_for(lock, timeout, [] { return !gStops.empty(); })) return std::nullopt;
  StopRequest stop = gStops.front();
  gStops.pop_front();
  return stop;
}

}  // namespace host

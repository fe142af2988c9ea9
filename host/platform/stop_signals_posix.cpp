// The stops as POSIX signals: blocked in every thread from the start of main, taken by the
// watcher thread with sigtimedwait.
#include <signal.h>

#include <cerrno>
#include <ctime>

#include "host/platform/stop_signals.h"

namespace host {

namespace {

// The signals that end the program: the five a user or the system sends to stop a program
// (Ctrl+C, kill, a closed terminal, Ctrl+\, a reader gone), a CPU time limit reached, and the
// three whose default would end it without a word (SIGUSR1, SIGUSR2, SIGALRM). The profiling
// timers, SIGIO and the real-time signals are left to whatever uses them (a profiler, a library):
// nothing sends them to stop a program.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

StopReason ReasonFor(int sig) {
  switch (sig) {
    case SIGINT:
      return StopReason::kInterrupt;
    case SIGTERM:
      return StopReason::kTerminate;
    case SIGHUP:
      return StopReason::kHangUp;
    case SIGQUIT:
      return StopReason::kQuit;
    default:
      return StopReason::kOther;
  }
}

}  // namespace

void HoldStops() {
  sigset_t set = StopSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Past a file size limit a write fails with EFBIG and is reported like a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
}

std::optional<StopRequest> WaitForStop(std::chrono::milliseconds timeout) {
  const sigset_t set = StopSet();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    timespec wait{static_cast<std::time_t>(left.count() / 1'000'000'000),
                  static_cast<long>(left.count() % 1'000'000'000)};
    int sig = ::sigtimedwait(&set, nullptr, &wait);
    if (sig > 0) return StopRequest{ReasonFor(sig), 128 + sig};
    if (errno == EAGAIN) return std::nullopt;
    // EINTR: a signal outside the set (a debugger's, a profiler's) woke the wait; wait on.
  }
}

}  // namespace host

#include "host/run/stop_watcher.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "host/outputs/output_file.h"
#include "host/platform/stop_signals.h"
#include "host/run/session.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long main has to come back after a stop before the watcher ends the program itself.
constexpr milliseconds kMainGrace{500};
// How long the runs have to complete their files once main is late: a disk that takes longer
// (hung) loses them, rather than the program never ending.
constexpr milliseconds kCompleteLimit{10000};
constexpr milliseconds kPoll{5};

std::mutex gMutex;  // guards the decision to end: main's return, the finisher
bool gMainDone = false;
void (*gFinisher)() = nullptr;
std::atomic<int> gRunsInProgress{0};
std::atomic<int> gRunStatus{-1};  // the last run's exit status, -1 before one ended

[[noreturn]] void EndNow(int stopStatus) {
  RemoveTemporariesAndHold();
  int run = gRunStatus.load();
  std::_Exit(run >= 0 ? run : stopStatus);
}

// Takes the stops coming in until `until`; a third one in all ends the program at once.
void TakeStopsUntil(Clock::time_point until, int& seen, int status) {
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    if (!WaitForStop(std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1)))
      continue;
    if (++seen >= 3) {
      std::lock_guard lock(gMutex);
      EndNow(status);
    }
  }
}

void Watch() {
  std::optional<StopRequest> first;
  while (!(first = WaitForStop(std::chrono::hours(1)))) {
  }
  const int status = first->status;
  RequestStop(status);
  int seen = 1;
  TakeStopsUntil(Clock::now() + kMainGrace, seen, status);
  // Main is late: the runs complete their files (their threads see the stop at their next frame),
  // then the window's recordings.
  const auto limit = Clock::now() + kCompleteLimit;
  for (;;) {
    {
      std::lock_guard lock(gMutex);
      if (gMainDone) return;
      const bool runsDone = gRunsInProgress.load() == 0;
      if (runsDone || Clock::now() >= limit) {
        // The finisher waits for the show's thread: only once that is done.
        if (gFinisher && runsDone) gFinisher();
        EndNow(status);
      }
    }
    TakeStopsUntil(Clock::now() + kPoll, seen, status);
  }
}

}  // namespace

void StartStopWatcher() {
  std::thread(&Watch).detach();
}

void StandDownStopWatcher() {
  std::lock_guard lock(gMutex);
  gMainDone = true;
}

void SetStopFinisher(void (*finish)()) {
  std::lock_guard lock(gMutex);
  gFinisher = finish;
}

RunInProgress::RunInProgress() {
  gRunsInProgress.fetch_add(1);
}
RunInProgress::~RunInProgress() {
  gRunsInProgress.fetch_sub(1);
}
void RunInProgress::Ended(int status) {
  gRunStatus.store(status);
}

}  // namespace host

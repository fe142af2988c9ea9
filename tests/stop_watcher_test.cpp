// The stop watcher's decisions, in a child process of the test's own whose main thread is held
// (as by a display that does not answer): one stop ends it with the stop's status; a run still
// completing its files is waited for, and its status stands (2 when a file failed); a third stop
// ends it at once.
#include "host/run/stop_watcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/platform/stop_signals.h"
#include "host/run/session.h"

namespace {

struct Case {
  const char* name;
  int runStatus;   // the run's exit status; -1: no run in progress
  int runTakesMs;  // how long the run takes to complete its files once it sees the stop
  std::vector<int> signals;
  int status;  // the child's exit status
};

// The child: the watcher, maybe a run on a thread of its own, and a main thread that never
// comes back. Tells the parent on `ready` when the stops are held.
[[noreturn]] void Child(const Case& c, int ready) {
  host::HoldStops();
  host::StartStopWatcher();
  if (c.runStatus >= 0) {
    std::thread([&c] {
      host::RunInProgress run;
      while (!host::StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(c.runTakesMs));
      run.Ended(c.runStatus);
    }).detach();
  }
  char byte = 1;
  (void)!::write(ready, &byte, 1);
  for (;;) ::pause();
}

TEST(StopWatcher, EndsAProgramWhoseMainThreadIsHeld) {
  const Case cases[] = {
      {"no_run", -1, 0, {SIGTERM}, 143},
      {"run_completes_after_the_grace", 143, 800, {SIGTERM}, 143},
      {"run_that_failed_a_file", 2, 800, {SIGINT}, 2},
      {"third_stop_ends_at_once", 143, 60000, {SIGTERM, SIGINT, SIGHUP}, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Child(c, fds[1]);
    }
    ::close(fds[1]);
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    for (int sig : c.signals) {
      ::kill(pid, sig);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // taken one by one, in order
    }
    // Ends by itself; a minute without doing so fails the case rather than hang it.
    int st = 0;
    pid_t got = 0;
    for (int i = 0; i < 6000 && (got = ::waitpid(pid, &st, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (got == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      ADD_FAILURE() << "still running";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), c.status);
  }
}

}  // namespace

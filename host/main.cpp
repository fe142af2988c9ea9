// velmora: plays the show in a window with sound, or headless for tests and capture.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "host/run/command_line.h"
#include "host/outputs/output_file.h"
#include "host/run/replay.h"
#include "host/run/session.h"
#include "host/run/settings.h"
#include "host/sdl/live_run.h"

namespace {

// The signals that end the program: the five a user or the system sends to stop a program
// (Ctrl+C, kill, a closed terminal, Ctrl+\, a reader gone), a CPU time limit reached, and the
// three whose default would end it without a word (SIGUSR1, SIGUSR2, SIGALRM). The profiling
// timers, SIGIO and the real-time signals are left to whatever uses them (a profiler, a library):
// nothing sends them to stop a program.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM};

std::atomic<int> gSignalsSeen{0};

// The first signal asks the run to stop: it stops at the next frame and completes its outputs,
// then ends with 128 + the signal's number. A second waits for that. A third ends at once,
// removing the temporary files of the outputs not yet complete.
void OnSignal(int sig) {
  int seen = gSignalsSeen.fetch_add(1) + 1;
  if (seen == 1) host::RequestStop(128 + sig);
  if (seen >= 3) {
    host::RemoveLiveTemporaries();
    ::_exit(host::StopRequested() ? host::StopRequested() : 128 + sig);
  }
}

void CatchSignals() {
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;  // a file write under way finishes; the run looks at the flag
  for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
  // Past a file size limit a write fails with EFBIG and is reported like a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
}

// A standard stream closed by the caller (>&-) would be reused by the next file opened, and the
// last screen printed into a trace. Each closed one is held by /dev/null opened for reading
// only, so writes to it still fail (and are reported) while no output file can take its place.
void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  host::SessionOptions options;
  host::CommandLine cl = host::ParseCommandLine(argc, argv, options, host::DefaultSettingsPath());
  if (!cl.run) {
    std::fputs(cl.out.c_str(), stdout);
    std::fputs(cl.err.c_str(), stderr);
    // --help into a full disk or a closed pipe did not do what was asked.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::perror("velmora: cannot write to standard output");
      return host::kStatusUsage;
    }
    return cl.status;
  }
  CatchSignals();
  std::string error;
  // Every output is checked before anything starts, so a refused run changes nothing on disk.
  if (!host::CheckOutputs(host::OutputTargets(options), &error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return host::kStatusUsage;
  }
  // A stage to start at is found by playing the show up to it headless (a fraction of a second).
  if (!options.headless && !host::ResolveStartAt(options, &error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return host::kStatusUsage;
  }
  int status =
      options.headless ? host::RunHeadless(options, &error) : host::RunWindowed(options, &error);
  if (!error.empty()) std::fprintf(stderr, "velmora: %s\n", error.c_str());
  return status;
}

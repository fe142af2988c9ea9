// velmora: plays the show in a window with sound, or headless for tests and capture.
#include <signal.h>

#include <cstdio>

#include "host/core/command_line.h"
#include "host/core/session.h"
#include "host/sdl/live_run.h"

namespace {

void OnSignal(int sig) {
  host::RequestStop(sig == SIGTERM ? host::kStatusTerminated : host::kStatusInterrupted);
}

void CatchSignals() {
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  // A second signal, should the first not be answered, ends the program the ordinary way.
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  host::SessionOptions options;
  host::CommandLine cl = host::ParseCommandLine(argc, argv, options);
  if (!cl.run) {
    std::fputs(cl.out.c_str(), stdout);
    std::fputs(cl.err.c_str(), stderr);
    return cl.status;
  }
  CatchSignals();
  std::string error;
  int status =
      options.headless ? host::RunHeadless(options, &error) : host::RunWindowed(options, &error);
  if (!error.empty()) std::fprintf(stderr, "velmora: %s\n", error.c_str());
  return status;
}

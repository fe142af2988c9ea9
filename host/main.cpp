// velmora: plays the show in a window with sound, or headless for tests and capture.
#include <cstdio>
#include <string>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/platform/stop_signals.h"
#include "host/platform/system.h"
#include "host/run/command_line.h"
#include "host/run/seek.h"
#include "host/run/session.h"
#include "host/run/settings.h"
#include "host/run/stop_watcher.h"
#include "host/sdl/live_run.h"

namespace {

bool ranShow = false;  // the show was started (headless or in a window)

int Main(int argc, char** argv) {
  const std::vector<std::string> args = host::platform::StartProgram(argc, argv);
  std::vector<const char*> argp;
  for (const std::string& a : args) argp.push_back(a.c_str());
  host::SessionOptions options;
  host::CommandLine cl = host::ParseCommandLine(static_cast<int>(argp.size()), argp.data(), options,
                                                host::DefaultSettingsPath());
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
  std::string error;
  // Every output is checked before anything starts, so a refused run changes nothing on disk.
  if (!host::CheckOutputs(host::OutputTargets(options), &error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return host::kStatusUsage;
  }
  // A stage to start at is found, and times to start at are checked, by playing the show up to
  // them headless (a fraction of a second).
  if (!host::CheckShowTimes(options, &error)) {
    // A stop while the show is played there is a stop, not a refusal.
    if (int stop = host::StopRequested()) return stop;
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return host::kStatusUsage;
  }
  // A stop before the run starts ends here, with the stop's status.
  if (int stop = host::StopRequested()) return stop;
  ranShow = true;
  int status =
      options.headless ? host::RunHeadless(options, &error) : host::RunWindowed(options, &error);
  if (!error.empty()) std::fprintf(stderr, "velmora: %s\n", error.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else, and before any thread exists: a stop from outside is taken by the
  // watcher from the very start, whatever the program is doing then.
  host::HoldStops();
  host::StartStopWatcher();
  int status = Main(argc, argv);
  // After a stop the program ends with the stop's status, unless a run ended with its own.
  if (int stop = host::StopRequested(); stop && !ranShow) status = stop;
  host::StandDownStopWatcher();
  return status;
}

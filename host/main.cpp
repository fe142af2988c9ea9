// velmora: plays the show in a window with sound, or headless for tests and capture.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "host/core/session.h"

int main(int argc, char** argv) {
  CLI::App app{"Velmora: a 1992 PC demo on a stand-in PC of its own"};
  host::SessionOptions options;
  app.add_flag("--headless", options.headless, "Run without window, sound or pacing");
  app.add_option("--trace", options.tracePath, "Write a trace of the run (JSON lines)");
  app.set_version_flag("--version", std::string("velmora ") + VELMORA_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  std::string error;
  int status = host::RunHeadless(options, &error);
  if (!error.empty()) std::fprintf(stderr, "velmora: %s\n", error.c_str());
  return status;
}

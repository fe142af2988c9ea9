// Costs of the hottest paths of the stand-in PC, and of a whole headless run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "demo/state.h"
#include "demo/velmora.h"
#include "host/run/session.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "pc/vga.h"
#include "video/vga_io.h"

// One read of an ordinary port (the interrupt controller's mask).
static void PortRead(benchmark::State& state) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (auto _ : state) benchmark::DoNotOptimize(m.In(0x21));
}
BENCHMARK(PortRead);

// One read of the VGA status port, the show's hottest path.
static void StatusPortRead(benchmark::State& state) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (auto _ : state) benchmark::DoNotOptimize(m.In(0x3DA));
}
BENCHMARK(StatusPortRead);

// A whole frame's wait for the start of the vertical retrace, as the show polls for it.
static void RetraceWait(benchmark::State& state) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (auto _ : state) WaitRetraceStart();
}
BENCHMARK(RetraceWait);

// The same wait with every poll of the status port made one by one (no fast-forward).
static void RetraceWaitEveryPoll(benchmark::State& state) {
  pc::MachineConfig config;
  config.fastStatusPolls = false;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  for (auto _ : state) WaitRetraceStart();
}
BENCHMARK(RetraceWaitEveryPoll);

// The scroller's band, 16 rows of mode 13h, copied to video memory as the show does every frame.
static void BandCopy(benchmark::State& state) {
  pc::Machine m;
  pc::MachineScope scope(m);
  m.vga().SetMode(0x13);
  std::vector<std::uint8_t> band(5120, 0x2A);
  for (auto _ : state) m.vga().MoveToA000(57600, band.data(), band.size());
}
BENCHMARK(BandCopy);

// One mode-13h frame composed as the beam scans it, without changes in mid-frame (one pass).
static void ComposeFrame13h(benchmark::State& state) {
  pc::Machine m;
  pc::MachineScope scope(m);
  m.vga().SetMode(0x13);
  for (auto _ : state) m.AdvanceTo(pc::FrameStart(m.Frame() + 1));
  benchmark::DoNotOptimize(m.vga().CompletePicture().rgb.data());
}
BENCHMARK(ComposeFrame13h);

// The whole show headless, as `velmora --headless --press y@0` runs it (no trace, no files).
static void WholeHeadlessRun(benchmark::State& state) {
  host::SessionOptions options;
  options.headless = true;
  options.printLastScreen = false;
  options.keys.push_back({"y", 0});
  for (auto _ : state) {
    int status = host::RunHeadless(options);
    if (status != 0) state.SkipWithError("the show did not end with status 0");
  }
}
BENCHMARK(WholeHeadlessRun)->Unit(benchmark::kMillisecond);

// The same with the sound file being written (44100 samples a second of show).
static void WholeHeadlessRunWithWav(benchmark::State& state) {
  host::SessionOptions options;
  options.headless = true;
  options.printLastScreen = false;
  options.keys.push_back({"y", 0});
  options.wavPath = (std::filesystem::temp_directory_path() / "velmora_bench.wav").string();
  for (auto _ : state) benchmark::DoNotOptimize(host::RunHeadless(options));
  std::filesystem::remove(options.wavPath);
}
BENCHMARK(WholeHeadlessRunWithWav)->Unit(benchmark::kMillisecond);

// The whole show with every frame composed as the beam scans it, as the window and video capture
// take them (a run that is not headless wants every frame; it still runs without a window here).
static void WholeRunComposingEveryFrame(benchmark::State& state) {
  host::SessionOptions options;
  options.headless = false;
  options.printLastScreen = false;
  options.keys.push_back({"y", 0});
  for (auto _ : state) {
    int status = host::RunHeadless(options);
    if (status != 0) state.SkipWithError("the show did not end with status 0");
  }
}
BENCHMARK(WholeRunComposingEveryFrame)->Unit(benchmark::kMillisecond);

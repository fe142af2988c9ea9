// Costs of the hottest paths of the stand-in PC, and of a whole headless run.
#include <benchmark/benchmark.h>

#include "demo/state.h"
#include "demo/velmora.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "video/vga_io.h"

static void PortRead(benchmark::State& state) {
  pc::Machine m;
  for (auto _ : state) benchmark::DoNotOptimize(m.In(0x21));
}
BENCHMARK(PortRead);

static void StatusPortRead(benchmark::State& state) {
  pc::Machine m;
  for (auto _ : state) benchmark::DoNotOptimize(m.In(0x3DA));
}
BENCHMARK(StatusPortRead);

static void RetraceWait(benchmark::State& state) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (auto _ : state) WaitRetraceStart();
}
BENCHMARK(RetraceWait);

static void RetraceWaitEveryPoll(benchmark::State& state) {
  pc::MachineConfig config;
  config.fastStatusPolls = false;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  for (auto _ : state) WaitRetraceStart();
}
BENCHMARK(RetraceWaitEveryPoll);

static void WholeHeadlessRun(benchmark::State& state) {
  for (auto _ : state) {
    pc::Machine m;
    pc::MachineScope scope(m);
    ResetShowState();
    benchmark::DoNotOptimize(m.runTime().Run(&VelmoraProgram));
  }
}
BENCHMARK(WholeHeadlessRun)->Unit(benchmark::kMillisecond);

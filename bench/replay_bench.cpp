// Costs of seeking by replay: a fresh run fast-forwarded to a show time as the window's seek does
// it (frames composed only where they will be shown, sound sampled without a consumer), the
// search for a stage's start behind --start-at, and the sound device's low-pass per second of
// sound. Run by hand: velmora_bench --benchmark_filter='Seek|Stage|LowPass'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/outputs/level_sampler.h"
#include "host/outputs/sound_filter.h"
#include "host/run/seek.h"
#include "host/run/session.h"
#include "pc/vga.h"

namespace {

double Min(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

host::KeyLog AnswerAtTwoSeconds() {
  const host::PcKey y = host::NamedKey("y").value();
  host::KeyLog keys;
  keys.Add(2 * pc::kNsPerSecond, true, y);
  keys.Add(2100 * pc::kNsPerMs, false, y);
  return keys;
}

// A window's run without the window, stopped where the fast-forward lands.
class SeekOnly : public host::ShowRun {
 public:
  SeekOnly(const host::KeyLog& keys, pc::Ns to) : ShowRun(Options()), keys_(keys), to_(to) {
    AddAudioSink(&sampler_);
  }
  bool InputMayArrive(pc::Machine&) override { return true; }
  void OnFrame(pc::Machine& m) override {
    ShowRun::OnFrame(m);
    forward_.OnFrame(m);
  }

 protected:
  void OnShowStart(pc::Machine& m) override {
    forward_.Begin(m, keys_, to_, &sampler_, [](pc::Machine&) { throw Stop{0, {}}; });
  }

 private:
  static host::SessionOptions Options() {
    host::SessionOptions o;
    o.printLastScreen = false;
    return o;
  }
  const host::KeyLog& keys_;
  pc::Ns to_;
  host::LevelSampler sampler_{48000};
  host::FastForward forward_;
};

void SeekTo(benchmark::State& state) {
  const host::KeyLog keys = AnswerAtTwoSeconds();
  const pc::Ns to = state.range(0) * pc::kNsPerSecond;
  for (auto _ : state) {
    SeekOnly run(keys, to);
    std::string error;
    run.Open(&error);
    run.Run(&error);
  }
}
BENCHMARK(SeekTo)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Arg(620)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

void StageStart(benchmark::State& state) {
  host::SessionOptions o;
  o.keys.push_back({"y", 0});
  const std::string stage = host::StageNames()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(stage);
  for (auto _ : state) {
    pc::Ns at = 0;
    std::string error;
    if (!host::StageStartTime(o, stage, &at, &error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(StageStart)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

// One second of sound at 48000 Hz through the low-pass.
void LowPassSecond(benchmark::State& state) {
  std::vector<std::int16_t> block(48000);
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<std::int16_t>(i % 64 < 32 ? 8000 : -8000);
  host::SoundFilterStage filter(host::SoundFilter::kLowPass, 48000);
  for (auto _ : state) {
    filter.Process(block.data(), block.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(LowPassSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

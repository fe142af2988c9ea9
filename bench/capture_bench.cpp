// Costs of capture per frame, beside the encoder's: the sharp scaler for each mode's picture to
// 1440x1080, the colour conversion to 4:2:0, and the scaled frame to PNG. Run by hand:
// velmora_bench --benchmark_filter='Scale|Yuv|Png'. The whole show's capture is timed by
// bench/capture_figures.sh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/outputs/png_encode.h"
#include "host/picture/sharp_scale.h"
#include "host/outputs/video_file.h"

namespace {

// A picture of 16 colours in runs, as the show's pictures are.
pc::Picture ModePicture(int w, int h, double pixelAspect) {
  pc::Picture p;
  p.width = w, p.height = h, p.pixelAspect = pixelAspect;
  std::mt19937 rng(3);
  p.rgb.resize(static_cast<std::size_t>(w) * h);
  std::uint32_t c = 0;
  for (auto& px : p.rgb) {
    if (rng() % 8 == 0) c = (rng() % 16) * 0x0F0F0Fu;
    px = c;
  }
  return p;
}

void ScaleTo1440x1080(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const double aspect = w == 720 ? 1 / 1.35 : h == 350 ? 1 / 1.371 : w == 640 ? 1 / 2.4 : 1 / 1.2;
  pc::Picture p = ModePicture(w, h, aspect);
  std::vector<std::uint32_t> out(1440 * 1080);
  host::SharpScaler scaler;
  for (auto _ : state) {
    scaler.Scale(p, out.data(), 1440, 1080, 1440);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScaleTo1440x1080)->Args({320, 200})->Args({640, 350})->Args({720, 400});

// The window's sizes for the warp part's picture (mode 13h), as the window draws each frame.
void ScaleToWindow(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  pc::Picture p = ModePicture(320, 200, 1 / 1.2);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  host::SharpScaler scaler;
  for (auto _ : state) {
    scaler.Scale(p, out.data(), w, h, w);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScaleToWindow)->Args({1080, 810})->Args({768, 576})->Args({1920, 1080});

void Yuv420At1440x1080(benchmark::State& state) {
  pc::Picture p = ModePicture(1440, 1080, 1);
  std::vector<std::uint8_t> y(1440 * 1080), u(720 * 540), v(720 * 540);
  for (auto _ : state) {
    host::RgbToYuv420(p.rgb.data(), 1440, 1080, y.data(), 1440, u.data(), v.data(), 720);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Yuv420At1440x1080);

void PngOf1440x1080(benchmark::State& state) {
  pc::Picture p = ModePicture(320, 200, 1 / 1.2);
  std::vector<std::uint32_t> out(1440 * 1080);
  host::SharpScaler scaler;
  scaler.Scale(p, out.data(), 1440, 1080, 1440);
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) host::EncodePng(out.data(), 1440, 1080, 1440, bytes);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(PngOf1440x1080)->Unit(benchmark::kMillisecond);

}  // namespace

// Frames per wall-second of a headless scene shaped like the main screen (MainScreenShape.h).
// Prints the ratio of simulated seconds to wall seconds; the goal for this shape is at
// least 2000 on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "MainScreenShape.h"

namespace {

using bench::MainScreenShape;

void BM_MainScreenFrames(benchmark::State& state) {
  MainScreenShape shape;
  for (auto _ : state) shape.backend.runFrame();
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MainScreenFrames)->MinTime(1.0);

// The same figure measured directly over a fixed ten simulated minutes, printed as one line.
void printRatio() {
  MainScreenShape shape;
  const auto start = std::chrono::steady_clock::now();
  shape.backend.runSeconds(600);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("main-screen shape: %.0f simulated seconds per wall second (goal >= 2000)\n",
              shape.backend.simulatedSeconds() / wall);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatio();
  return 0;
}

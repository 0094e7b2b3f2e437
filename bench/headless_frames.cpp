// Frames per wall-second of a headless scene shaped like the main screen (MainScreenShape.h),
// beside a plain loop doing the same per frame without the engine: 15 foods stepped along their
// walks with a two-frame animation, the character moved, and the frame's list of 37 quads (their
// transforms, texture rectangles and colours) built. Prints simulated seconds per wall second
// of each; the goal for the shape is at least 2000 on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  const double ratio = shape.backend.simulatedSeconds() / wall;
  std::printf(
      "main-screen shape, 600 simulated seconds at 60 frames a second: the engine %.0f "
      "simulated seconds per wall second (goal >= 2000: %s)\n",
      ratio, ratio >= 2000 ? "met" : "NOT met");
}

// The baseline: the same frame's work as plain data, no scene graph, actions or scheduler.
struct PlainQuad {
  float a, b, c, d, tx, ty;
  float u0, v0, u1, v1;
  unsigned char rgba[4];
};

double plainLoopSecondsPerWallSecond(int seconds) {
  struct Walker {
    float x, y, tx, ty, t;
    int frame;
  };
  std::vector<Walker> walkers(16);
  unsigned seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (Walker& w : walkers) w = {100 + 650 * next(), 350 + 400 * next(), 0, 0, 1, 0};
  std::vector<PlainQuad> quads;
  quads.reserve(64);
  double checksum = 0;
  const int frames = seconds * 60;
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    quads.clear();
    for (int i = 0; i < 20; ++i) {  // the static pictures
      quads.push_back({1, 0, 0, 1, float(i * 10), float(i * 5), 0, 0, 1, 1, {255, 255, 255, 255}});
    }
    for (Walker& w : walkers) {  // 15 foods and the character
      if (w.t >= 1) {
        w.tx = 100 + 650 * next();
        w.ty = 350 + 400 * next();
        w.t = 0;
      }
      w.t += 1.0f / 240.0f;
      w.x += (w.tx - w.x) * w.t * 0.05f;
      w.y += (w.ty - w.y) * w.t * 0.05f;
      if (f % 15 == 0) w.frame ^= 1;
      const float u = w.frame ? 0.5f : 0.0f;
      quads.push_back({std::cos(0.0f), 0, 0, 1, w.x, w.y, u, 0, u + 0.5f, 1, {255, 255, 255, 255}});
    }
    quads.push_back({1, 0, 0, 1, 0, 0, 0, 0, 1, 1, {255, 255, 255, 128}});  // a text slot
    checksum += double(quads[static_cast<std::size_t>(f) % quads.size()].tx);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (checksum == 12345.678) std::printf("-");  // keeps the loop's work alive
  return seconds / wall;
}

constexpr const char* kUsage =
    "usage: bench_headless_frames [google-benchmark flags]\n"
    "\n"
    "The engine headless on a scene shaped like the main screen (15 foods walking with a\n"
    "two-frame animation, the character wandering, 20 pictures, a few text slots), one frame per\n"
    "iteration, then 600 simulated seconds of it and of a plain loop doing the same per frame\n"
    "without the engine (the walks stepped, the frame's quads listed): simulated seconds per\n"
    "wall second of each (goal for the engine: >= 2000). Pin it: taskset -c 0.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs("\ngoogle-benchmark flags:\n", stdout);
      std::fflush(stdout);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatio();
  const double plain = plainLoopSecondsPerWallSecond(600);
  std::printf(
      "  a plain loop doing the same per frame without the engine: %.0f simulated seconds "
      "per wall second\n",
      plain);
  return 0;
}

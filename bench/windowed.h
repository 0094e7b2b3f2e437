#pragma once

// The windowed benchmark's parts: the game's own runs (windowed_game.cpp), the bare SDL2
// program it is measured against (windowed_bare.cpp), and the processes and X servers every
// run takes place in (windowed_process.cpp). main() in windowed.cpp interleaves them.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The desktop's default window.
inline constexpr int kWindowWidth = 639;
inline constexpr int kWindowHeight = 852;

// --- the game's runs

// Child: the real main screen in a window of `width` x `height`: the title tapped, the
// interstitial closed, food walking. Prints its renderer, the CPU and wall milliseconds per
// frame, the foods on screen and the commands of the last frame, written to `framePath`.
int childFrames(const std::string& renderer, int frames, int width, int height,
                const std::string& framePath);

// The game's first frame, drawn headless from the same save in a window of the default size,
// written as childFrames writes its last; returns its command count.
int writeFirstFrame(const std::string& path);

// --- the baseline

// Child: a bare SDL2 program drawing a frame the game wrote `frames` times in a window of the
// same size with the same renderer, at 60 frames a second; prints CPU ms per frame.
int childBareFrames(const std::string& renderer, int frames, int width, int height,
                    const std::string& framePath);

// --- processes

double cpuSeconds();
std::filesystem::path scratchFolder();
std::string self();

// Runs `args` with stderr (and stdout) into a pipe; the milliseconds until a line holding
// `marker` came (or until the end, for an empty marker), and the output.
struct Run {
  double ms = -1;
  std::string output;
};

Run runUntil(const std::vector<std::string>& args, const std::string& marker);

// An X server of this run's own (Xvfb, on the first free display); stopped by its pid.
struct XServer {
  pid_t pid = -1;
  std::string display;

  bool start();
  void stop();
  ~XServer() { stop(); }
};

}  // namespace bench

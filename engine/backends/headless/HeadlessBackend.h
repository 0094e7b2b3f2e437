#pragma once

#include <cstdint>

#include "engine/base/Geometry.h"

namespace engine {

class Engine;

// No window, no sound device: frames of a fixed length, as fast as the machine runs them. The
// director's draw list is built only when it is asked for.
// Used by tests, benchmarks, the balance simulator and the desktop game run headless.
class HeadlessBackend {
 public:
  static constexpr double kDefaultStep = 1.0 / 60.0;

  explicit HeadlessBackend(Engine& engine, Size frameSize = {639, 852}, double step = kDefaultStep);

  void runFrame();
  void runFrames(std::uint64_t count);
  // As many whole frames as fit into the seconds (rounded to the nearest frame).
  void runSeconds(double seconds);
  double step() const { return step_; }
  std::uint64_t framesRun() const { return frames_; }
  double simulatedSeconds() const { return static_cast<double>(frames_) * step_; }

 private:
  Engine& engine_;
  double step_;
  std::uint64_t frames_ = 0;
};

}  // namespace engine

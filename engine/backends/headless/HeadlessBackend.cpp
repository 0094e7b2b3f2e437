#include "engine/backends/headless/HeadlessBackend.h"

#include <cmath>

#include "engine/base/Engine.h"
#include "engine/director/Director.h"

namespace engine {

HeadlessBackend::HeadlessBackend(Engine& engine, Size frameSize, double step)
    : engine_(engine), step_(step) {
  engine_.director().setFrameSize(frameSize);
  // Nothing draws each frame; a screenshot or a test asks for the draw list when it needs it.
  engine_.director().setDrawListOnDemand(true);
}

void HeadlessBackend::runFrame() {
  engine_.director().mainLoop(step_);
  ++frames_;
}

void HeadlessBackend::runFrames(std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) runFrame();
}

void HeadlessBackend::runSeconds(double seconds) {
  if (seconds <= 0) return;
  runFrames(static_cast<std::uint64_t>(std::llround(seconds / step_)));
}

}  // namespace engine

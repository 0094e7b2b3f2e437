#pragma once

#include <memory>

#include "engine/base/Geometry.h"

namespace engine {
class Node;
class ProgressTimer;
}  // namespace engine

// The EXP tank of the main scene and the bonus scene: the liquid rising from the bottom, over a
// darkened copy of itself so the empty part reads as empty on every stage's background.
namespace ExpGauge {

// Adds the dark tank and the liquid to `parent` at `at`, both under `z` (the frame goes on top).
std::shared_ptr<engine::ProgressTimer> add(engine::Node& parent, engine::Vec2 at, int z);

// The bar's percentage for `exp` of `max`. The frame's rims hide the picture's bottom and top
// eighths, so the range is spread over what shows between them: a single point of EXP is seen.
float percentFor(float exp, float max);

}  // namespace ExpGauge

#include "scene/ExpGauge.h"

#include <algorithm>

#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Sprite.h"

namespace ExpGauge {

namespace {

constexpr const char* kLiquid = "main_ui_EXP_2.png";
// Of the tank picture's height, from its bottom: where the frame's lower rim stops covering the
// liquid and where its upper rim starts again.
constexpr float kShownFrom = 14.0f;
constexpr float kShownTo = 88.0f;
// Multiplies the liquid's teal down to the deep blue of an empty glass.
constexpr engine::Color3B kEmptyTint{34, 42, 78};

}  // namespace

std::shared_ptr<engine::ProgressTimer> add(engine::Node& parent, engine::Vec2 at, int z) {
  auto empty = engine::Sprite::createWithSpriteFrameName(kLiquid);
  empty->setColor(kEmptyTint);
  empty->setPosition(at);
  parent.addChild(empty, z);

  auto bar = engine::ProgressTimer::create(engine::Sprite::createWithSpriteFrameName(kLiquid));
  bar->setBarChangeRate({0, 1});
  bar->setMidpoint({0, 0});
  bar->setPosition(at);
  parent.addChild(bar, z);
  return bar;
}

float percentFor(float exp, float max) {
  if (!(max > 0) || !(exp > 0)) return 0;
  const float ratio = std::min(exp / max, 1.0f);
  return ratio >= 1 ? 100 : kShownFrom + ratio * (kShownTo - kShownFrom);
}

}  // namespace ExpGauge

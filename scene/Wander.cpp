/*
 * Picks random movement targets and off-screen starting positions in screen coordinates. Nothing
 * is kept between calls: the caller passes a position in and gets the new one back.
 */
#include "scene/Wander.h"

#include <algorithm>

#include "core/GameManager.h"
#include "engine/base/Engine.h"

namespace {
constexpr float kFieldBottom = 350;
constexpr int kFieldTopInset = 370;
}  // namespace

WanderStep wanderStep(engine::Vec2 from, engine::Size picture) {
  WanderStep step{from, false};
  // A picture that failed to load has no size; a step of zero keeps the modulo defined.
  const auto w = std::max(1u, static_cast<unsigned>(picture.width));
  const auto h = std::max(1u, static_cast<unsigned>(picture.height));
  // The remainder runs from 0 to w - 1, so a picture 80 wide moves at most 79.
  const auto dx = static_cast<float>(engine::random32() % w);
  step.towardRight = engine::random32() % 10 >= 5;
  step.to.x = step.towardRight ? std::min(GameManager::marginRight(), from.x + dx)
                               : std::max(GameManager::marginLeft(), from.x - dx);
  const auto dy = static_cast<float>(engine::random32() % h);
  const auto top = static_cast<float>(static_cast<int>(GameManager::height()) - kFieldTopInset);
  step.to.y = engine::random32() % 10 >= 5 ? std::min(top, from.y + dy)
                                           : std::max(kFieldBottom, from.y - dy);
  return step;
}

float offScreenX(bool left, float pictureWidth) {
  const float cx = GameManager::center().x;
  // With a screen 640 wide centred on 320 and a picture of 100, reach is 370, giving -50 or 690:
  // half the picture's width beyond the edge.
  const float reach = GameManager::width() * 0.5f + pictureWidth * 0.5f;
  return left ? cx - reach : cx + reach;
}

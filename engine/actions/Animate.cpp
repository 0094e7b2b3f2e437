/*
 * Maps an interval's progress onto a frame index and touches the sprite only when that index
 * changes. start forgets the last index and updates at once, so the first frame appears without
 * waiting for a step, also on a repeat.
 */
#include "engine/actions/Animate.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"

namespace engine {

Animate::Animate(Animation animation)
    : IntervalAction(animation.duration()), animation_(std::move(animation)) {}

void Animate::start(Node& target) {
  IntervalAction::start(target);
  shownIndex_ = -1;
  castTarget_ = &target;
  castSprite_ = dynamic_cast<Sprite*>(&target);
  update(target, 0);
}

void Animate::update(Node& target, double t) {
  const auto count = static_cast<long>(animation_.frames.size());
  if (count == 0) return;
  if (&target != castTarget_) {
    castTarget_ = &target;
    castSprite_ = dynamic_cast<Sprite*>(&target);
  }
  Sprite* sprite = castSprite_;
  if (!sprite) {
    logOnce("Animate.notSprite", LogLevel::Warning, "Animate",
            "a frame animation runs on a node that is not a sprite; it shows nothing");
    return;
  }
  const double total = static_cast<double>(count) * animation_.loops;
  // Four frames in two loops make 8 slots: t = 0.7 gives slot 5, so index 1. The epsilon keeps a
  // product just below a whole number from falling a slot back.
  long slot = static_cast<long>(std::floor(t * total + kTimeEpsilon));
  if (t >= 1.0 || slot >= static_cast<long>(total)) slot = static_cast<long>(total) - 1;
  const long index = slot % count;
  if (index == shownIndex_) return;
  shownIndex_ = index;
  // A null frame leaves the previous one showing.
  if (animation_.frames[static_cast<std::size_t>(index)]) {
    sprite->setSpriteFrame(animation_.frames[static_cast<std::size_t>(index)]);
  }
}

}  // namespace engine

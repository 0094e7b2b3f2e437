/*
 * The tweens read their starting value from the target in start and compute later values from it
 * and t, so rounding does not build up over frames and a repeat begins wherever the target then
 * is.
 */
#include "engine/actions/IntervalActions.h"

#include <cmath>

#include "engine/nodes/Node.h"

namespace engine {

void MoveTo::start(Node& target) {
  IntervalAction::start(target);
  from_ = target.getPosition();
}

void MoveTo::update(Node& target, double t) {
  const float f = static_cast<float>(t);
  target.setPosition(from_ + (to_ - from_) * f);
}

void FadeTo::start(Node& target) {
  IntervalAction::start(target);
  from_ = target.getOpacity();
}

void FadeTo::update(Node& target, double t) {
  // Worked out in double so that fading down can go negative: from 200 to 100 at t = 0.25 gives
  // 175.
  const double v = from_ + (static_cast<double>(to_) - from_) * t;
  target.setOpacity(static_cast<std::uint8_t>(std::lround(v)));
}

void ScaleTo::start(Node& target) {
  IntervalAction::start(target);
  fromX_ = target.getScaleX();
  fromY_ = target.getScaleY();
}

void ScaleTo::update(Node& target, double t) {
  const float f = static_cast<float>(t);
  target.setScaleX(fromX_ + (toX_ - fromX_) * f);
  target.setScaleY(fromY_ + (toY_ - fromY_) * f);
}

void Blink::start(Node& target) {
  IntervalAction::start(target);
  originalVisible_ = target.isVisible();
}

// A blink stopped midway may have the target hidden, so the saved visibility is put back.
void Blink::stop(Node& target) {
  target.setVisible(originalVisible_);
}

void Blink::update(Node& target, double t) {
  if (t >= 1.0) {
    target.setVisible(originalVisible_);
    return;
  }
  // Half-blink index since the start: even halves hide, odd halves show.
  const auto half = static_cast<long>(std::floor(t * blinks_ * 2 + kTimeEpsilon));
  // With 2 blinks, t = 0.3 is half 1, shown, and t = 0.6 is half 2, hidden.
  target.setVisible(half % 2 == 1);
}

}  // namespace engine

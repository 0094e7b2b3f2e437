/*
 * Turns frame time into progress for timed actions and into a single call for instant ones,
 * handing back the time left unused.
 */
#include "engine/actions/Action.h"

#include <algorithm>

namespace engine {

void IntervalAction::start(Node& target) {
  Action::start(target);
  elapsed_ = 0;
}

double IntervalAction::step(Node& target, double dt, const ActionContext& ctx) {
  (void)ctx;
  if (done_) return dt;
  elapsed_ += dt;
  if (elapsed_ + kTimeEpsilon >= duration_) {
    // With 0.1 s to go and dt at 0.25, 0.15 is handed back; max covers an end reached early
    // through the epsilon.
    const double leftover = std::max(0.0, elapsed_ - duration_);
    elapsed_ = duration_;
    done_ = true;
    update(target, 1.0);
    return leftover;
  }
  update(target, elapsed_ / duration_);
  return 0;
}

double InstantAction::step(Node& target, double dt, const ActionContext& ctx) {
  (void)ctx;
  if (done_) return dt;
  done_ = true;
  fire(target);
  return dt;
}

}  // namespace engine

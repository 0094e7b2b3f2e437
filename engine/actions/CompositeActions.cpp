/*
 * Combines child actions into one that runs them in order, together or repeatedly. The composites
 * drive start, step and stop of their children themselves and return unused time to their own
 * caller. After a child's step they check ctx.stopped() before anything else, because a callback
 * inside the child may have stopped the whole tree.
 */
#include "engine/actions/CompositeActions.h"

#include <algorithm>

namespace engine {

Sequence::Sequence(std::vector<ActionPtr> actions) : actions_(std::move(actions)) {
  // Null entries are dropped here, so the later loops can use the pointers unchecked.
  std::erase(actions_, nullptr);
  for (const auto& a : actions_) duration_ += a->duration();
}

void Sequence::start(Node& target) {
  Action::start(target);
  current_ = 0;
  if (!actions_.empty()) actions_[0]->start(target);
}

double Sequence::step(Node& target, double dt, const ActionContext& ctx) {
  if (done_) return dt;
  while (current_ < actions_.size()) {
    Action& a = *actions_[current_];
    // For delays of 0.25 s and 1 s, a first step of 0.5 gets 0.25 back from the first delay and
    // spends it on the second.
    dt = a.step(target, dt, ctx);
    if (ctx.stopped()) return 0;
    if (!a.isDone()) return 0;
    a.stop(target);
    if (++current_ < actions_.size()) actions_[current_]->start(target);
  }
  done_ = true;
  return dt;
}

// After a full run current_ equals the size, so the last child is not stopped twice.
void Sequence::stop(Node& target) {
  if (current_ < actions_.size()) actions_[current_]->stop(target);
}

Spawn::Spawn(std::vector<ActionPtr> actions) : actions_(std::move(actions)) {
  std::erase(actions_, nullptr);
  for (const auto& a : actions_) duration_ = std::max(duration_, a->duration());
}

void Spawn::start(Node& target) {
  Action::start(target);
  elapsed_ = 0;
  for (auto& a : actions_) a->start(target);
}

double Spawn::step(Node& target, double dt, const ActionContext& ctx) {
  if (done_) return dt;
  bool allDone = true;
  for (auto& a : actions_) {
    if (a->isDone()) continue;
    a->step(target, dt, ctx);
    if (ctx.stopped()) return 0;
    if (a->isDone()) {
      a->stop(target);
    } else {
      allDone = false;
    }
  }
  elapsed_ += dt;
  if (!allDone) return 0;
  done_ = true;
  // With children of 0.25 s and 1 s and steps of 0.75, the second step brings elapsed_ to 1.5 and
  // returns 0.5.
  return std::max(0.0, elapsed_ - duration_);
}

void Spawn::stop(Node& target) {
  for (auto& a : actions_) {
    if (!a->isDone()) a->stop(target);
  }
}

Repeat::Repeat(ActionPtr action, unsigned times) : action_(std::move(action)), times_(times) {}

double Repeat::duration() const {
  if (!action_) return 0;
  if (times_ == kForeverTimes) return kForever;
  return action_->duration() * times_;
}

void Repeat::start(Node& target) {
  Action::start(target);
  count_ = 0;
  if (action_) action_->start(target);
  // Being done at once also keeps step from using a null action_.
  if (!action_ || times_ == 0) done_ = true;
}

double Repeat::step(Node& target, double dt, const ActionContext& ctx) {
  if (done_) return dt;
  // An action that takes no time runs once per frame when repeated forever; otherwise the
  // frame's time is shared out over as many rounds as fit into it.
  const bool instantaneous = action_->duration() <= kTimeEpsilon;
  while (true) {
    dt = action_->step(target, dt, ctx);
    if (ctx.stopped()) return 0;
    if (!action_->isDone()) return 0;
    action_->stop(target);
    ++count_;
    if (times_ != kForeverTimes && count_ >= times_) {
      done_ = true;
      return dt;
    }
    action_->start(target);
    // An instant child gives back all of dt, so without this return the loop would not end until
    // something stopped it.
    if (instantaneous && times_ == kForeverTimes) return 0;
  }
}

void Repeat::stop(Node& target) {
  if (action_ && !action_->isDone()) action_->stop(target);
}

}  // namespace engine

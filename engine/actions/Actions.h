/*
 * Wraps the action classes in functions that return owning pointers, so calls nest into one tree
 * and each inner action passes into the ownership of the outer one. Building the tree runs
 * nothing; the action has to be started on a target first. Progress lives inside the action
 * objects, so one tree serves one run at a time.
 */
#pragma once

// Short builders for composing actions:
//   node->runAction(sequence(moveTo(0.6, p), call([] { ... })));

#include <functional>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/Animate.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/IntervalActions.h"

namespace engine {

inline ActionPtr moveTo(double duration, Vec2 to) {
  return std::make_unique<MoveTo>(duration, to);
}
inline ActionPtr place(Vec2 to) {
  return std::make_unique<Place>(to);
}
inline ActionPtr fadeTo(double duration, std::uint8_t opacity) {
  return std::make_unique<FadeTo>(duration, opacity);
}
// Fades from the opacity the target has at the start, so a node already at 255 shows no change;
// set it to 0 first for a full fade.
inline ActionPtr fadeIn(double duration) {
  return fadeTo(duration, 255);
}
inline ActionPtr fadeOut(double duration) {
  return fadeTo(duration, 0);
}
inline ActionPtr scaleTo(double duration, float scale) {
  return std::make_unique<ScaleTo>(duration, scale, scale);
}
inline ActionPtr scaleTo(double duration, float sx, float sy) {
  return std::make_unique<ScaleTo>(duration, sx, sy);
}
inline ActionPtr blink(double duration, int blinks) {
  return std::make_unique<Blink>(duration, blinks);
}
inline ActionPtr delay(double duration) {
  return std::make_unique<DelayTime>(duration);
}
inline ActionPtr show() {
  return std::make_unique<Show>();
}
inline ActionPtr hide() {
  return std::make_unique<Hide>();
}
inline ActionPtr call(std::function<void()> fn) {
  return std::make_unique<CallFunc>(std::move(fn));
}
inline ActionPtr callWithTarget(std::function<void(Node&)> fn) {
  return std::make_unique<CallFunc>(std::move(fn));
}
inline ActionPtr removeSelf() {
  return std::make_unique<RemoveSelf>();
}
inline ActionPtr animate(Animation animation) {
  return std::make_unique<Animate>(std::move(animation));
}
inline ActionPtr repeat(ActionPtr action, unsigned times) {
  return std::make_unique<Repeat>(std::move(action), times);
}
inline ActionPtr repeatForever(ActionPtr action) {
  return std::make_unique<Repeat>(std::move(action), Repeat::kForeverTimes);
}

// ActionPtr can only be moved and an initializer list would copy, so the arguments are pushed one
// by one, in the order written.
template <class... A>
ActionPtr sequence(A&&... actions) {
  std::vector<ActionPtr> list;
  (list.push_back(std::forward<A>(actions)), ...);
  return std::make_unique<Sequence>(std::move(list));
}
inline ActionPtr sequence(std::vector<ActionPtr> actions) {
  return std::make_unique<Sequence>(std::move(actions));
}

template <class... A>
ActionPtr spawn(A&&... actions) {
  std::vector<ActionPtr> list;
  (list.push_back(std::forward<A>(actions)), ...);
  return std::make_unique<Spawn>(std::move(list));
}
inline ActionPtr spawn(std::vector<ActionPtr> actions) {
  return std::make_unique<Spawn>(std::move(actions));
}

// The action must not be null. The tag goes on the outermost action, the one ActionManager's tag
// lookups compare; tags on actions nested inside it are not found there.
inline ActionPtr withTag(ActionPtr action, int tag) {
  action->setTag(tag);
  return action;
}

}  // namespace engine

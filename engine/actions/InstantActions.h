#pragma once

#include <functional>

#include "engine/actions/Action.h"
#include "engine/base/Geometry.h"

namespace engine {

class Show final : public InstantAction {
 protected:
  void fire(Node& target) override;
};

class Hide final : public InstantAction {
 protected:
  void fire(Node& target) override;
};

// Jumps the target to a point.
class Place final : public InstantAction {
 public:
  explicit Place(Vec2 p) : point_(p) {}

 protected:
  void fire(Node& target) override;

 private:
  Vec2 point_;
};

// Calls a function; the target is passed for callbacks that want it.
class CallFunc final : public InstantAction {
 public:
  explicit CallFunc(std::function<void()> fn) : fn_([fn = std::move(fn)](Node&) { fn(); }) {}
  explicit CallFunc(std::function<void(Node&)> fn) : fn_(std::move(fn)) {}

 protected:
  void fire(Node& target) override;

 private:
  std::function<void(Node&)> fn_;
};

// Removes the target from its parent (with cleanup).
class RemoveSelf final : public InstantAction {
 protected:
  void fire(Node& target) override;
};

}  // namespace engine

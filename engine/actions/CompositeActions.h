#pragma once

#include <vector>

#include "engine/actions/Action.h"

namespace engine {

// Runs its actions one after the other; each gets the time the one before it left over.
class Sequence final : public Action {
 public:
  explicit Sequence(std::vector<ActionPtr> actions);
  void start(Node& target) override;
  double step(Node& target, double dt, const ActionContext& ctx) override;
  void stop(Node& target) override;
  double duration() const override { return duration_; }

 private:
  std::vector<ActionPtr> actions_;
  std::size_t current_ = 0;
  double duration_ = 0;
};

// Runs its actions at the same time; done when the longest is done.
class Spawn final : public Action {
 public:
  explicit Spawn(std::vector<ActionPtr> actions);
  void start(Node& target) override;
  double step(Node& target, double dt, const ActionContext& ctx) override;
  void stop(Node& target) override;
  double duration() const override { return duration_; }

 private:
  std::vector<ActionPtr> actions_;
  double duration_ = 0;
  double elapsed_ = 0;
};

// Runs an action `times` times in a row (kForever: until stopped).
class Repeat final : public Action {
 public:
  static constexpr unsigned kForeverTimes = ~0u;
  Repeat(ActionPtr action, unsigned times);
  void start(Node& target) override;
  double step(Node& target, double dt, const ActionContext& ctx) override;
  void stop(Node& target) override;
  double duration() const override;

 private:
  ActionPtr action_;
  unsigned times_;
  unsigned count_ = 0;
};

}  // namespace engine

#pragma once

#include <limits>
#include <memory>

namespace engine {

class Node;

// What an action may ask of the one who steps it: whether it was stopped meanwhile (by a
// callback inside it, for example), so that a sequence does not carry on after a stop.
class ActionContext {
 public:
  explicit ActionContext(const bool* stopped) : stopped_(stopped) {}
  bool stopped() const { return stopped_ && *stopped_; }

 private:
  const bool* stopped_;
};

// An action changes its target over time. Actions step with the time they are given and hand
// back what they did not use, so a sequence passes the rest of a frame on to its next action:
// instant actions after an interval run in the very frame the interval ends.
class Action {
 public:
  static constexpr double kForever = std::numeric_limits<double>::infinity();
  // Times are sums of frame durations; this keeps an action due at 0.25 s from slipping a frame.
  static constexpr double kTimeEpsilon = 1e-6;

  virtual ~Action() = default;

  // Begins (or begins again) on the target; resets all progress.
  virtual void start(Node& target) {
    (void)target;
    done_ = false;
  }
  // Advances by dt seconds and returns the part of dt it did not use (0 unless it finished).
  virtual double step(Node& target, double dt, const ActionContext& ctx) = 0;
  // Called when the action is stopped before it finished, or after it finished.
  virtual void stop(Node& target) { (void)target; }
  virtual double duration() const = 0;

  bool isDone() const { return done_; }
  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

 protected:
  bool done_ = false;

 private:
  int tag_ = -1;
};

using ActionPtr = std::unique_ptr<Action>;

// An action that runs for a fixed time and maps progress 0..1 onto its target.
class IntervalAction : public Action {
 public:
  explicit IntervalAction(double duration) : duration_(duration < 0 ? 0 : duration) {}
  void start(Node& target) override;
  double step(Node& target, double dt, const ActionContext& ctx) override;
  double duration() const override { return duration_; }
  double elapsed() const { return elapsed_; }

 protected:
  // t runs from 0 to exactly 1 on the last step.
  virtual void update(Node& target, double t) = 0;

 private:
  double duration_;
  double elapsed_ = 0;
};

// An action that does its work at once and takes no time.
class InstantAction : public Action {
 public:
  double step(Node& target, double dt, const ActionContext& ctx) override;
  double duration() const override { return 0; }

 protected:
  virtual void fire(Node& target) = 0;
};

}  // namespace engine

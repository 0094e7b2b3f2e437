#pragma once

#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/base/Geometry.h"

namespace engine {

// Straight, linear move from wherever the target is when the action starts.
class MoveTo final : public IntervalAction {
 public:
  MoveTo(double duration, Vec2 to) : IntervalAction(duration), to_(to) {}
  void start(Node& target) override;

 protected:
  void update(Node& target, double t) override;

 private:
  Vec2 from_;
  Vec2 to_;
};

class FadeTo final : public IntervalAction {
 public:
  FadeTo(double duration, std::uint8_t to) : IntervalAction(duration), to_(to) {}
  void start(Node& target) override;

 protected:
  void update(Node& target, double t) override;

 private:
  std::uint8_t from_ = 0;
  std::uint8_t to_;
};

class ScaleTo final : public IntervalAction {
 public:
  ScaleTo(double duration, float sx, float sy) : IntervalAction(duration), toX_(sx), toY_(sy) {}
  void start(Node& target) override;

 protected:
  void update(Node& target, double t) override;

 private:
  float fromX_ = 1, fromY_ = 1;
  float toX_, toY_;
};

// n blinks in the duration: within each blink the target is hidden for the first half and
// shown for the second; at the end (or when stopped) it gets back the visibility it had.
class Blink final : public IntervalAction {
 public:
  Blink(double duration, int blinks) : IntervalAction(duration), blinks_(blinks < 1 ? 1 : blinks) {}
  void start(Node& target) override;
  void stop(Node& target) override;

 protected:
  void update(Node& target, double t) override;

 private:
  int blinks_;
  bool originalVisible_ = true;
};

class DelayTime final : public IntervalAction {
 public:
  explicit DelayTime(double duration) : IntervalAction(duration) {}

 protected:
  void update(Node&, double) override {}
};

}  // namespace engine

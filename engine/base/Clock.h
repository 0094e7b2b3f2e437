#pragma once

#include <cstdint>

namespace engine {

// Wall-clock time as the game reads it: whole seconds since 1970. Game code never calls
// time() itself, so headless runs can set the clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowSeconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowSeconds() const override;
};

// A clock that moves only when told.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start = 1'700'000'000) : now_(start) {}
  std::int64_t nowSeconds() const override { return now_; }
  void set(std::int64_t seconds) { now_ = seconds; }
  void advance(std::int64_t seconds) { now_ += seconds; }

 private:
  std::int64_t now_;
};

}  // namespace engine

#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

namespace engine {

// The one source of randomness for the game: a uniformly distributed 32-bit value per call.
class Random {
 public:
  virtual ~Random() = default;
  virtual std::uint32_t next() = 0;
};

// arc4random where the C library has it, else the OS entropy source.
class SystemRandom final : public Random {
 public:
  std::uint32_t next() override;
};

// Dice for tests: hands out the queued values first, then a fixed pseudo-random stream,
// so a run is repeatable whatever it asks for.
class ScriptedRandom final : public Random {
 public:
  explicit ScriptedRandom(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed | 1) {}
  std::uint32_t next() override;
  void push(std::uint32_t value) { queued_.push_back(value); }
  void push(std::initializer_list<std::uint32_t> values) {
    queued_.insert(queued_.end(), values.begin(), values.end());
  }
  void clear() { queued_.clear(); }
  std::size_t pending() const { return queued_.size(); }
  void reseed(std::uint64_t seed) { state_ = seed | 1; }

 private:
  std::deque<std::uint32_t> queued_;
  std::uint64_t state_;
};

}  // namespace engine

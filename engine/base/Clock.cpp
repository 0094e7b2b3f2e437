/*
 * Reads the system clock, truncated to whole seconds since the epoch.
 */
#include "engine/base/Clock.h"

#include <chrono>

namespace engine {

std::int64_t SystemClock::nowSeconds() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace engine

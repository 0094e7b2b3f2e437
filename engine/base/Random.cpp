/*
 * Supplies random values from the system, or a repeatable scripted stream.
 */
#include "engine/base/Random.h"

#include <stdlib.h>

#include <random>

namespace engine {

std::uint32_t SystemRandom::next() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36))
  return arc4random();
#elif defined(__APPLE__) || defined(__ANDROID__) || defined(__FreeBSD__)
  return arc4random();
#else
  // One device per thread, because calls on a shared one would race.
  static thread_local std::random_device device;
  return device();
#endif
}

std::uint32_t ScriptedRandom::next() {
  // Queued values leave state_ untouched, so pushing some only delays the stream.
  if (!queued_.empty()) {
    const std::uint32_t v = queued_.front();
    queued_.pop_front();
    return v;
  }
  // xorshift64*: small, fast and good enough for repeatable test dice.
  state_ ^= state_ >> 12;
  // Zero would stay zero forever, hence the seed | 1 wherever state_ is set.
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

}  // namespace engine

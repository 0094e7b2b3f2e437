/*
 * A counted gate under one mutex: holding adds a holder, releasing takes one off, and waiters
 * sleep until none is left or their time runs out.
 */
#include "engine/base/FirstFrameGate.h"

#include <condition_variable>
#include <mutex>

namespace engine::first_frame {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  int holders = 0;
};

Gate& gate() {
  static Gate* shared = new Gate;  // outlives threads still waiting at exit
  return *shared;
}

}  // namespace

void hold() {
  std::lock_guard lock(gate().mutex);
  ++gate().holders;
}

void release() {
  Gate& g = gate();
  {
    std::lock_guard lock(g.mutex);
    // A release without a hold is ignored, so the count never goes negative.
    if (g.holders == 0) return;
    --g.holders;
  }
  g.opened.notify_all();
}

void waitUntilShown(std::chrono::milliseconds atMost) {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  g.opened.wait_for(lock, atMost, [&] { return g.holders == 0; });
}

}  // namespace engine::first_frame

/*
 * Builds one set of services and publishes it as the current engine, which wallClockSeconds,
 * random32 and performOnMainThread then use. Engines form a stack through previous_: construction
 * pushes onto g_current and destruction pops, so the newest engine must go first.
 */
#include "engine/base/Engine.h"

#include <cassert>

#include "engine/actions/ActionManager.h"
#include "engine/base/Clock.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "engine/touch/TouchDispatcher.h"

namespace engine {
namespace {
Engine* g_current = nullptr;
}

Engine::Engine()
    : previous_(g_current),
      mainThreadQueue_(std::make_unique<MainThreadQueue>()),
      clock_(std::make_unique<SystemClock>()),
      random_(std::make_unique<SystemRandom>()),
      textureCache_(std::make_unique<TextureCache>()),
      spriteFrameCache_(std::make_unique<SpriteFrameCache>()),
      notificationCenter_(std::make_unique<NotificationCenter>()),
      scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      touchDispatcher_(std::make_unique<TouchDispatcher>()) {
  // Set before the director is made, so that its constructor can already reach the other services
  // through current().
  g_current = this;
  // The director is made last: its scenes use every other service while they are torn down.
  director_ = std::make_unique<Director>();
}

// The explicit resets keep g_current pointing here while these services go. Left to member
// destruction, they would go after the body had restored previous_.
Engine::~Engine() {
  director_->end();
  director_.reset();
  touchDispatcher_.reset();
  actionManager_.reset();
  scheduler_.reset();
  notificationCenter_.reset();
  assert(g_current == this && "engines must be destroyed in reverse order of creation");
  g_current = previous_;
}

Engine& Engine::current() {
  assert(g_current && "no engine::Engine exists");
  return *g_current;
}

Engine* Engine::currentOrNull() {
  return g_current;
}

// The clock must not be null, since clock() dereferences it. References taken from clock() earlier
// dangle after this.
void Engine::setClock(std::unique_ptr<Clock> clock) {
  clock_ = std::move(clock);
}
void Engine::setRandom(std::unique_ptr<Random> random) {
  random_ = std::move(random);
}

std::int64_t wallClockSeconds() {
  return Engine::current().clock().nowSeconds();
}
std::uint32_t random32() {
  return Engine::current().random().next();
}
void performOnMainThread(std::function<void()> task) {
  Engine::current().mainThreadQueue().post(std::move(task));
}

}  // namespace engine

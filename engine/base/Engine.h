#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class Director;
class Scheduler;
class ActionManager;
class TouchDispatcher;
class NotificationCenter;
class MainThreadQueue;
class Clock;
class Random;
class TextureCache;
class SpriteFrameCache;

// The engine's per-process services. Game code reaches them through the accessors below;
// a test harness creates its own Engine so that every test starts from a clean slate.
// Creating an Engine makes it current; destroying it restores the one before.
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static Engine* currentOrNull();

  Director& director() { return *director_; }
  Scheduler& scheduler() { return *scheduler_; }
  ActionManager& actionManager() { return *actionManager_; }
  TouchDispatcher& touchDispatcher() { return *touchDispatcher_; }
  NotificationCenter& notificationCenter() { return *notificationCenter_; }
  MainThreadQueue& mainThreadQueue() { return *mainThreadQueue_; }
  Clock& clock() { return *clock_; }
  Random& random() { return *random_; }
  TextureCache& textureCache() { return *textureCache_; }
  SpriteFrameCache& spriteFrameCache() { return *spriteFrameCache_; }

  void setClock(std::unique_ptr<Clock> clock);
  void setRandom(std::unique_ptr<Random> random);

 private:
  Engine* previous_ = nullptr;
  std::unique_ptr<MainThreadQueue> mainThreadQueue_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<TextureCache> textureCache_;
  std::unique_ptr<SpriteFrameCache> spriteFrameCache_;
  std::unique_ptr<NotificationCenter> notificationCenter_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ActionManager> actionManager_;
  std::unique_ptr<TouchDispatcher> touchDispatcher_;
  std::unique_ptr<Director> director_;
};

// Wall-clock whole seconds since 1970, through the engine's clock.
std::int64_t wallClockSeconds();
// A uniformly distributed 32-bit value from the engine's random source (arc4random by default).
std::uint32_t random32();
// Runs `task` on the main thread during the next frame. Safe to call from any thread.
void performOnMainThread(std::function<void()> task);

}  // namespace engine

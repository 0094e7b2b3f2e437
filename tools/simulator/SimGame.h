#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/GameApplication.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/base/Clock.h"
#include "engine/base/Engine.h"
#include "engine/base/Geometry.h"
#include "engine/base/Random.h"
#include "engine/storage/SettingsStore.h"
#include "tests/support/ScriptedHostFixture.h"

class GameScene;

namespace balance {

// The real game on the shipped content, headless, for one simulated installation: a wall clock
// that moves only with the simulation, seeded dice, a settings store in a scratch folder (in
// memory-backed /dev/shm where there is one), and the scripted host behind the native bridge.
class SimGame {
 public:
  SimGame(const std::filesystem::path& dataRoot, std::uint64_t seed, double frameStep);
  ~SimGame();
  SimGame(const SimGame&) = delete;
  SimGame& operator=(const SimGame&) = delete;

  // A fresh installation whose player has named the character and watched the opening: the
  // game starts and hands over to the main scene.
  bool install();
  // The same, with the saved state moved on by `prepare` before the game starts.
  bool install(const std::function<void(engine::SettingsStore&)>& prepare);
  // The player closes the game and opens it again later: a new engine on the same save.
  bool restart();

  // Frames for the seconds given, the wall clock moving with them.
  void play(int seconds);
  // Time passes while the game is closed.
  void wait(std::int64_t seconds) { clock_->advance(seconds); }
  std::int64_t wallClock() const { return clock_ ? clock_->nowSeconds() : now_; }

  void tap(engine::Vec2 point);
  engine::SettingsStore& store();
  GameScene* scene() const;
  engine::Engine& engine() { return *engine_; }
  AppBase::ScriptedHost& host() { return host_->host(); }
  // The window the next start draws in (screen points); 639 x 852 unless set.
  void setFrameSize(engine::Size frame) { frame_ = frame; }

 private:
  bool startEngine();
  void stopEngine();

  std::uint64_t seed_;
  double frameStep_;
  std::int64_t now_ = 1'700'000'000;
  std::filesystem::path saveFolder_;
  std::unique_ptr<engine::SettingsStore> previousSettings_;
  std::unique_ptr<testing_support::ScriptedHostFixture> host_;
  std::unique_ptr<engine::Engine> engine_;
  engine::ManualClock* clock_ = nullptr;
  std::unique_ptr<engine::HeadlessBackend> backend_;
  std::unique_ptr<GameApplication> app_;
  int restarts_ = 0;
  engine::Size frame_{639, 852};
};

}  // namespace balance

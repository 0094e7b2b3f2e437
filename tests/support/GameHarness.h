#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/base/Clock.h"
#include "engine/base/Engine.h"
#include "engine/base/Geometry.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/SettingsStore.h"
#include "engine/textures/SpriteFrame.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/ScriptedHostFixture.h"
#include "tests/support/TestFiles.h"

namespace testing_support {

// A headless engine for one test: its own director, scheduler and touch dispatcher, a wall
// clock that moves only when told, scripted dice, a settings store of its own in a temporary
// save folder (the process-wide store while the harness lives), a scripted host behind the
// native bridge, and a record of every notification posted.
// Frames are 1/60 s. Points are design units (852 x 1136 at the default window).
class GameHarness {
 public:
  static constexpr std::int64_t kStartTime = 1'700'000'000;

  GameHarness();
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  engine::Engine& engine() { return *engine_; }
  engine::Director& director() { return engine_->director(); }
  engine::HeadlessBackend& backend() { return *backend_; }
  NotificationRecorder& posted() { return *recorder_; }
  engine::ScriptedRandom& dice() { return *dice_; }
  // The host the native bridge talks to; its "later" answers arrive before the next frame.
  AppBase::ScriptedHost& host() { return host_->host(); }
  engine::SettingsStore& settings();
  const std::filesystem::path& saveFolder() const { return saveFolder_.path(); }
  // Closes and reopens the store from its file, as a new start of the game would.
  void reopenSettings();

  // Runs a scene (the first, or in place of the current one at once, without a transition).
  void runScene(std::shared_ptr<engine::Scene> scene);
  engine::Scene* scene() const { return director().getRunningScene(); }

  void advanceFrames(std::uint64_t frames);
  // Frame time only; the wall clock stays where it is.
  void advanceSeconds(double seconds);
  std::uint64_t framesRun() const { return backend_->framesRun(); }

  void setWallClock(std::int64_t seconds) { clock_->set(seconds); }
  void advanceWallClock(std::int64_t seconds) { clock_->advance(seconds); }
  std::int64_t wallClock() const { return clock_->nowSeconds(); }

  // A touch that begins and ends at a point, with no frame in between.
  void tap(engine::Vec2 point);
  void touchDown(engine::Vec2 point, int id = 0);
  void touchMove(engine::Vec2 point, int id = 0);
  void touchUp(engine::Vec2 point, int id = 0);
  // Begins at `from`, moves in `steps` equal steps with a frame after each, ends at `to`.
  void drag(engine::Vec2 from, engine::Vec2 to, int steps = 10);
  void pressBack();

  // Follows tags from the running scene: {9, 2} is the child tagged 2 of the child tagged 9.
  engine::Node* findByTagPath(std::initializer_list<int> tags) const;
  template <class T>
  T* findByTagPath(std::initializer_list<int> tags) const {
    return dynamic_cast<T*>(findByTagPath(tags));
  }
  // The first node with the tag anywhere under the running scene (breadth first).
  engine::Node* findByTag(int tag) const;

  // Pictures for tests that need sizes but no pixels.
  engine::TexturePtr addTexture(const std::string& name, int width, int height);
  engine::SpriteFramePtr addSpriteFrame(const std::string& name, int width, int height);

 private:
  engine::Director& director() const { return engine_->director(); }

  ScratchFolder saveFolder_;
  std::unique_ptr<engine::SettingsStore> previousSettings_;
  std::unique_ptr<engine::Engine> engine_;
  engine::ManualClock* clock_ = nullptr;
  engine::ScriptedRandom* dice_ = nullptr;
  std::unique_ptr<engine::HeadlessBackend> backend_;
  std::unique_ptr<NotificationRecorder> recorder_;
  // After the engine: answers still waiting in the bridge's slots may hold the game's nodes.
  std::unique_ptr<ScriptedHostFixture> host_;
};

}  // namespace testing_support

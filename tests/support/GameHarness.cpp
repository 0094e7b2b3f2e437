/*
 * Builds a self-contained headless engine for one test and gives the test hands to drive it. The
 * constructor swaps the process-wide settings store for one in a scratch folder, and the
 * destructor swaps the old one back after the engine has gone. Input goes straight to the touch
 * dispatcher, while time passes only through the backend, so a touch and its visible effect may be
 * a frame apart. Lookups start from the running scene and hand out pointers that the scene tree
 * owns.
 */
#include "tests/support/GameHarness.h"

#include <cmath>
#include <cstdlib>
#include <deque>

#include "engine/storage/UserSettings.h"

#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "engine/touch/TouchDispatcher.h"

namespace testing_support {

// The old store is kept from the first initializer on, and the engine is created second, so
// anything it reads from the user settings comes from the scratch folder.
GameHarness::GameHarness()
    : previousSettings_(
          engine::installUserSettings(std::make_unique<engine::SettingsStore>(saveFolder_.path()))),
      engine_(std::make_unique<engine::Engine>()) {
  auto clock = std::make_unique<engine::ManualClock>(kStartTime);
  // The plain pointer is taken before ownership moves into the engine; it stays valid for as long
  // as the engine keeps this clock. The dice follow the same pattern.
  clock_ = clock.get();
  engine_->setClock(std::move(clock));
  auto dice = std::make_unique<engine::ScriptedRandom>();
  dice_ = dice.get();
  engine_->setRandom(std::move(dice));
  backend_ = std::make_unique<engine::HeadlessBackend>(*engine_);
  engine_->director().setDesignResolutionSize(852, 1136, engine::ResolutionPolicy::FixedHeight);
  recorder_ = std::make_unique<NotificationRecorder>(engine_->notificationCenter());
  host_ = std::make_unique<ScriptedHostFixture>();
}

GameHarness::~GameHarness() {
  // Scenes go first, while every service they unregister from still exists.
  engine_->director().end();
  // The reverse of construction: host, recorder and backend were all set up around the engine, so
  // they are dropped while it still exists.
  host_.reset();
  recorder_.reset();
  backend_.reset();
  engine_.reset();
  engine::installUserSettings(std::move(previousSettings_));
}

engine::SettingsStore& GameHarness::settings() {
  return engine::userSettings();
}

// Installing null first destroys the old store before the new one opens the same file; a single
// call would build the new store while the old was still open. References from settings() end
// here.
void GameHarness::reopenSettings() {
  engine::installUserSettings(nullptr);
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(saveFolder_.path()));
}

void GameHarness::runScene(std::shared_ptr<engine::Scene> scene) {
  if (!director().getRunningScene()) {
    director().runWithScene(std::move(scene));
  } else {
    director().replaceScene(std::move(scene));
    // This frame completes the switch before the call returns, and it counts in framesRun();
    // starting a first scene costs no frame.
    advanceFrames(1);
  }
}

void GameHarness::advanceFrames(std::uint64_t frames) {
  backend_->runFrames(frames);
}
void GameHarness::advanceSeconds(double seconds) {
  backend_->runSeconds(seconds);
}

void GameHarness::tap(engine::Vec2 point) {
  touchDown(point);
  touchUp(point);
}

void GameHarness::touchDown(engine::Vec2 point, int id) {
  engine_->touchDispatcher().touchBegan(id, point);
}
void GameHarness::touchMove(engine::Vec2 point, int id) {
  engine_->touchDispatcher().touchMoved(id, point);
}
void GameHarness::touchUp(engine::Vec2 point, int id) {
  engine_->touchDispatcher().touchEnded(id, point);
}

void GameHarness::drag(engine::Vec2 from, engine::Vec2 to, int steps) {
  touchDown(from);
  for (int i = 1; i <= steps; ++i) {
    // From x = 100 to 200 in 10 steps, i = 3 gives f = 0.3 and x = 130; the last step has f = 1
    // and lands on the end point. With zero steps the loop is skipped and no division takes place.
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    touchMove(from + (to - from) * f);
    advanceFrames(1);
  }
  touchUp(to);
}

void GameHarness::pressBack() {
  engine_->touchDispatcher().backKeyPressed();
}

engine::Node* GameHarness::findByTagPath(std::initializer_list<int> tags) const {
  engine::Node* node = director().getRunningScene();
  for (int tag : tags) {
    // A missing child ends the walk with null on the next round; an empty path yields the running
    // scene itself.
    if (!node) return nullptr;
    node = node->getChildByTag(tag);
  }
  return node;
}

engine::Node* GameHarness::findByTag(int tag) const {
  engine::Node* root = director().getRunningScene();
  if (!root) return nullptr;
  std::deque<engine::Node*> queue{root};
  while (!queue.empty()) {
    engine::Node* n = queue.front();
    queue.pop_front();
    // The scene's own tag is passed over, so only descendants can match.
    if (n != root && n->getTag() == tag) return n;
    for (const auto& c : n->getChildren()) queue.push_back(c.get());
  }
  return nullptr;
}

engine::TexturePtr GameHarness::addTexture(const std::string& name, int width, int height) {
  auto texture = std::make_shared<engine::Texture2D>(name, width, height);
  engine_->textureCache().addTexture(name, texture);
  return texture;
}

engine::SpriteFramePtr GameHarness::addSpriteFrame(const std::string& name, int width, int height) {
  // The prefix gives the backing texture a cache key different from the frame's: "ok.png" is cut
  // from "sheet:ok.png".
  auto frame = engine::SpriteFrame::create(addTexture("sheet:" + name, width, height));
  engine_->spriteFrameCache().addSpriteFrame(name, frame);
  return frame;
}

}  // namespace testing_support

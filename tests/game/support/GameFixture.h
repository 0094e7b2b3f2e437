#pragma once

#include <memory>

#include "app/GameApplication.h"
#include "engine/content/Plist.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/RecordingAudioEngine.h"
#include "scene/GameScene.h"
#include "tests/support/GameHarness.h"

namespace testing_support {

// The real game, headless, on the shipped content: a fresh installation in a temporary save
// folder, a settable clock and dice, recorded sound. `launch()` runs the application's launch
// hook exactly as the platform does.
class GameFixture {
 public:
  GameFixture();
  ~GameFixture();

  GameHarness& h() { return harness_; }
  engine::RecordingAudioEngine& audio() { return audio_; }
  GameApplication& app() { return app_; }

  void launch();
  // A later start of an installation whose stage-1 story has been seen: past the entry
  // interstitial, the game goes straight to feeding.
  void launchPastOpening();
  // Runs the frames until a later main scene has asked for its entry interstitial; the player
  // closes it before the next frame, which then runs as the scene's first free one.
  void passEntryInterstitial();
  GameScene* gameScene() const;
  const engine::PlistValue& stageTable() const { return stageTable_; }
  const engine::PlistValue& stageRecord(int stage) const;

  // A second start of the game on the same saved state: a new engine, the same store file.
  void restart();

 private:
  GameHarness harness_;
  engine::RecordingAudioEngine audio_{true};
  std::unique_ptr<engine::ScopedAudioEngine> audioScope_;
  GameApplication app_;
  engine::PlistValue stageTable_;
};

}  // namespace testing_support

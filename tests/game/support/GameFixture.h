#pragma once

#include <memory>

#include "app/GameApplication.h"
#include "app/TitleScene.h"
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

  // The name a fixture's player gave in the opening: the word table's pre-filled name.
  static constexpr const char* kPlayerName = "ルメ";

  // Starts the game and goes on to the main scene: the launch hook, then the title's hand-over
  // to the main scene as the opening ends it (at once, no fade), so the main scene's first frame
  // is the test's first frame. An installation whose opening is not done has played it first
  // (finishOpening).
  void launch();
  // A later start of an installation whose stage-1 story has been seen: past the entry
  // interstitial, the game goes straight to feeding.
  void launchPastOpening();
  // Only the launch hook, exactly as the platform calls it: the title scene runs.
  void launchToTitle();
  // The title's move to the main scene, at once (the opening must be done).
  void startFromTitle();
  // The saved state of a finished opening, on the first-run values where nothing is saved yet;
  // the name is kPlayerName unless one is saved.
  void finishOpening();
  // Runs the frames until a later main scene has asked for its entry interstitial; the player
  // closes it before the next frame, which then runs as the scene's first free one.
  void passEntryInterstitial();
  GameScene* gameScene() const;
  TitleScene* titleScene() const;
  const engine::PlistValue& stageTable() const { return stageTable_; }
  const engine::PlistValue& stageRecord(int stage) const;

  // A second start of the game on the same saved state: a new engine, the same store file; it
  // goes on to the main scene as launch() does.
  void restart();
  // The same, stopping at the title.
  void restartToTitle();

 private:
  GameHarness harness_;
  engine::RecordingAudioEngine audio_{true};
  std::unique_ptr<engine::ScopedAudioEngine> audioScope_;
  GameApplication app_;
  engine::PlistValue stageTable_;
};

}  // namespace testing_support

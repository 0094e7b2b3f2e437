/*
 * Builds a headless game around a harness and takes it from an installation to the title and on to
 * the main scene. launch() fills in a finished opening when the saved state lacks one, runs the
 * launch hook and makes the title hand over; a restart repeats the last two steps on reopened
 * settings. The scene getters look at the current scene on each call, so a pointer obtained before
 * a scene change or restart has to be fetched again.
 */
#include "tests/game/support/GameFixture.h"

#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedStatePasses.h"
#include "core/Tables.h"
#include "engine/content/FileUtils.h"
#include "engine/text/FontLibrary.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"

namespace testing_support {
namespace {
// Well past the 0.1 s after which a later main scene asks for its interstitial.
constexpr int kEntryInterstitialFrames = 30;
}  // namespace

// audio_ is declared before audioScope_, so it exists when the scope takes it and outlives the
// scope on destruction.
GameFixture::GameFixture() : audioScope_(std::make_unique<engine::ScopedAudioEngine>(audio_)) {
  engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
  engine::fileUtils().setSearchPaths({"Images"});
  // The shipped data has no font of its own; the system's copy stands in.
  engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
  stageTable_ = Tables::loadStageTable();
  TapjoyCtrl::purgeSharedInstance();
  // The player closes every interstitial: they hold the main scene until then.
  harness_.host().setAnswer("showInterstitial", AppBase::ScriptedHost::Answer::later(1));
}

// This body runs before the members are destroyed, so the director ends while the audio scope and
// the singletons are still in place.
GameFixture::~GameFixture() {
  harness_.director().end();
  GameManager::purgeSharedInstance();
  VcManager::purgeSharedInstance();
  TapjoyCtrl::purgeSharedInstance();
}

void GameFixture::launch() {
  auto& s = harness_.settings();
  // The first-run flag alone is not enough: the opening flags can still be nonzero after that
  // pass, and startFromTitle() asserts that they are 0.
  const bool openingDone = s.getBool(SaveKeys::kFirstRunDone) &&
                           s.getInt(SaveKeys::kOpeningFlags, SaveKeys::kOpeningFlagsDefault) == 0;
  if (!openingDone) finishOpening();
  launchToTitle();
  startFromTitle();
}

void GameFixture::launchPastOpening() {
  finishOpening();
  auto& s = harness_.settings();
  // Set before launch(), so the main scene starts with the stage-1 story already marked as
  // started.
  s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1), true);
  s.setInt(SaveKeys::kMainSceneCount, 1);
  (void)s.flush();
  launch();
  passEntryInterstitial();
}

void GameFixture::passEntryInterstitial() {
  // Counting from the current value keeps interstitials of an earlier start from ending the wait.
  // If none is asked for, the loop gives up silently after 30 frames.
  const std::size_t before = harness_.host().count("showInterstitial");
  for (int frame = 0; frame < kEntryInterstitialFrames; ++frame) {
    if (harness_.host().count("showInterstitial") > before) return;
    harness_.advanceFrames(1);
  }
}

void GameFixture::launchToTitle() {
  app_.applicationDidFinishLaunching();
}

void GameFixture::startFromTitle() {
  TitleScene* title = titleScene();
  // A failed ASSERT leaves only this function; launch() and restart() return normally, so a test
  // has to check for fatal failures itself.
  ASSERT_NE(title, nullptr) << "the game starts at the title";
  ASSERT_EQ(title->openingFlags(), 0) << "the opening is not done";
  title->StartGame();
  // The scene change lands at the end of a frame; the main scene has not run one yet.
  harness_.advanceFrames(1);
  ASSERT_NE(gameScene(), nullptr) << "the title hands over to the main scene";
}

void GameFixture::finishOpening() {
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  auto& s = harness_.settings();
  s.setInt(SaveKeys::kOpeningFlags, 0);
  // A name the test gave stays.
  if (s.getString(SaveKeys::kCharacterName).empty()) {
    s.setString(SaveKeys::kCharacterName, kPlayerName);
  }
  (void)s.flush();
}

GameScene* GameFixture::gameScene() const {
  auto* scene = harness_.scene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  // The cast gives null when another kind of node comes first, such as the title before its
  // hand-over.
  return dynamic_cast<GameScene*>(scene->getChildren().front().get());
}

TitleScene* GameFixture::titleScene() const {
  auto* scene = harness_.scene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<TitleScene*>(scene->getChildren().front().get());
}

const engine::PlistValue& GameFixture::stageRecord(int stage) const {
  return Tables::stageRecord(stageTable_, stage);
}

void GameFixture::restart() {
  restartToTitle();
  startFromTitle();
}

void GameFixture::restartToTitle() {
  // The running engine and the singletons go before the settings are reopened, so the next launch
  // does not reuse their in-memory state.
  harness_.director().end();
  GameManager::purgeSharedInstance();
  TapjoyCtrl::purgeSharedInstance();
  harness_.reopenSettings();
  launchToTitle();
}

}  // namespace testing_support

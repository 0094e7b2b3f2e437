#include "tests/game/support/GameFixture.h"

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedStatePasses.h"
#include "core/Tables.h"
#include "engine/content/FileUtils.h"
#include "engine/text/FontLibrary.h"
#include "server/VcManager.h"

namespace testing_support {

GameFixture::GameFixture() : audioScope_(std::make_unique<engine::ScopedAudioEngine>(audio_)) {
  engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
  engine::fileUtils().setSearchPaths({"Images"});
  // The shipped data has no font of its own; the system's copy stands in.
  engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
  stageTable_ = Tables::loadStageTable();
}

GameFixture::~GameFixture() {
  harness_.director().end();
  GameManager::purgeSharedInstance();
  VcManager::purgeSharedInstance();
}

void GameFixture::launch() {
  app_.applicationDidFinishLaunching();
}

void GameFixture::launchPastOpening() {
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  auto& s = harness_.settings();
  s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1), true);
  s.setInt(SaveKeys::kMainSceneCount, 1);
  s.setInt(SaveKeys::kOpeningFlags, 0);
  (void)s.flush();
  launch();
}

GameScene* GameFixture::gameScene() const {
  auto* scene = harness_.scene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<GameScene*>(scene->getChildren().front().get());
}

const engine::PlistValue& GameFixture::stageRecord(int stage) const {
  return Tables::stageRecord(stageTable_, stage);
}

void GameFixture::restart() {
  harness_.director().end();
  GameManager::purgeSharedInstance();
  harness_.reopenSettings();
  launch();
}

}  // namespace testing_support

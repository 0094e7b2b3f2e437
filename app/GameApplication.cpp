#include "app/GameApplication.h"

#include "bridge/NativeBridge.h"

#include "core/GameManager.h"
#include "core/SavedStatePasses.h"
#include "core/SoundManager.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/ImageDecoder.h"
#include "engine/media/SpriteSheet.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "scene/GameScene.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"

namespace {
constexpr const char* kSheet = "image.plist";
constexpr const char* kTag = "GameApplication";
// Shown once at start when the saved state cannot be written this run.
constexpr const char* kCannotSaveMessage =
    "セーブデータを保存できません。\n保存先に書き込めないため、このまま遊んでも記録は残りません。";
}  // namespace

bool GameApplication::applicationDidFinishLaunching() {
  // A second game on the same save folder would lose one game's updates to the other's.
  if (engine::userSettings().heldByAnotherGame()) {
    engine::log(engine::LogLevel::Error, kTag,
                "the game is already running with this save folder; this one does not start");
    return false;
  }
  auto& e = engine::Engine::current();
  auto& director = e.director();

  // Every game path ("Lists/", "background/", "Sounds/se/" ...) is resolved under "Images".
  engine::fileUtils().setSearchPaths({"Images"});
  engine::installImageLoader(e.textureCache(), engine::fileUtils());
  engine::FontLibrary::shared().setResourcePaths(engine::fileUtils());

  // The height of 1136 always fills the screen; the width follows its aspect.
  director.setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                   engine::ResolutionPolicy::FixedHeight);
  director.setDisplayStats(false);
  director.setAnimationInterval(1.0 / 60.0);

  // TODO(title): run the title scene, which runs the saved-state passes and the opening; until
  // it exists the game starts in the main scene after the same passes.
  prepareGameStart();
  director.runWithScene(GameScene::scene());

  // TODO(server): VcManager::QueryServerParam, then QueryProducts, then post "GAMESTART".
  return true;
}

void GameApplication::prepareGameStart() {
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  auto& store = engine::userSettings();
  const bool flushed = store.flush();
  if (!flushed) {
    engine::log(engine::LogLevel::Error, kTag,
                "the saved state could not be written; it is kept and written at the next save");
  }
  if (!flushed || !store.canSave()) {
    AppBase::NativeBridge::sharedInstance()->ShowNotifyAlert("", kCannotSaveMessage, {});
  }
  SoundManager::preload();
  auto& e = engine::Engine::current();
  engine::addSpriteFramesWithFile(engine::fileUtils(), kSheet, e.textureCache(),
                                  e.spriteFrameCache());
}

void GameApplication::applicationDidEnterBackground() {
  engine::Engine::current().director().stopAnimation();
  if (!GameManager::sharedInstance().IsBgmSuspended()) SoundManager::pauseMusic();
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kBackground);
  AppBase::NativeBridge::sharedInstance()->AppEnterBackground();
}

void GameApplication::applicationWillEnterForeground() {
  engine::Engine::current().director().startAnimation();
  if (!GameManager::sharedInstance().IsBgmSuspended()) {
    engine::AudioEngine::shared().resumeBackgroundMusic();
  }
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kForeground);
  AppBase::NativeBridge::sharedInstance()->AppEnterForeground();
}

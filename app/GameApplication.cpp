#include "app/GameApplication.h"

#include "bridge/NativeBridge.h"

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SavedStatePasses.h"
#include "core/SoundManager.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/ImageDecoder.h"
#include "engine/media/SpriteSheet.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"
#include "scene/GameScene.h"
#include "server/VcManager.h"

namespace {
constexpr const char* kSheet = "image.plist";
}

bool GameApplication::applicationDidFinishLaunching() {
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

  // The game starts once the server's parameters are in (asked again after the alert of every
  // failure) and the store has answered the product query, whatever it said.
  VcManager::sharedInstance()->QueryServerParam([](bool) {
    VcManager::sharedInstance()->QueryProducts([](bool) {
      engine::Engine::current().notificationCenter().post(Notifications::kGameStart);
    });
  });
  return true;
}

void GameApplication::prepareGameStart() {
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  if (!engine::userSettings().flush()) {
    engine::log(engine::LogLevel::Error, "GameApplication",
                "the saved state could not be written; it is kept and written at the next save");
  }
  SoundManager::preload();
  auto& e = engine::Engine::current();
  engine::addSpriteFramesWithFile(engine::fileUtils(), kSheet, e.textureCache(),
                                  e.spriteFrameCache());
}

void GameApplication::applicationDidEnterBackground() {
  engine::Engine::current().director().stopAnimation();
  if (!GameManager::sharedInstance().IsBgmSuspended()) SoundManager::pauseMusic();
  // TODO(tapjoy): TrackEvent("バックグラウンド").
  AppBase::NativeBridge::sharedInstance()->AppEnterBackground();
}

void GameApplication::applicationWillEnterForeground() {
  engine::Engine::current().director().startAnimation();
  if (!GameManager::sharedInstance().IsBgmSuspended()) {
    engine::AudioEngine::shared().resumeBackgroundMusic();
  }
  // TODO(tapjoy): TrackEvent("フォアグラウンド").
  AppBase::NativeBridge::sharedInstance()->AppEnterForeground();
}

#include "app/GameApplication.h"

#include "app/ContentProblemLayer.h"
#include "app/TitleScene.h"
#include "bridge/NativeBridge.h"

#include "core/ContentCheck.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/ShareBonus.h"
#include "core/SoundManager.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBox.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/ImageDecoder.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/textures/TextureCache.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"

namespace {
constexpr const char* kContentProblemTitle = "データエラー";
}  // namespace

bool GameApplication::applicationDidFinishLaunching() {
  // A second game on the same save folder would lose one game's updates to the other's.
  if (engine::userSettings().heldByAnotherGame()) {
    engine::log(engine::LogLevel::Error, "GameApplication",
                "the game is already running with this save folder; this one does not start");
    return false;
  }
  auto& e = engine::Engine::current();
  auto& director = e.director();
  AppBase::NativeBridge::SetShareBonusRule(ShareBonus::earn);
  SoundManager::forgetBackground();

  // Every game path ("Lists/", "background/", "Sounds/se/" ...) is resolved under "Images".
  engine::fileUtils().setSearchPaths({"Images"});
  engine::installImageLoader(e.textureCache(), engine::fileUtils());
  engine::FontLibrary::shared().setResourcePaths(engine::fileUtils());

  // The height of 1136 fills the screen and the width follows its aspect, down to the 9:16
  // width; a narrower screen fits that width and shows the game centred.
  director.setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                   engine::ResolutionPolicy::FixedHeight, kNarrowestWidth);
  director.setDisplayStats(false);
  director.setAnimationInterval(1.0 / 60.0);

  // Content that cannot carry a game would move the saved stage on by itself (every EXP goal
  // reads as 0): the game stops here, before anything reads or writes the saved state.
  if (const auto problems = ContentCheck::run(); !problems.empty()) {
    engine::log(engine::LogLevel::Error, "GameApplication",
                "the game's content cannot be read; the game does not start:\n" +
                    ContentCheck::describe(problems));
    const std::string message = ContentCheck::playerMessage(problems);
    director.runWithScene(ContentProblemLayer::scene(message));
    engine::messageBox(message, kContentProblemTitle);
    return true;
  }

  // The title runs the saved-state passes while it is built and waits for "GAMESTART".
  director.runWithScene(TitleScene::scene());

  // Offer-wall rewards are credited on the coin server like every other earning.
  TapjoyCtrl::SetCoinServer(&GameApplication::reportToCoinServer);
  // The game starts once the server's parameters are in (asked again after the alert of every
  // failure) and the store has answered the product query, whatever it said.
  VcManager::sharedInstance()->QueryServerParam([](bool) {
    VcManager::sharedInstance()->QueryProducts([](bool) {
      engine::Engine::current().notificationCenter().post(Notifications::kGameStart);
    });
  });
  return true;
}

void GameApplication::reportToCoinServer(int amount, const char* event, TapjoyCtrl::CoinDone done) {
  VcManager::sharedInstance()->ReportCurrency(
      amount, event, [done = std::move(done)](int change, VcManager::CurrencyOutcome outcome) {
        if (!done) return;
        using Outcome = VcManager::CurrencyOutcome;
        done(change, outcome == Outcome::Applied        ? tapjoy::RewardOutcome::kPaid
                     : outcome == Outcome::NoConnection ? tapjoy::RewardOutcome::kUnanswered
                                                        : tapjoy::RewardOutcome::kRefused);
      });
}

void GameApplication::applicationDidEnterBackground() {
  engine::Engine::current().director().stopAnimation();
  SoundManager::enterBackground();
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kBackground);
  AppBase::NativeBridge::sharedInstance()->AppEnterBackground();
}

void GameApplication::applicationWillEnterForeground() {
  engine::Engine::current().director().startAnimation();
  SoundManager::enterForeground();
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kForeground);
  AppBase::NativeBridge::sharedInstance()->AppEnterForeground();
}

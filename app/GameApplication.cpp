#include "app/GameApplication.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/ContentProblemLayer.h"
#include "app/TitleScene.h"
#include "bridge/NativeBridge.h"

#include "core/ContentCheck.h"
#include "core/GameManager.h"
#include "core/LateFiles.h"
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
constexpr const char* kLateFilesTitle = "読み込み中";

// The game stops on the content's problems, on the screen that says why.
void stopForContent(const std::vector<ContentCheck::Problem>& problems) {
  engine::log(engine::LogLevel::Error, "GameApplication",
              "the game's content cannot be read; the game goes no further:\n" +
                  ContentCheck::describe(problems));
  const std::string message = ContentCheck::playerMessage(problems);
  auto& director = engine::Engine::current().director();
  if (director.getRunningScene()) {
    director.replaceScene(ContentProblemLayer::scene(message));
  } else {
    director.runWithScene(ContentProblemLayer::scene(message));
  }
  engine::messageBox(message, kContentProblemTitle);
}

// While a scene waits for pictures still on their way: the busy wheel and how much is in.
void showLateFilesWaiting(bool shown, double share) {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  if (!shown) {
    bridge->HideBusyIndicator();
    return;
  }
  const int percent = std::clamp(static_cast<int>(share * 100), 0, 99);
  const std::string line = "ゲームのデータを受け取っています（" + std::to_string(percent) + "%）";
  bridge->ShowBusyIndicator(kLateFilesTitle, line.c_str());
}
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
  // The pictures a host brings in later are looked at as they arrive, and stop it the same way.
  LateFiles::setProblemReport(stopForContent);
  LateFiles::setWaitingDisplay(showLateFilesWaiting);
  if (const auto problems = ContentCheck::run(); !problems.empty()) {
    stopForContent(problems);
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

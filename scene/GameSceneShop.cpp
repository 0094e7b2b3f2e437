// The main scene's part in the shop, the bonus feeding and the rewarded video.
#include "bridge/NativeBridge.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionScene.h"
#include "engine/storage/UserSettings.h"
#include "scene/BonusScene.h"
#include "scene/GameScene.h"
#include "server/VcManager.h"
#include "shop/EndMovieAdPop.h"
#include "shop/MovieAdPop.h"

namespace {

constexpr double kBonusFade = 2.5;
constexpr float kEndMoviePopDelay = 0.2f;
constexpr const char* kMovieEvent = "動画視聴完了";

AppBase::NativeBridge& bridge() {
  return *AppBase::NativeBridge::sharedInstance();
}

}  // namespace

// Adds the shop layer at popup height and the video button below it.
void GameScene::buildShopAndVideo() {
  shopLayer_ = ShopLayer::create();
  addChild(shopLayer_, kPopupZ);
  movieAdButton_ = MovieAdButton::create();
  addChild(movieAdButton_, 6, kMovieButtonTag);
}

void GameScene::registerShopAndVideoObservers() {
  observe(Notifications::kShowMovieAdPopFromButton,
          [this](const engine::NotificationObject&) { showMovieAdPopfromButton(); });
  observe(Notifications::kCloseMovieAdPop,
          [this](const engine::NotificationObject&) { closeMovieAdPop(); });
  observe(Notifications::kMovieAdCompleted,
          [this](const engine::NotificationObject& object) { movieAdCompleted(object); });
}

// Hands the screen to the bonus feeding until kEndBonus arrives.
void GameScene::startBonus() {
  auto& store = engine::userSettings();
  // Cleared and saved before the scene changes, so one pending bonus is not started twice, even if
  // the game closes during it.
  store.setBool(SaveKeys::kBonusPending, false);
  (void)store.flush();
  unscheduleUpdate();
  CtrlBgm(kBgmStop);
  popupOpen_ = true;
  menuEnabled(false);
  // Pushed, not replaced: this scene stays underneath and goes on when the bonus ends.
  engine::Engine::current().director().pushScene(
      engine::TransitionFade::create(kBonusFade, BonusScene::scene(), engine::Color3B::white()));
}

void GameScene::showMovieAdPopfromButton() {
  bridge().ShowNative(false);
  // Without this, update would ask for the native ad again on the next frame.
  popupOpen_ = true;
  menuEnabled(false);
  CtrlBgm(kBgmPause);
  auto pop = MovieAdPop::create();
  // The popup reports under two names: this one reaches MovieAdButton::movieEnabled, which locks
  // the button, and the close name reaches closeMovieAdPop.
  pop->setEnabledNotification(Notifications::kMovieAdEnabledToButton);
  pop->setCloseNotification(Notifications::kCloseMovieAdPop);
  addChild(pop, kPopupZ);
}

// The music is left to update, whose CtrlBgm call resumes it on the next frame without a popup.
void GameScene::closeMovieAdPop() {
  menuEnabled(true);
  popupOpen_ = false;
  bridge().ShowNative(true);
}

void GameScene::movieAdCompleted(const engine::NotificationObject& object) {
  bridge().ShowNative(true);
  // An object that is not a bool gives null and counts as not watched; only true goes on to the
  // reward.
  const bool* watched = std::get_if<bool>(&object);
  if (!watched || !*watched) return;
  // The buttons stay off until the server has answered.
  menuEnabled(false);
  VcManager::sharedInstance()->EarnAtCurrentPrice(
      "MovieIncentive", [](int) { return std::string(kMovieEvent); },
      [self = weakSelf()](int change, VcManager::CurrencyOutcome outcome) {
        auto scene = self.lock();
        if (!scene) return;
        if (change > 0) {
          // The callback is scheduled on the scene itself; a shared pointer in it could keep the
          // scene alive until the delay ran out.
          scene->scheduleOnce([raw = scene.get()] { raw->showEndMoviePop(); }, kEndMoviePopDelay,
                              "showEndMoviePop");
          return;
        }
        // The video was watched but the server credited nothing: the player hears why, and
        // gets the buttons back.
        VcManager::sharedInstance()->ShowCurrencyRefusal(outcome);
        // If a popup opened meanwhile, the buttons stay off; they come back when it closes.
        if (!scene->popupOpen_) scene->menuEnabled(true);
      });
}

void GameScene::showEndMoviePop() {
  popupOpen_ = true;
  menuEnabled(false);
  bridge().ShowNative(false);
  addChild(EndMovieAdPop::create(), kPopupZ);
}

// The main scene's advertising hooks: interstitials and the offer wall's placement.
#include "scene/GameScene.h"

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "engine/storage/UserSettings.h"
#include "tapjoy/TapjoyCtrl.h"

namespace {

constexpr std::int64_t kPlacementCheckEvery = 59;  // seconds after the last check
constexpr float kBalanceAfterWall = 6.0f;
constexpr const char* kOfferWallPlacement = "NEWSボタン";

engine::SettingsStore& store() {
  return engine::userSettings();
}

}  // namespace

void GameScene::showAdInter() {
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  AppBase::NativeBridge::sharedInstance()->ShowInterstitial([self = weakSelf()] {
    // The music comes back through the per-frame step.
    if (auto scene = self.lock()) scene->popupOpen_ = scene->screenHeld_;
  });
}

bool GameScene::showAdInterWithEvo() {
  // None after the first stage's stories, nor between a bought bonus and its feeding.
  if (store().getBool(SaveKeys::kBonusPending) ||
      SavedValues::stage(store().getInt(SaveKeys::kStage)) <= 1) {
    CtrlBgm(kBgmApplied);
    return false;
  }
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  AppBase::NativeBridge::sharedInstance()->ShowInterstitial([self = weakSelf()] {
    if (auto scene = self.lock()) {
      scene->popupOpen_ = scene->screenHeld_;
      scene->CtrlBgm(kBgmApplied);
    }
  });
  return true;
}

void GameScene::showOfferWall() {
  popupOpen_ = true;
  CtrlBgm(kBgmPause);
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
  offerWallButton_->setVisible(false);
  TapjoyCtrl::sharedInstance()->ShowLoadedPlacement(
      kOfferWallPlacement, this, [self = weakSelf()](bool) {
        // The button comes back once a later check has loaded the wall again.
        if (auto scene = self.lock()) {
          scene->lastPlacementCheck_ = GameManager::now();
          scene->closePopupAndEnable();
        }
      });
}

void GameScene::RefreshPlacement() {
  const std::int64_t now = GameManager::now();
  // A clock put back must not hold the checks off for longer than in play.
  SavedValues::bringWithin(lastPlacementCheck_, now, 0);
  if (lastPlacementCheck_ != 0 && now <= lastPlacementCheck_ + kPlacementCheckEvery) return;
  lastPlacementCheck_ = now;
  // The wall's rewards go to the coin server; without one the wall is not offered.
  if (!TapjoyCtrl::HasCoinServer()) {
    offerWallButton_->setVisible(false);
    return;
  }
  auto* tapjoy = TapjoyCtrl::sharedInstance();
  if (!tapjoy->CheckPlacementInvalidity(kOfferWallPlacement)) return;
  offerWallButton_->setVisible(false);
  tapjoy->LoadPlacement(kOfferWallPlacement, [self = weakSelf()](bool ready) {
    if (auto scene = self.lock()) scene->offerWallButton_->setVisible(ready);
  });
}

void GameScene::observePlacementClosed() {
  // Coins credited for offers done on the wall show in the game.
  scheduleOnce([] { TapjoyCtrl::sharedInstance()->QueryCurrency(); }, kBalanceAfterWall,
               "queryCurrency");
}

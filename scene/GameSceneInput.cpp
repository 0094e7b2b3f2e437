// The player on the main scene: taps on the food, the back key, and its buttons, the EXP-up
// among them.
#include "scene/GameScene.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/base/Engine.h"
#include "engine/base/MessageBox.h"
#include "engine/storage/UserSettings.h"
#include "engine/touch/Touch.h"
#include "scene/Reminders.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"

namespace {

using engine::Vec2;

constexpr float kAwakeMultiplier = 1.5f;
constexpr float kFoodMoveTime = 0.1f;
constexpr float kPreyDelay = 0.1f;
constexpr float kInterstitialAfterLastExpUp = 2.0f;

engine::SettingsStore& store() {
  return engine::userSettings();
}

}  // namespace

// Feeds the character with the first food under the finger. Nothing is fed while the buttons are
// off or once the EXP goal is reached, when the evolution is due.
bool GameScene::onTouchBegan(const engine::Touch& touch) {
  if (!isMenuEnabled_) return false;
  const Vec2 point = touch.location;  // the scene fills the window: world is scene space
  if (isEvolution()) return false;
  for (int i = 0; i < FoodLayer::kSlots; ++i) {
    FoodLayer* slot = food(i);
    if (!slot->isPrey(point) || !character_->isPrey()) continue;
    slot->prey(kPreyDelay);
    // The bite point is half the character's height above the food's lower point.
    const Vec2 bite = slot->getLowerPoint() + Vec2{0, character_->getHeiht() * 0.5f};
    character_->prey(kFoodMoveTime, feedingGain("Small"), bite, slot->itemId());
    // One touch eats one food at most, even where slots overlap.
    break;
  }
  return false;  // never claimed: popups registered for touches still see it
}

void GameScene::onBackKey() {
  engine::messageBox("EXIT", "command");
}

void GameScene::onEscapeKey() {
  if (!popupOpen_) onBackKey();
}

// The menu and share buttons open their layers directly, after holdForPopup. The shop is asked for
// by notification, and the offer wall only switches the buttons off here.
void GameScene::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  switch (sender.getTag()) {
    case kExpUp:
      useExpUp();
      break;
    case kMenu:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kMenu);
      holdForPopup();
      menuLayer_->open();
      break;
    case kShop:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kShop);
      screenHeld_ = true;
      popupOpen_ = true;
      CtrlBgm(kBgmPause);
      menuEnabled(false);
      engine::Engine::current().notificationCenter().post(Notifications::kOpenShop);
      break;
    case kShare:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kShare);
      holdForPopup();
      shareLayer_->open(character_->characterId());
      break;
    case kOfferWall:
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kOfferWall);
      menuEnabled(false);
      showOfferWall();
      break;
    default:
      break;
  }
}

// Spends one ready charge, queues its recharge and feeds the character the large gain.
void GameScene::useExpUp() {
  if (!isExpUpReady_) return;
  // The buttons come back with kEndExpBig, unless that feeding made an evolution due.
  menuEnabled(false);
  const std::int64_t now = GameManager::now();
  // Charges recover one after another: the new one is queued behind the latest ready time, not
  // behind now. If that time is still 100 seconds away, this charge needs 100 seconds plus
  // kRechargeSeconds.
  const std::int64_t last =
      SavedValues::timeAtMost(store(), SaveKeys::kExpUpLatest, now, kLongestRecharge);
  // Only a hostile latest time could queue a charge further ahead than play can.
  const std::int64_t next =
      std::min((now >= last ? now : last) + kRechargeSeconds, now + kLongestRecharge);
  int remaining = 0;
  bool used = false;
  for (int j = 0; j < SaveKeys::kExpUpCharges; ++j) {
    const std::string key = SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j);
    // Skips charges still recharging. The first ready one is spent and the others are only
    // counted, so two ready charges leave remaining at 1.
    if (SavedValues::timeAtMost(store(), key, now, kLongestRecharge) >= now) continue;
    if (!used) {
      used = true;
      store().setDouble(key, static_cast<double>(next));
      store().setDouble(SaveKeys::kExpUpLatest, static_cast<double>(next));
      (void)store().flush();
    } else {
      ++remaining;
    }
  }
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kExpUp);
  // Moved on each use, so the reminder comes when the charge queued last is ready.
  Reminders::scheduleExpUpReady(next - now);
  // The cast drops the fraction: an awake gain of 37.5 adds 37.
  character_->exp(static_cast<int>(feedingGain("Big")));
  // Only using up the last ready charge brings an interstitial, two seconds later.
  if (remaining == 0) {
    scheduleOnce([this] { showAdInter(); }, kInterstitialAfterLastExpUp, "showAdInterAfterExpUp");
  }
}

// Reads the named gain from the current stage's row, so tap and EXP-up feedings share the awake
// bonus: 10 becomes 15.
float GameScene::feedingGain(const char* field) const {
  const float gain = Tables::floatOf(Tables::stageRecord(stageTable_, stageNo_), field);
  return isAwake_ ? gain * kAwakeMultiplier : gain;
}

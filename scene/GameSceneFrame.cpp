// The main scene's frame: the timers and gauges it keeps up, and which of the stage's events is
// due (its story, the evolution, a pending bonus feeding, an interstitial); the stage's music.
#include "scene/GameScene.h"

#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/storage/UserSettings.h"
#include "scene/ExpGauge.h"
#include "scene/Reminders.h"

namespace {

constexpr int kShareShownSeconds = 10;
// Seconds after a bonus feeding's start during which the share window stays hidden.
constexpr int kShareBlockedAfterBonus = 900;
// Seconds of normal play before the awake state; with the 30 seconds of kAwakeFor a full cycle
// takes about 150.
constexpr float kAwakeAfter = 120;
constexpr float kAwakeFor = 30;
// A bonus feeding starts now, never later.
constexpr int kBonusStartAhead = 0;
constexpr std::uint8_t kExpUpDimmed = 100;

engine::SettingsStore& store() {
  return engine::userSettings();
}

}  // namespace

// The timers, the gauges and the reminder run on every frame, popup or not; everything below needs
// popupOpen_ to be false. At most one event starts per frame, in the order story, evolution,
// bonus, interstitial, and each sets popupOpen_, so the others wait for a later frame.
void GameScene::update(float dt) {
  awakeTimer_ += dt;
  updateAwakening();
  updateShare();
  updateExp();
  updateNotificationStart(false);
  if (popupOpen_) return;

  const std::string& storyKey = stageFacts().storyKey;
  const bool storyStarted = store().getBool(storyKey);
  if (storyStarted) {
    auto* bridge = AppBase::NativeBridge::sharedInstance();
    // Repeated on every frame without a popup, so code that hides the ads must also set
    // popupOpen_, or they are asked for again on the next frame.
    bridge->ShowBanner(true);
    bridge->ShowNative(true);
  }

  if (!storyStarted) {
    // Saved before the story opens, so closing the game halfway through does not bring it up
    // again.
    store().setBool(storyKey, true);
    (void)store().flush();
    popupOpen_ = true;
    menuEnabled(false);
    CtrlBgm(kBgmStop);
    // Later stages play their intermission first; "CLOSEINTERMISSION" then opens the story.
    if (stageNo_ == 1) {
      storyLayer_->open(1);
    } else {
      endingLayer_->open(false);
    }
  } else if (isEvolutionPending_) {
    isEvolutionPending_ = false;
    CtrlBgm(kBgmStop);
    popupOpen_ = true;
    menuEnabled(false);
    foodContainer_->setVisible(false);
    character_->evolution();
    auto* bridge = AppBase::NativeBridge::sharedInstance();
    bridge->ShowBanner(false);
    bridge->ShowNative(false);
    if (nextMode_ == 3) {
      using namespace engine;
      // The sprite starts transparent, fades in over 1.5 seconds, stays for 5 and is hidden again:
      // 6.5 seconds in all.
      fadeSprite_->runAction(sequence(fadeOut(0), show(), fadeIn(1.5), delay(5.0), hide()));
    }
  } else if (store().getBool(SaveKeys::kBonusPending)) {
    startBonus();
  } else if (interstitialCount_ > 2) {
    // The third counted closing gets here; the count then starts over.
    interstitialCount_ = 0;
    popupOpen_ = true;
    CtrlBgm(kBgmPause);
    scheduleOnce([this] { showAdInter(); }, kInterstitialDelay, "showAdInter");
  }

  // Also runs when an event has just started, but popupOpen_ is then set and CtrlBgm returns
  // before playing. On quiet frames this call brings the music back after a popup that paused it.
  CtrlBgm(kBgmKeep);
  RefreshPlacement();
}

// Keeps the table lookup and the key building off the per-frame path. Only a new stageNo_
// refreshes the cache, and the returned reference then shows the new stage's values.
const GameScene::StageFacts& GameScene::stageFacts() const {
  if (stageFacts_.stage != stageNo_) {
    const engine::PlistValue& record = Tables::stageRecord(stageTable_, stageNo_);
    stageFacts_.stage = stageNo_;
    stageFacts_.maxExp = Tables::intOf(record, "Exp");
    stageFacts_.bgm = Tables::textOf(record, "Bgm");
    stageFacts_.storyKey = SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, stageNo_);
  }
  return stageFacts_;
}

int GameScene::getMaxExp() const {
  return stageFacts().maxExp;
}

bool GameScene::isEvolution() const {
  // A goal of 0 is a stage table gone since the start's check: never a goal reached.
  const int goal = getMaxExp();
  // The cast drops the fraction: 99.9 EXP against a goal of 100 is not yet enough.
  return goal > 0 && static_cast<int>(SavedValues::exp(store().getFloat(SaveKeys::kExp))) >= goal;
}

// Besides drawing the gauge, this counts the ready charges and sets isExpUpReady_, which useExpUp
// checks before it spends one.
void GameScene::updateExp() {
  expFrame_->setVisible(!isAwake_);
  expFrameAwake_->setVisible(isAwake_);
  const int max = getMaxExp();
  float shown = SavedValues::exp(store().getFloat(SaveKeys::kExp));
  // Saved EXP can pass the goal; the text and the bar stop at it.
  if (shown > static_cast<float>(max)) shown = static_cast<float>(max);
  if (static_cast<int>(shown) != expTextShown_ || max != expTextMax_) {
    expTextShown_ = static_cast<int>(shown);
    expTextMax_ = max;
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d", expTextShown_, max);
    if (expLabel_->getString() != text) expLabel_->setString(text);
  }
  expBar_->setPercentage(ExpGauge::percentFor(shown, static_cast<float>(max)));

  const std::int64_t now = GameManager::now();
  int ready = 0;
  std::int64_t wait = -1;
  static const std::array<std::string, SaveKeys::kExpUpCharges> readyKeys = [] {
    std::array<std::string, SaveKeys::kExpUpCharges> keys;
    for (int j = 0; j < SaveKeys::kExpUpCharges; ++j) {
      keys[static_cast<std::size_t>(j)] = SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j);
    }
    return keys;
  }();
  for (const std::string& key : readyKeys) {
    const std::int64_t at = SavedValues::timeAtMost(store(), key, now, kLongestRecharge);
    // Strictly earlier, as in useExpUp: a charge due this very second is not ready yet, and its
    // wait of 0 hides the countdown.
    if (at < now) {
      ++ready;
    } else if (wait < 0 || at - now < wait) {
      wait = at - now;
    }
  }
  for (int k = 0; k < SaveKeys::kExpUpCharges; ++k) {
    // One mark at most is visible, the one for the count: two ready charges show mark 1, none
    // ready shows no mark.
    if (auto& mark = chargeMarks_[static_cast<std::size_t>(k)]) mark->setVisible(k == ready - 1);
  }
  isExpUpReady_ = ready > 0;
  expUpMenu_->setOpacity(ready > 0 ? 255 : kExpUpDimmed);
  if (wait >= 1) {
    if (wait != countdownShown_) {
      countdownShown_ = wait;
      char countdown[64];
      // A wait of 125 seconds reads 02:05. Minutes are not wrapped into hours.
      std::snprintf(countdown, sizeof countdown, "%s%02d:%02d", "回復まで",
                    static_cast<int>(wait / 60), static_cast<int>(wait % 60));
      if (recoveryLabel_->getString() != countdown) recoveryLabel_->setString(countdown);
    }
    recoveryLabel_->setVisible(true);
  } else {
    recoveryLabel_->setVisible(false);
  }
}

// Switches between the two states and restarts the timer each time. feedingGain and the EXP frames
// follow isAwake_.
void GameScene::updateAwakening() {
  if (!isAwake_ && awakeTimer_ > kAwakeAfter) {
    awakeTimer_ = 0;
    isAwake_ = true;
  } else if (isAwake_ && awakeTimer_ > kAwakeFor) {
    awakeTimer_ = 0;
    isAwake_ = false;
  }
}

// Alternates a shown phase and a hidden one; shareSwitchTime_ is when the current phase ends. The
// countdown is redrawn only when its second changes.
void GameScene::updateShare() {
  const std::int64_t now = GameManager::now();
  // The clock went back while the scene ran: no phase lasts longer than it does in play.
  SavedValues::bringWithin(shareSwitchTime_, now,
                           shareWindowShown_ ? kShareShownSeconds : kShareHiddenSeconds);
  if (shareWindowShown_) {
    if (shareSwitchTime_ <= now) {
      shareSwitchTime_ = now + kShareHiddenSeconds;
      shareWindowShown_ = false;
    } else {
      const auto remaining = static_cast<int>(shareSwitchTime_ - now);
      if (remaining != shareSecondsShown_) {
        shareSecondsShown_ = remaining;
        for (std::size_t d = 0; d <= 9; ++d) {
          // Each digit has ten stacked pictures with one visible: 10 shows tens 1 and units 0, 7
          // shows tens 0 and units 7.
          shareTens_[d]->setVisible(static_cast<int>(d) == remaining / 10);
          shareUnits_[d]->setVisible(static_cast<int>(d) == remaining % 10);
        }
      }
    }
  }
  if (!shareWindowShown_ && shareSwitchTime_ <= now) {
    shareSwitchTime_ = now + kShareShownSeconds;
    shareWindowShown_ = true;
  }
  const std::int64_t bonusStart =
      SavedValues::timeAtMost(store(), SaveKeys::kBonusStartTime, now, kBonusStartAhead);
  // The phases keep turning while a bonus blocks the window. A bonus started at 1000 hides it up
  // to 1900, and it can show from 1901.
  shareGroup_->setVisible(shareWindowShown_ && bonusStart + kShareBlockedAfterBonus < now);
}

void GameScene::updateNotificationStart(bool force) {
  Reminders::updateComeBack(force);
}

// Stop and pause mark the music suspended; any other mode starts it again, but only if it is
// suspended and no popup is open. Calling this on every frame therefore does not restart a playing
// track.
void GameScene::CtrlBgm(int mode) {
  auto& gm = GameManager::sharedInstance();
  if (mode == kBgmStop) {
    gm.SetBgmSuspended(true);
    currentBgm_.clear();
    SoundManager::stopMusic();
    return;
  }
  if (mode == kBgmPause) {
    gm.SetBgmSuspended(true);
    SoundManager::pauseMusic();
    return;
  }
  if (!stageTableLoaded_) return;
  const std::string& name = stageFacts().bgm;
  const bool changed = name != currentBgm_;
  // Recorded before the popup check, so a call made under a popup already takes the new name, and
  // the next call that gets through goes to resumeMusic with it.
  if (changed) currentBgm_ = name;
  if (popupOpen_ || !gm.IsBgmSuspended()) return;
  if (changed) {
    SoundManager::playMusic(name);
  } else {
    SoundManager::resumeMusic(name);
  }
  gm.SetBgmSuspended(false);
}

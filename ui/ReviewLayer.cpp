/*
 * Builds the review request once, shows it on notification and carries the player's choice through
 * to the next screen. Opening settles whether a reward was asked for, refreshes the character's
 * picture and lets the base class bring the buttons to life. The review button hides the layer,
 * opens the store page and starts a short delay, joined by a coin request when one is due. These
 * count down one shared step counter, and whichever finishes last posts the thank-you. The other
 * button announces the close and may bring up an interstitial advert.
 */
#include "ui/ReviewLayer.h"

#include <algorithm>
#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/storage/UserSettings.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"
#include "ui/PellmarkButton.h"
#include "ui/Popup.h"

#ifndef LUMETIDE_STORE_PAGE_URL
// storePageUrl returns this as a const char*, so a build that defines its own must supply quoted
// text.
#define LUMETIDE_STORE_PAGE_URL \
  "https://play.google.com/store/apps/details?id=com.quorvane.lumetide"
#endif

namespace {

using engine::Vec2;

constexpr Vec2 kCharacterOffset{-210, 150};
constexpr float kCharacterScale = 0.55f;
constexpr Vec2 kBubbleOffset{80, 135};
// Added to the bubble's position, so the text is placed at the window centre plus (105, 135).
constexpr Vec2 kTextFromBubble{25, 0};
constexpr float kTextSize = 28;
constexpr float kTextWidthShare = 0.8f;
constexpr float kTextHeight = 300;
constexpr Vec2 kReviewOffset{0, -130};
constexpr Vec2 kCloseOffset{0, -250};
constexpr int kCaptionSize = 35;
// The review itself and, when coins were asked for, the server's answer.
constexpr int kEndPopStepsWithReward = 2;
// Takes one int. In UTF-8 the fixed text is 28 bytes and an int needs at most 11, so with the
// terminator 40 bytes fit the 64-byte buffer in menuCallBack.
constexpr const char* kRewardEvent = "レビューで %d coin 獲得";

engine::SettingsStore& store() {
  return engine::userSettings();
}

engine::NotificationCenter& notifications() {
  return engine::Engine::current().notificationCenter();
}

}  // namespace

std::shared_ptr<ReviewLayer> ReviewLayer::create() {
  auto layer = std::make_shared<ReviewLayer>();
  layer->init();
  return layer;
}

const char* ReviewLayer::storePageUrl() {
  return LUMETIDE_STORE_PAGE_URL;
}

void ReviewLayer::init() {
  const Vec2 c = GameManager::center();
  const engine::PlistValue words = Tables::loadWordTable();

  addChild(Popup::frameAtCentre(Popup::kMediumFrame));

  characterSprite_ = engine::Sprite::create();
  characterSprite_->setScale(kCharacterScale);
  characterSprite_->setFlippedX(true);
  characterSprite_->setPosition(c + kCharacterOffset);
  addChild(characterSprite_, 0, kCharacterTag);

  auto bubble = engine::Sprite::createWithSpriteFrameName("menu_fukidashi.png");
  bubble->setPosition(c + kBubbleOffset);
  addChild(bubble);
  // The wording is composed here and not refreshed on opening, unlike the picture.
  requestLabel_ =
      Popup::boxLabel(GameManager::RepraceCharacterName(Tables::textOf(words, "review_and")),
                      kTextSize, {bubble->getContentSize().width * kTextWidthShare, kTextHeight},
                      bubble->getPosition() + kTextFromBubble, GameManager::menuFontColor(),
                      engine::TextHAlignment::Left, engine::TextVAlignment::Center);
  Popup::outlined(*requestLabel_);
  addChild(requestLabel_);

  buttonMenu_ = engine::Menu::create();
  for (const auto& [tag, offset, caption] : {std::tuple{kReviewTag, kReviewOffset, "review_btn"},
                                             std::tuple{kCloseTag, kCloseOffset, "review_btn2"}}) {
    auto item = PellmarkButton::createButton(
        this, "btn_l_on.png", "btn_l_off.png", Tables::textOf(words, caption), c + offset,
        &ReviewLayer::menuCallBack, GameManager::font(), kCaptionSize, GameManager::buttonColor());
    item->setTag(tag);
    // The platform's back action leads to closing, never to the store.
    item->setBackButton(tag == kCloseTag);
    buttonMenu_->addChild(item);
  }
  addChild(buttonMenu_);

  observe(Notifications::kOpenReview,
          [this](const engine::NotificationObject& object) { observerOpenReview(object); });
  // Needs buttonMenu_ to exist, so it comes after the menu is built. The buttons stay dead until
  // an opening enables them.
  menuEnabledFalse();
  scheduleUpdate();
}

// Only the string "1" asks for a reward; another text or another kind of object opens the plain
// request. setCharacterId has to come before the notification, because the picture is chosen here.
// An id still at 0 is shown as character 1.
void ReviewLayer::observerOpenReview(const engine::NotificationObject& object) {
  const auto* text = std::get_if<std::string>(&object);
  rewardRequest_ = text && *text == "1";
  Popup::showPicture(*characterSprite_, GameManager::characterName(std::max(characterId_, 1), 0));
  runShowThenEnable();
  store().setBool(SaveKeys::kReviewHeldBack, false);
  (void)store().flush();
}

// Repeats the hiding on every update while the layer shows, so an advert turned on meanwhile goes
// away again.
void ReviewLayer::update(float) {
  if (!isVisible()) return;
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
}

void ReviewLayer::menuEnabled(bool enabled) {
  buttonMenu_->setEnabled(enabled);
}

void ReviewLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  switch (sender.getTag()) {
    case kReviewTag: {
      // Keeps a second tap from starting another coin request or resetting the step counter.
      menuEnabledFalse();
      // Forgets the coins of an earlier review, so the thank-you cannot name them again.
      rewardedCoins_ = 0;
      // One step is the delay, the second the server's answer. With a reward the count goes 2, 1,
      // 0: if the delay ends first, the answer posts the thank-you, and the other way round. It is
      // set before the request, so even an immediate answer is counted correctly.
      endPopSteps_ = 1;
      if (rewardRequest_ && !store().getBool(SaveKeys::kReviewRequested)) {
        endPopSteps_ = kEndPopStepsWithReward;
        // The answer may arrive after the layer is destroyed, so the callback holds it weakly.
        std::weak_ptr<ReviewLayer> self = std::static_pointer_cast<ReviewLayer>(shared_from_this());
        VcManager::sharedInstance()->EarnAtCurrentPrice(
            "BonusPrice",
            [](int price) {
              char event[64];
              std::snprintf(event, sizeof event, kRewardEvent, price);
              return std::string(event);
            },
            [self](int change, VcManager::CurrencyOutcome outcome) {
              // The coins are announced once, by the thank-you. Asked once, whatever the
              // server answered (it pays a device's review only once); only an answer that
              // never came leaves the reward to a later request.
              if (outcome != VcManager::CurrencyOutcome::NoConnection) {
                store().setBool(SaveKeys::kReviewRequested, true);
                (void)store().flush();
              }
              // The saved flag above does not depend on the layer still existing. The coins are
              // stored before the step is counted, because that step may post the thank-you at
              // once. A negative change counts as 0.
              if (auto layer = self.lock()) {
                layer->rewardedCoins_ = std::max(change, 0);
                layer->endPopStepDone();
              }
            });
      }
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kReviewWrite);
      AppBase::NativeBridge::sharedInstance()->OpenUrl(storePageUrl());
      scheduleOnce([this] { endPopStepDone(); }, kEndPopDelay, "showReviewEndPop");
      setVisible(false);
      break;
    }
    case kCloseTag: {
      TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kReviewClose);
      close();
      // A stage of 1 gets no advert; from stage 2 on it appears unless a bonus is pending.
      const bool bonusPending = store().getBool(SaveKeys::kBonusPending);
      if (!bonusPending && SavedValues::stage(store().getInt(SaveKeys::kStage)) > 1) {
        AppBase::NativeBridge::sharedInstance()->ShowInterstitial({});
      }
      break;
    }
    default:
      close();
      break;
  }
}

void ReviewLayer::endPopStepDone() {
  // The check for a positive count makes a surplus call harmless: the thank-you is posted only on
  // the change from 1 to 0.
  if (endPopSteps_ > 0 && --endPopSteps_ == 0) showReviewEndPop();
}

void ReviewLayer::close() {
  // Disabled before the action runs, so a second tap cannot announce the close twice.
  menuEnabledFalse();
  using namespace engine;
  runAction(sequence(call([this] { actionClose(); }), hide()));
}

void ReviewLayer::actionClose() {
  notifications().post(Notifications::kCloseReview);
}

void ReviewLayer::showReviewEndPop() {
  notifications().post(Notifications::kOpenEndReview);
}

/*
 * Builds the share popup and passes button presses on to ShareRow. Two rows of service buttons
 * share one spot; open picks which one shows by comparing the last bonus start with the clock, and
 * keeps the result in shareWithBonus_ for the posts that follow. The buttons of both rows and the
 * close button report to menuCallBack, which acts on the tag. Closing hides the layer, waits
 * briefly and posts the close notification.
 */
#include "ui/ShareLayer.h"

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
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"
#include "ui/Popup.h"
#include "ui/ShareRow.h"

namespace {

using engine::Vec2;
using ShareRow::Service;

constexpr Vec2 kCharacterOffset{-210, 50};
constexpr float kCharacterScale = 0.55f;
constexpr Vec2 kBubbleOffset{80, 50};
constexpr Vec2 kBubbleTextOffset{25, 0};
constexpr float kBubbleTextSize = 25;
constexpr float kBubbleTextShare = 0.8f;
constexpr float kBubbleTextHeight = 200;
constexpr Vec2 kCloseOffset{270, 305};
constexpr Vec2 kSharesOffset{0, -230};
constexpr float kShareSpacing = 30;
// A start time ahead of the clock is a clock put back: the bonus waits no longer than in play.
constexpr int kBonusStartAhead = 0;

engine::NotificationCenter& notifications() {
  return engine::Engine::current().notificationCenter();
}

}  // namespace

std::shared_ptr<ShareLayer> ShareLayer::create() {
  auto layer = std::make_shared<ShareLayer>();
  layer->init();
  return layer;
}

void ShareLayer::init() {
  const Vec2 c = GameManager::center();
  addChild(Popup::frameAtCentre(Popup::kMediumFrame));

  character_ = engine::Sprite::create();
  character_->setScale(kCharacterScale);
  character_->setFlippedX(true);
  character_->setPosition(c + kCharacterOffset);
  addChild(character_, 0, kCharacterTag);

  auto bubble = engine::Sprite::createWithSpriteFrameName("menu_fukidashi.png");
  bubble->setPosition(c + kBubbleOffset);
  addChild(bubble);
  const std::string words =
      GameManager::RepraceCharacterName(Tables::textOf(Tables::loadWordTable(), "Share"));
  bubbleLabel_ =
      Popup::boxLabel(words, kBubbleTextSize,
                      {bubble->getContentSize().width * kBubbleTextShare, kBubbleTextHeight},
                      bubble->getPosition() + kBubbleTextOffset, GameManager::fontColor(),
                      engine::TextHAlignment::Left, engine::TextVAlignment::Center);
  Popup::outlined(*bubbleLabel_);
  addChild(bubbleLabel_);

  auto close =
      Popup::frameButton(this, Popup::kCloseFrame, c + kCloseOffset, &ShareLayer::menuCallBack);
  close->setTag(kCloseId);
  closeMenu_ = Popup::soloMenu(close);
  addChild(closeMenu_);

  // ShareRow leaves out services the host does not offer, so either row may hold fewer buttons
  // than listed, or none.
  shareMenu_ = ShareRow::create(
      this, &ShareLayer::menuCallBack,
      {{Service::Line, kLineId}, {Service::Twitter, kTwitterId}, {Service::Facebook, kFacebookId}},
      c + kSharesOffset, kShareSpacing);
  addChild(shareMenu_);
  // Uses the same tags and place as the full row, so menuCallBack need not know which row was
  // pressed.
  bonusShareMenu_ =
      ShareRow::create(this, &ShareLayer::menuCallBack,
                       {{Service::Twitter, kTwitterId}, {Service::Facebook, kFacebookId}},
                       c + kSharesOffset, kShareSpacing);
  addChild(bonusShareMenu_);

  // Comes last because menuEnabled dereferences all three menus.
  menuEnabledFalse();
  scheduleUpdate();
}

void ShareLayer::open(int character) {
  Popup::showPicture(*character_, GameManager::characterName(character, 0));
  const std::int64_t now = GameManager::now();
  const std::int64_t bonusStart = SavedValues::timeAtMost(
      engine::userSettings(), SaveKeys::kBonusStartTime, now, kBonusStartAhead);
  // The comparison is strict: with a start at 1000, opening at 1900 brings no bonus and opening at
  // 1901 does. Decided once per opening, so the flag and the visible row stay in step until the
  // next one.
  shareWithBonus_ = bonusStart + kBonusBlockedSeconds < now;
  bonusShareMenu_->setVisible(shareWithBonus_);
  shareMenu_->setVisible(!shareWithBonus_);
  runShowThenEnable();
}

void ShareLayer::update(float) {
  // Updates go on while the layer is hidden, and the ads must be left alone then.
  if (!isVisible()) return;
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
}

void ShareLayer::menuEnabled(bool enabled) {
  closeMenu_->setEnabled(enabled);
  // Both rows are switched, shown or not, so open can pick either without caring about its enabled
  // state.
  shareMenu_->setEnabled(enabled);
  bonusShareMenu_->setEnabled(enabled);
}

void ShareLayer::actionClose() {
  notifications().post(Notifications::kCloseShare);
}

void ShareLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  auto* tapjoy = TapjoyCtrl::sharedInstance();
  // Read at each press, so a post carries the stage saved at that moment.
  const int stage = SavedValues::stage(engine::userSettings().getInt(SaveKeys::kStage));
  switch (sender.getTag()) {
    case kCloseId: {
      // Off before the sequence starts, so a second tap cannot start another close.
      menuEnabledFalse();
      tapjoy->TrackEvent(TrackingEvents::kShareClose);
      using namespace engine;
      // Differs from runHideThenClose by the 0.2 s pause between hiding and announcing.
      runAction(sequence(hide(), delay(kCloseDelay), call([this] { actionClose(); })));
      break;
    }
    case kLineId:
      tapjoy->TrackEvent(TrackingEvents::kShareLine);
      ShareRow::post(Service::Line, stage, shareWithBonus_);
      break;
    case kTwitterId:
      tapjoy->TrackEvent(TrackingEvents::kShareTwitter);
      ShareRow::post(Service::Twitter, stage, shareWithBonus_);
      // The main screen closes its share window.
      notifications().post(Notifications::kEndShare);
      break;
    case kFacebookId:
      tapjoy->TrackEvent(TrackingEvents::kShareFacebook);
      ShareRow::post(Service::Facebook, stage, shareWithBonus_);
      break;
    default:
      break;
  }
}

/*
 * Builds a thank-you popup whose wording depends on a coin count, then takes it down on a tap.
 * create makes the layer and passes the count to init, which hangs the labels and the close menu
 * on the frame, so they are placed in the frame's own coordinates. The count itself is not stored.
 */
#include "ui/EndReviewPop.h"

#include <cstdio>
#include <string>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SoundManager.h"
#include "engine/base/Engine.h"
#include "ui/PellmarkButton.h"
#include "ui/Popup.h"

namespace {

constexpr float kTextSize = 30;
constexpr engine::Size kThanksBox{500, 130};
constexpr float kThanksY = 205;
constexpr float kShopHintY = 105;
constexpr const char* kThanksWithCoins = "レビューありがとう!\n\n%dcoin 贈ったよ♪";
constexpr const char* kThanks = "レビューありがとう!";
constexpr const char* kShopHint = "SHOPから確認してね";

}  // namespace

std::shared_ptr<EndReviewPop> EndReviewPop::create(int coins) {
  auto pop = std::make_shared<EndReviewPop>();
  pop->init(coins);
  return pop;
}

void EndReviewPop::init(int coins) {
  frame_ = Popup::frameAtCentre(Popup::kSmallFrame);
  addChild(frame_);
  const float midX = frame_->getContentSize().width * 0.5f;

  // Only coins the server credited are named: a refused or failed reward is no gift.
  std::string thanks = kThanks;
  if (coins > 0) {
    // A positive 32-bit count adds at most ten digits, and snprintf stops at the buffer's end,
    // terminator included.
    char text[128];
    std::snprintf(text, sizeof text, kThanksWithCoins, coins);
    thanks = text;
  }
  frame_->addChild(Popup::boxLabel(thanks, kTextSize, kThanksBox, {midX, kThanksY},
                                   GameManager::fontColor(), engine::TextHAlignment::Center,
                                   engine::TextVAlignment::Center));
  if (coins > 0) {
    frame_->addChild(
        Popup::label(kShopHint, kTextSize, {midX, kShopHintY}, GameManager::fontColor()));
  }

  closeMenu_ = Popup::soloMenu(
      PellmarkButton::createButtonClose(this, *frame_, &EndReviewPop::closeButtonTapped));
  frame_->addChild(closeMenu_);
}

void EndReviewPop::closeButtonTapped(engine::MenuItem&) {
  SoundManager::playButton();
  // Posted while the popup is still attached. Removal comes last because it may drop the reference
  // that keeps this object alive.
  engine::Engine::current().notificationCenter().post(Notifications::kCloseEndReview);
  removeFromParent();
}

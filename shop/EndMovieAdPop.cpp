/*
 * Shows a one-button popup stating the coin reward, with the amount read from the server parameter
 * "MovieIncentive". create() runs initPopup(), which builds frame_ first because the menu, the
 * texts and the pop-in all use it. The popup then waits for the close button, whose handler
 * notifies observers and detaches the popup.
 */
#include "shop/EndMovieAdPop.h"

#include <cstdio>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SoundManager.h"
#include "engine/base/Engine.h"
#include "server/VcManager.h"
#include "shop/SmallPopup.h"
#include "ui/PellmarkButton.h"
#include "ui/Popup.h"

std::shared_ptr<EndMovieAdPop> EndMovieAdPop::create() {
  auto pop = std::make_shared<EndMovieAdPop>();
  pop->initPopup();
  return pop;
}

void EndMovieAdPop::initPopup() {
  showShadow();
  frame_ = SmallPopup::frame();
  addChild(frame_, 0, kFrameTag);
  initMenu();
  initContents();
  startShowPop();
}

void EndMovieAdPop::showShadow() {
  addChild(SmallPopup::shadow(), -1, kShadowTag);
}

void EndMovieAdPop::removeShadow() {
  removeChildByTag(kShadowTag);
}

void EndMovieAdPop::initMenu() {
  auto menu = PellmarkButton::createMenu(*this);
  menu->addChild(
      PellmarkButton::createButtonClose(this, *frame_, &EndMovieAdPop::closeButtonTapped), 1,
      kCloseTag);
  frame_->addChild(menu, 30, kMenuTag);
}

void EndMovieAdPop::initContents() {
  const float w = frame_->getContentSize().width;
  frame_->addChild(Popup::label("動画視聴完了", 30, {w / 2, 240}, GameManager::fontColor()), 10,
                   kTitleTag);
  // The amount is read once, here, so later parameter changes don't reach an open popup. In UTF-8
  // the text needs at most 55 bytes with an 11-character number, well within 160.
  char text[160];
  std::snprintf(text, sizeof text, "%d coin ゲット！\nSHOPから確認してね",
                VcManager::sharedInstance()->GetServerParamInt("MovieIncentive"));
  frame_->addChild(Popup::boxLabel(text, 30, {500, 100}, {w / 2, 115}, GameManager::fontColor(),
                                   engine::TextHAlignment::Center, engine::TextVAlignment::Center),
                   10, kMessageTag);
}

void EndMovieAdPop::startShowPop() {
  SmallPopup::popIn(*frame_);
}

void EndMovieAdPop::closeButtonTapped(engine::MenuItem&) {
  // Detaching may release the parent's reference; this one keeps the object valid until the
  // handler returns.
  auto keep = shared_from_this();
  SoundManager::playButton();
  engine::Engine::current().notificationCenter().post(Notifications::kCloseMovieAdPop);
  removeShadow();
  removeFromParent();
}

engine::Vec2 EndMovieAdPop::closeButtonPosition() const {
  const engine::Node* menu = frame_->getChildByTag(kMenuTag);
  // A missing menu or button yields a default Vec2, so callers can't tell that case from a real
  // position with the same values.
  const engine::Node* item = menu ? menu->getChildByTag(kCloseTag) : nullptr;
  if (!item) return {};
  const engine::Rect box = item->getWorldBoundingBox();
  return {box.midX(), box.midY()};
}

/*
 * Offers a rewarded video and turns the host's availability answer into either a started video or
 * a message. A tap on the watch button asks the bridge; the answer comes back as the
 * kMovieAdEnabled notification, which movieEnabled() handles. watchArmed_ links the two by
 * blocking further taps while an answer is due. Both ways out post the opener's notification
 * names, so these must be set before the player can act.
 */
#include "shop/MovieAdPop.h"

#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SoundManager.h"
#include "engine/base/Engine.h"
#include "engine/base/MessageBox.h"
#include "server/VcManager.h"
#include "shop/SmallPopup.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"
#include "ui/PellmarkButton.h"
#include "ui/Popup.h"

namespace {

// The note stands back from the message; a light grey, as the frame is a dark blue.
constexpr engine::Color3B kNoteColour{190, 194, 215};

// An opener that leaves a name unset gets no notification for it.
void post(const std::string& name) {
  if (!name.empty()) engine::Engine::current().notificationCenter().post(name);
}

}  // namespace

std::shared_ptr<MovieAdPop> MovieAdPop::create() {
  auto pop = std::make_shared<MovieAdPop>();
  pop->initPopup();
  return pop;
}

void MovieAdPop::initPopup() {
  // Subscribed before the menu exists, so no tap can ask for availability ahead of the observer.
  observe(Notifications::kMovieAdEnabled,
          [this](const engine::NotificationObject& object) { movieEnabled(object); });
  showShadow();
  frame_ = SmallPopup::frame();
  addChild(frame_, 0, kFrameTag);
  initMenu();
  initContents();
  startShowPop();
}

void MovieAdPop::showShadow() {
  addChild(SmallPopup::shadow(), -1, kShadowTag);
}

void MovieAdPop::removeShadow() {
  removeChildByTag(kShadowTag);
}

void MovieAdPop::initMenu() {
  auto menu = PellmarkButton::createMenu(*this);
  const float w = frame_->getContentSize().width;
  auto watch = PellmarkButton::createButtonSmall(this, "視聴する", {w / 2, 130},
                                                 &MovieAdPop::movieButtonTapped);
  menu->addChild(watch, 1, kWatchTag);
  auto close = PellmarkButton::createButtonClose(this, *frame_, &MovieAdPop::closeButtonTapped);
  menu->addChild(close, 1, kCloseTag);
  frame_->addChild(menu, 30, kMenuTag);
}

void MovieAdPop::initContents() {
  const float w = frame_->getContentSize().width;
  char text[160];
  std::snprintf(text, sizeof text, "CM動画を最後まで視聴すると、\n%dcoin をGET!!",
                VcManager::sharedInstance()->GetServerParamInt("MovieIncentive"));
  frame_->addChild(Popup::boxLabel(text, 26, {500, 100}, {w / 2, 240}, GameManager::fontColor(),
                                   engine::TextHAlignment::Center, engine::TextVAlignment::Center),
                   10, kMessageTag);
  frame_->addChild(
      Popup::boxLabel("動画を途中で中止すると獲得できません", 20, {540, 60}, {w / 2, 62},
                      kNoteColour, engine::TextHAlignment::Center, engine::TextVAlignment::Center),
      10, kNoteTag);
}

void MovieAdPop::startShowPop() {
  SmallPopup::popIn(*frame_);
}

void MovieAdPop::movieButtonTapped(engine::MenuItem&) {
  // One question at a time: a second tap before the answer is dropped without tracking or another
  // check.
  if (!watchArmed_) return;
  watchArmed_ = false;
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kMovieWatch);
  AppBase::NativeBridge::sharedInstance()->CheckMovieReady();
}

void MovieAdPop::movieEnabled(const engine::NotificationObject& object) {
  // get_if gives null when the object holds something other than a bool, and that counts as no
  // video.
  const bool* ready = std::get_if<bool>(&object);
  if (ready && *ready) {
    AppBase::NativeBridge::sharedInstance()->ShowMovie();
    closePopEvent();
    return;
  }
  engine::messageBox(kNoVideo, "");
  // Re-armed only on this path, so the player can try again; after a started video the popup is
  // closing and stays disarmed.
  watchArmed_ = true;
}

void MovieAdPop::closePopEvent() {
  // Kept alive to the end: the posts may reach an opener that lets go of it.
  auto keep = shared_from_this();
  removeShadow();
  // The video start is announced before the close. The close button posts only the latter, which
  // lets an opener tell the two endings apart.
  post(enabledNotification);
  post(closeNotification);
  removeFromParent();
}

void MovieAdPop::closeButtonTapped(engine::MenuItem&) {
  auto keep = shared_from_this();
  SoundManager::playButton();
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kMovieClose);
  post(closeNotification);
  removeShadow();
  removeFromParent();
}

// Takes a menu tag, kWatchTag or kCloseTag, and returns the centre of that button's world box; an
// unknown tag gives a default Vec2. Needs frame_, so call it after initPopup().
engine::Vec2 MovieAdPop::buttonPosition(int tag) const {
  const engine::Node* menu = frame_->getChildByTag(kMenuTag);
  const engine::Node* item = menu ? menu->getChildByTag(tag) : nullptr;
  if (!item) return {};
  const engine::Rect box = item->getWorldBoundingBox();
  return {box.midX(), box.midY()};
}

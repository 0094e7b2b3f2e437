/*
 * Lays the instruction pages side by side on one strip and lets a drag slide it, so turning a page
 * only changes the strip's x: 0 shows the first page, and each later page lies one screen width
 * further left. The touch handlers move the strip with the finger, snap() picks a whole page on
 * release, and actionMove() then records the resting place that the next snap() measures from.
 * Notifications open the popup and announce its close.
 */
#include "ui/HelpLayer.h"

#include <cmath>
#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/LateFiles.h"
#include "core/Notifications.h"
#include "core/SoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/nodes/Sprite.h"
#include "engine/touch/Touch.h"
#include "engine/touch/TouchDispatcher.h"
#include "ui/Popup.h"

namespace {

// The close button's place from the centre of the last page: the frame's top-right corner.
constexpr engine::Vec2 kCloseFromCentre{270, 435};

std::string pagePicture(int page) {
  char name[64];
  std::snprintf(name, sizeof name, "%shelp_%d.png", "help/", page);
  return name;
}

// The strip rests only at whole pages; rounding keeps 3W / W from reading as 2.999.
int restingPage(float offset, float width) {
  return static_cast<int>(std::lround(offset / width));
}

}  // namespace

std::shared_ptr<HelpLayer> HelpLayer::create() {
  auto layer = std::make_shared<HelpLayer>();
  layer->init();
  return layer;
}

void HelpLayer::init() {
  const float W = GameManager::width();
  const engine::Vec2 c = GameManager::center();

  pageStrip_ = engine::Layer::create();
  addChild(pageStrip_);
  for (int i = 0; i < kPages; ++i) {
    const engine::Vec2 at{c.x + W * static_cast<float>(i), c.y};
    auto frame = engine::Sprite::createWithSpriteFrameName(Popup::kLargeFrame);
    frame->setPosition(at);
    pageStrip_->addChild(frame);
    const std::string file = pagePicture(i + 1);
    // A picture still pending gets an empty sprite, so the page keeps its slot in pictures_ and
    // observerOpenHelp() can fill it later.
    auto picture =
        LateFiles::isPending(file) ? engine::Sprite::create() : engine::Sprite::create(file);
    picture->setPosition(at);
    pageStrip_->addChild(picture);
    pictures_[static_cast<std::size_t>(i)] = picture;
  }
  // Placed in strip coordinates, so it travels with the last page. With W = 640 and the centre at
  // 320 it sits at 320 + 1920 + 270 = 2510, which is 590 on screen once the strip rests at -1920.
  auto close =
      Popup::frameButton(this, Popup::kCloseFrame,
                         {c.x + W * (kPages - 1) + kCloseFromCentre.x, c.y + kCloseFromCentre.y},
                         &HelpLayer::menuCallBack);
  close->setTag(kCloseTag);
  closeMenu_ = Popup::soloMenu(close);
  pageStrip_->addChild(closeMenu_);

  observe(Notifications::kOpenHelp,
          [this](const engine::NotificationObject&) { observerOpenHelp(); });
  menuEnabledFalse();
}

void HelpLayer::observerOpenHelp() {
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    if (!pictures_[i]->getTexture()) {
      Popup::showPicture(*pictures_[i], pagePicture(static_cast<int>(i) + 1));
    }
  }
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
  runShowThenEnable();
}

void HelpLayer::menuEnabled(bool enabled) {
  closeMenu_->setEnabled(enabled);
  if (enabled) {
    registerTouchHandler(engine::TouchPriority::kScreen, true);
  } else {
    unregisterTouchHandler();
  }
}

void HelpLayer::actionClose() {
  engine::Engine::current().notificationCenter().post(Notifications::kCloseHelp);
}

void HelpLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  if (sender.getTag() == kCloseTag) runHideThenClose();
}

bool HelpLayer::onTouchBegan(const engine::Touch& touch) {
  lastTouchX_ = touch.location.x;
  // A touch may land during a snap, which would go on pulling against the finger. Its pending
  // actionMove() is dropped as well, so restOffset_ still names the earlier page.
  pageStrip_->stopAllActions();
  return true;
}

void HelpLayer::onTouchMoved(const engine::Touch& touch) {
  const engine::Vec2 at = pageStrip_->getPosition();
  pageStrip_->setPosition(at.x - (lastTouchX_ - touch.location.x), at.y);
  lastTouchX_ = touch.location.x;
}

void HelpLayer::onTouchEnded(const engine::Touch&) {
  snap();
}

void HelpLayer::onTouchCancelled(const engine::Touch&) {
  snap();
}

void HelpLayer::snap() {
  const float W = GameManager::width();
  const float last = -W * (kPages - 1);
  const engine::Vec2 at = pageStrip_->getPosition();
  float target;
  if (at.x > 0) {
    target = 0;
  } else if (at.x < last) {
    target = last;
  } else {
    // The page the strip rested on before this drag; at most one page from there.
    const float base = -W * static_cast<float>(restingPage(restOffset_, W));
    // With W = 640 and page index 1 at rest, base is -640: letting go at -700 passes -690 and
    // turns to -1280, while -680 falls back to -640. The end checks above keep base + W and base -
    // W from leaving the strip.
    if (at.x > base + kTurnDistance) {
      target = base + W;
    } else if (at.x < base - kTurnDistance) {
      target = base - W;
    } else {
      target = base;
    }
  }
  using namespace engine;
  pageStrip_->runAction(
      sequence(moveTo(kSnapSeconds, {target, at.y}), call([this] { actionMove(); })));
}

void HelpLayer::actionMove() {
  const float W = GameManager::width();
  // The strip rests at zero or a negative x, hence the absolute value: -1280 at W = 640 gives
  // offset 1280 and page index 2.
  restOffset_ = std::fabs(pageStrip_->getPosition().x);
  pageIndex_ = restingPage(restOffset_, W);
}

engine::Vec2 HelpLayer::closeButtonPosition() const {
  const engine::Vec2 c = GameManager::center();
  return {c.x + kCloseFromCentre.x, c.y + kCloseFromCentre.y};
}

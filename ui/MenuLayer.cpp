/*
 * Draws a column of entry buttons from a table and turns each tap into a notification or a call to
 * the host. open refreshes the hidden shop's row and starts the show, while update keeps the
 * adverts in step with the layer's visibility on every tick. menuCallBack switches on the item's
 * tag: three entries hide the menu and post the opening of another screen, the promotion goes
 * through the host, and the close button posts kCloseMenu after a delay.
 */
#include "ui/MenuLayer.h"

#include <string>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

// An entry's place in the table is its index; its tag is what menuCallBack switches on.
// kPromotionEntry (2) and kHiddenShopEntry (3) are such indices, so reordering the table means
// changing them too.
struct Entry {
  int tag;
  const char* caption;
};

// Top to bottom. The recommended-apps picture carries its own caption.
constexpr Entry kEntryTable[MenuLayer::kEntries] = {
    {MenuLayer::kDiaryTag, "スカウト日報"},
    {MenuLayer::kHelpTag, "ヘルプ"},
    {MenuLayer::kPromotionTag, ""},
    {MenuLayer::kHiddenShopTag, "限定ＳＨＯＰ"},
};

constexpr float kTopEntryY = 367;
constexpr float kEntryStep = 97;
constexpr float kEntryScale = 0.92f;
constexpr float kCaptionSize = 37;
constexpr Vec2 kCloseOffset{270, 435};

engine::NotificationCenter& notifications() {
  return engine::Engine::current().notificationCenter();
}

}  // namespace

std::shared_ptr<MenuLayer> MenuLayer::create() {
  auto layer = std::make_shared<MenuLayer>();
  layer->init();
  return layer;
}

void MenuLayer::init() {
  const Vec2 c = GameManager::center();
  addChild(Popup::frameAtCentre(Popup::kLargeFrame));

  for (int i = 0; i < kEntries; ++i) {
    const Entry& entry = kEntryTable[i];
    const std::string caption = entry.caption;
    // Relative to the centre, the four rows stand at 367, 270, 173 and 76.
    const Vec2 at{c.x, c.y + kTopEntryY - kEntryStep * static_cast<float>(i)};
    auto item = Popup::frameButton(this, caption.empty() ? "menu_btn_2.png" : "menu_btn_1.png", at,
                                   &MenuLayer::menuCallBack);
    item->setTag(entry.tag);
    item->setScale(kEntryScale);
    auto menu = Popup::soloMenu(item);
    // Menus take tags 1000 to 1003, by which entryMenu finds them again from the entry index.
    addChild(menu, 0, kFirstEntryMenuTag + i);
    // An empty caption still gets a label, so entryLabels_ has no gaps and promotionLabel_ is set
    // before menuEnabled uses it.
    auto label = Popup::label(caption, kCaptionSize, at, GameManager::bigMenuFontColor());
    Popup::outlined(*label);
    addChild(label);
    entryLabels_[static_cast<std::size_t>(i)] = label;
    if (i == kPromotionEntry) {
      promotionMenu_ = menu;
      promotionLabel_ = label;
    }
  }

  auto close =
      Popup::frameButton(this, Popup::kCloseFrame, c + kCloseOffset, &MenuLayer::menuCallBack);
  close->setTag(kCloseTag);
  closeMenu_ = Popup::soloMenu(close);
  addChild(closeMenu_, 0);

  scheduleUpdate();
  // Comes last, since menuEnabled dereferences every entry menu, the close menu and the
  // promotion's label.
  menuEnabledFalse();
}

bool MenuLayer::hiddenShopListens() {
  return notifications().observerCount(Notifications::kOpenHiddenShop) > 0;
}

engine::Menu* MenuLayer::entryMenu(int entry) const {
  return getChildByTag<engine::Menu>(kFirstEntryMenuTag + entry);
}

void MenuLayer::open() {
  // Asked at each opening rather than once in init, so the row follows whether an observer is
  // registered at that moment.
  const bool shop = hiddenShopListens();
  entryMenu(kHiddenShopEntry)->setVisible(shop);
  entryLabels_[kHiddenShopEntry]->setVisible(shop);
  runShowThenEnable();
}

void MenuLayer::update(float) {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  if (isVisible()) {
    bridge->ShowBanner(false);
    bridge->ShowNative(false);
  }
  // Passes on the visibility both ways, so hiding the layer is enough to withdraw the rectangle at
  // the next update.
  bridge->ShowRectangle(isVisible());
}

void MenuLayer::menuEnabled(bool enabled) {
  // This loop switches the promotion's menu too, which is why that menu is enabled again after it
  // and not before.
  for (int i = 0; i < kEntries; ++i) entryMenu(i)->setEnabled(enabled);
  closeMenu_->setEnabled(enabled);
  // The recommended apps stay open to a tap whatever the rest does.
  promotionMenu_->setOpacity(255);
  promotionLabel_->setOpacity(255);
  promotionMenu_->setEnabled(true);
}

void MenuLayer::actionClose() {
  notifications().post(Notifications::kCloseMenu);
}

void MenuLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  auto* tapjoy = TapjoyCtrl::sharedInstance();
  // A hand-over: the screen opened closes back to the main scene, never to the menu.
  auto handOver = [&](const char* event, const char* opening) {
    // The menu is off and hidden before the opening is posted, so the observer finds it out of the
    // way. kCloseMenu is not posted on this path.
    menuEnabledFalse();
    setVisible(false);
    tapjoy->TrackEvent(event);
    notifications().post(opening);
  };
  switch (sender.getTag()) {
    case kDiaryTag:
      handOver(TrackingEvents::kMenuDiary, Notifications::kOpenBook);
      break;
    case kHelpTag:
      handOver(TrackingEvents::kMenuHelp, Notifications::kOpenHelp);
      break;
    case kHiddenShopTag:
      handOver(TrackingEvents::kMenuHiddenShop, Notifications::kOpenHiddenShop);
      break;
    case kPromotionTag:
      menuEnabledFalse();
      setVisible(false);
      tapjoy->TrackEvent(TrackingEvents::kMenuRecommendedApps);
      // The callback captures nothing, so it does not depend on this layer still existing; it
      // posts kCloseMenu itself instead of calling actionClose.
      AppBase::NativeBridge::sharedInstance()->ShowAppPromotion(
          [] { notifications().post(Notifications::kCloseMenu); });
      break;
    case kCloseTag: {
      menuEnabledFalse();
      using namespace engine;
      // kCloseMenu follows 0.2 seconds after the menu has hidden.
      runAction(sequence(hide(), delay(kCloseDelay), call([this] { actionClose(); })));
      break;
    }
    default:
      break;
  }
}

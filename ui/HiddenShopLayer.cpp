/*
 * Shows a scrolling list of items whose captions, opening stages and links come from numbered
 * server parameters, and opens an unlocked item's link in the browser view. init() builds the rows
 * once with empty texts; each OpenHiddenShop() refreshes them from the parameters and the saved
 * stage before the layer appears. The item number ties it together: it is the button's tag, the
 * suffix of the parameter names and, with a base added, the tag by which a row's caption, hint and
 * lock are found again.
 */
#include "ui/HiddenShopLayer.h"

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserSettings.h"
#include "server/VcManager.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

constexpr float kTitleWidth = 640;
constexpr float kTitleTop = 1620;
constexpr float kFirstItemY = 1110;
constexpr float kItemSpacing = 142;
constexpr float kCaptionSize = 24;
constexpr float kHintSize = 20;
// A locked row carries its caption a little higher, with the hint of when it opens under it.
constexpr float kLockedCaptionRise = 13;
constexpr float kHintDrop = 17;
constexpr engine::Color3B kHintColour{70, 60, 48};
constexpr float kCloseScale = 0.7f;
// Only x is taken from the right edge; y is a height in the content, counted from its bottom.
constexpr Vec2 kCloseFromTopRight{-48, 1612};
constexpr const char* kButtonPicture = "hiddenshop/hidden_shop_button.png";
constexpr const char* kLockedPicture = "hiddenshop/hidden_shop_button_locked.png";

// Item numbers start at 1, so param("ItemUrl", 3) reads "ItemUrl3".
std::string param(const char* name, int k) {
  return VcManager::sharedInstance()->GetServerParam(name + std::to_string(k));
}

int paramInt(const char* name, int k) {
  return VcManager::sharedInstance()->GetServerParamInt(name + std::to_string(k));
}

// Where item k's button sits in the content.
Vec2 itemCentre(int k) {
  // Rows go downwards: item 1 at 1110, item 2 at 968, item 3 at 826.
  return {GameManager::center().x, kFirstItemY - kItemSpacing * static_cast<float>(k - 1)};
}

}  // namespace

std::shared_ptr<HiddenShopLayer> HiddenShopLayer::create() {
  auto layer = std::make_shared<HiddenShopLayer>();
  layer->init();
  return layer;
}

HiddenShopLayer::HiddenShopLayer() : engine::LayerColor({0, 0, 0, 255}) {}

void HiddenShopLayer::init() {
  const float W = GameManager::width();

  observe(Notifications::kOpenHiddenShop,
          [this](const engine::NotificationObject&) { OpenHiddenShop(); });
  setVisible(false);

  scrollView_ = engine::ScrollView::create({W, GameManager::height()});
  scrollView_->setPosition(0, 0);
  contentNode_ = engine::LayerColor::create({0, 0, 0, 255}, W, kContentHeight);
  scrollView_->setContainer(contentNode_);
  scrollView_->setScrollContentSize({W, kContentHeight});
  // Shown from its top.
  scrollView_->setContentOffset({0, GameManager::height() - kContentHeight});
  addChild(scrollView_);

  auto title = engine::Sprite::create("hiddenshop/hidden_shop_title.png");
  title->setAnchorPoint({0, 1});
  title->setPosition((W - kTitleWidth) / 2, kTitleTop);
  contentNode_->addChild(title);

  // k is used from 1 as the tag, while itemMenus_ counts from 0. Texts are added at order 1 and
  // the lock at 2, so the lock is drawn over its row's texts. MenuCallBack tells buttons apart by
  // tag alone, so kCloseId must stay different from every item number.
  for (int k = 1; k <= kItems; ++k) {
    const Vec2 at = itemCentre(k);
    auto item = Popup::makePictureItem(kButtonPicture, at);
    item->setTarget(this, &HiddenShopLayer::MenuCallBack);
    item->setTag(k);
    auto menu = Popup::soloMenu(item);
    itemMenus_[static_cast<std::size_t>(k - 1)] = menu;
    contentNode_->addChild(menu);
    auto label = Popup::label("", kCaptionSize, at, {0, 0, 0});
    contentNode_->addChild(label, 1, k + kCaptionTagBase);
    auto when = Popup::label("", kHintSize, {at.x, at.y - kHintDrop}, kHintColour);
    contentNode_->addChild(when, 1, k + kHintTagBase);
    auto locked = engine::Sprite::create(kLockedPicture);
    locked->setPosition(at);
    contentNode_->addChild(locked, 2, k + kLockTagBase);
  }

  // Its middle stands 48 in from the right edge, clear of the title's top.
  auto close = Popup::makePictureItem("hiddenshop/close_button.png",
                                      {W + kCloseFromTopRight.x, kCloseFromTopRight.y});
  close->setScale(kCloseScale);
  close->setTarget(this, &HiddenShopLayer::MenuCallBack);
  close->setTag(kCloseId);
  close->setBackButton(true);
  closeMenu_ = Popup::soloMenu(close);
  contentNode_->addChild(closeMenu_, 3);

  MenuEnabledFalse();
}

engine::Label* HiddenShopLayer::caption(int k) const {
  return contentNode_->getChildByTag<engine::Label>(k + kCaptionTagBase);
}

engine::Label* HiddenShopLayer::hint(int k) const {
  return contentNode_->getChildByTag<engine::Label>(k + kHintTagBase);
}

std::string HiddenShopLayer::lockedHint(int k) {
  const int from = paramInt("ItemScore", k);
  // An item without a link or with a stage outside 1 to kStages can't promise an opening, so it
  // gets the "in preparation" text. Otherwise ItemScore 5 with the player at stage 2 reads
  // "ステージ5でオープン（いまはステージ2）".
  if (from < 1 || from > SaveKeys::kStages || param("ItemUrl", k).empty()) return "じゅんび中です";
  const int stage = SavedValues::stage(engine::userSettings().getInt(SaveKeys::kStage));
  return "ステージ" + std::to_string(from) + "でオープン（いまはステージ" + std::to_string(stage) +
         "）";
}

engine::Node* HiddenShopLayer::lock(int k) const {
  return contentNode_->getChildByTag(k + kLockTagBase);
}

bool HiddenShopLayer::isUnlocked(int k) {
  const int from = paramInt("ItemScore", k);
  const int stage = SavedValues::stage(engine::userSettings().getInt(SaveKeys::kStage));
  // The from >= 1 test matters: with an ItemScore of 0 the stage comparison alone would open the
  // item to everyone. An empty link keeps it locked too, since a tap would have nothing to show.
  return from >= 1 && stage >= from && !param("ItemUrl", k).empty();
}

void HiddenShopLayer::OpenHiddenShop() {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);
  // Refreshed on each opening, since the stage or the server's parameters may have changed since
  // the last one.
  HiddenShopUpdate();
  setVisible(true);
  MenuEnabledTrue();
}

void HiddenShopLayer::HiddenShopUpdate() {
  for (int k = 1; k <= kItems; ++k) {
    const std::string text = param("BtnCaption", k);
    const bool unlocked = isUnlocked(k);
    engine::Menu* menu = itemMenu(k);
    // An item the server names no caption for is not on offer: its row stays out of the shop.
    const bool offered = !text.empty();
    menu->setVisible(offered);
    caption(k)->setVisible(offered);
    caption(k)->setString(text);
    lock(k)->setVisible(offered && !unlocked);
    // A locked row says when it opens, so a tap that does nothing is not a puzzle.
    const Vec2 at = itemCentre(k);
    caption(k)->setPosition(at.x, unlocked ? at.y : at.y + kLockedCaptionRise);
    hint(k)->setVisible(offered && !unlocked);
    hint(k)->setString(unlocked ? std::string() : lockedHint(k));
    hint(k)->setPosition(at.x, at.y - kHintDrop);
    // The item carries its own flag besides the menu's, because MenuEnabled() later switches whole
    // menus without looking at locks.
    menu->getChildByTag<engine::MenuItem>(k)->setEnabled(offered && unlocked);
    menu->setEnabled(offered && unlocked);
  }
}

void HiddenShopLayer::MenuEnabled(bool enabled) {
  closeMenu_->setEnabled(enabled);
  // Sets the menus only, locked rows included; the flag HiddenShopUpdate() put on each item is
  // left as it was.
  for (auto& menu : itemMenus_) menu->setEnabled(enabled);
}

void HiddenShopLayer::MenuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  // Switched off before anything else so that a second tap can't start another close or browser
  // view. After an item, the browser's callback switches the menus on again; after a close, the
  // next OpenHiddenShop() does.
  MenuEnabledFalse();
  const int id = sender.getTag();
  if (id == kCloseId) {
    using namespace engine;
    // The close is announced first and the layer hidden after it, in one sequence.
    runAction(sequence(call([this] { ActionClose(); }), hide()));
    return;
  }
  ShowWebView(param("ItemUrl", id));
}

void HiddenShopLayer::ShowWebView(const std::string& url) {
  // Any nonzero ShopLink becomes mode 1, so the bridge is given just 0 or 1.
  const int mode = VcManager::sharedInstance()->GetServerParamInt("ShopLink") != 0 ? 1 : 0;
  // The browser may call back after this layer is gone. A weak pointer neither keeps the layer
  // alive nor dangles: lock() then gives null and the callback does nothing. shared_from_this()
  // needs a layer already held by a shared_ptr, as create() makes it.
  std::weak_ptr<HiddenShopLayer> self =
      std::static_pointer_cast<HiddenShopLayer>(shared_from_this());
  AppBase::NativeBridge::sharedInstance()->ShowBrowserView(url, mode, [self](const char*) {
    if (auto layer = self.lock()) layer->MenuEnabledTrue();
  });
}

void HiddenShopLayer::ActionClose() {
  engine::Engine::current().notificationCenter().post(Notifications::kCloseHiddenShop);
}

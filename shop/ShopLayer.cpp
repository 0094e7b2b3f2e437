/*
 * Builds six fixed rows once and then refreshes them from two sources: the host's product data
 * fills the packs, while the coin server's balance and parameters drive the bonus row on each
 * visible frame. Opening draws what is already known, queries the store and draws again shortly
 * after the answer. Taps arrive in one callback that picks the action by the button's tag. Packs
 * go to VcManager and leave the shop open; the bonus and the promotion close it. Callbacks that
 * can outlive the layer hold a weak pointer or use shared instances instead.
 */
#include "shop/ShopLayer.h"

#include <algorithm>
#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/storage/UserSettings.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

constexpr const char* kInquiryPath = "/apps/fernhollow/r100/inquiry/index.php";
constexpr const char* kBonusPriceParam = "BonusPrice";
constexpr const char* kBonusEvent = "ボーナス使用";
constexpr int kBrowserMode = 2;
constexpr int kConfirmed = 1;
// Height of the first row above the screen's centre. The step of 140 over plates 130 high leaves a
// gap of 10 between rows.
constexpr float kRowTop = 270;
constexpr float kRowStep = 140;
constexpr engine::Size kPlate{580, 130};
constexpr float kTitleSize = 30;
constexpr float kCaptionSize = 28;
constexpr engine::Color3B kUnusable{100, 100, 100};
// In the same order as kProductIds: one pack index is used for both.
constexpr const char* kTrackPack[ShopLayer::kPacks] = {
    TrackingEvents::kShopItem1, TrackingEvents::kShopItem2, TrackingEvents::kShopItem3};

// The format must take exactly one int. The result is cut at 127 bytes, which matters for Japanese
// text at three bytes a character in UTF-8.
std::string printf1(const char* fmt, int v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

VcManager& vc() {
  return *VcManager::sharedInstance();
}

AppBase::NativeBridge& bridge() {
  return *AppBase::NativeBridge::sharedInstance();
}

void track(const char* event) {
  TapjoyCtrl::sharedInstance()->TrackEvent(event);
}

// Numbers from the server have no length limit of their own: a text that would wrap in its
// row's box is set smaller until it fits on one line.
constexpr float kSmallestRowTextSize = 12;
// Called each frame for the balance, so an unchanged text that fits returns at once. Otherwise it
// restarts at full size, letting a shorter text grow back, and shrinks by a tenth at a time: 30,
// 27, 24.3 and so on, down to 12 at the ninth step. A text still too long at 12 stays wrapped.
void setRowText(engine::Label& label, const std::string& text) {
  if (label.getString() == text && label.getLineCount() <= 1) return;
  label.setFontSize(kTitleSize);
  label.setString(text);
  for (float size = kTitleSize; label.getLineCount() > 1 && size > kSmallestRowTextSize;) {
    size = std::max(kSmallestRowTextSize, size * 0.9f);
    label.setFontSize(size);
  }
}

std::shared_ptr<engine::Label> rowLabel(const std::string& text, engine::Size box, Vec2 at,
                                        engine::TextHAlignment h) {
  auto label = Popup::boxLabel(text, kTitleSize, box, at, GameManager::shopFontColor(), h,
                               engine::TextVAlignment::Center);
  // With the anchor in the corner, the position given is the box's lower left, not its middle.
  label->setAnchorPoint({0, 0});
  return label;
}

}  // namespace

// init runs after make_shared because weak_from_this yields nothing usable until a shared pointer
// owns the layer.
std::shared_ptr<ShopLayer> ShopLayer::create() {
  auto layer = std::make_shared<ShopLayer>();
  layer->init();
  return layer;
}

std::string ShopLayer::webBaseUrl() {
  return LUMETIDE_WEB_BASE_URL;
}

std::string ShopLayer::inquiryUrl() {
  return webBaseUrl() + kInquiryPath;
}

void ShopLayer::init() {
  const Vec2 c = GameManager::center();
  addChild(Popup::frameAtCentre(Popup::kLargeFrame));

  // Rows 0 to 2 are the packs, with tags 1000 to 1002. Their titles stay empty until the store's
  // data arrives.
  for (int k = 0; k < kPacks; ++k) buildRow(k, "", "買う", kFirstPack + k);
  buildRow(3, "プロモーション...", "見る", kPromotion);
  buildRow(4, "", "使う!!", kBonus);
  buildRow(5, "お問い合わせはこちら...", "問合せ", kInquiry);
  // Both labels belong to row 4 and are shared with it, so they can be taken only after that row
  // is built.
  bonusLabel_ = rows_[4].title;
  coinLabel_ = rows_[4].second;

  auto close = Popup::frameButton(this, Popup::kCloseFrame, {c.x + 290, c.y + 456},
                                  &ShopLayer::menuCallBack);
  close->setTag(kClose);
  closeMenu_ = Popup::soloMenu(close);
  addChild(closeMenu_, 2);

  observe(Notifications::kOpenShop,
          [this](const engine::NotificationObject&) { observerOpenShop(); });
  observe(Notifications::kUpdateShop,
          [this](const engine::NotificationObject&) { observerUpdateShop(); });
  menuEnabledFalse();
  scheduleUpdate();
}

// Needs a row with a second label. The promotion and inquiry rows have none, so passing one of
// them would dereference null.
void ShopLayer::showRow(Row& row, bool shown) {
  row.plate->setVisible(shown);
  row.picture->setVisible(shown);
  row.title->setVisible(shown);
  row.second->setVisible(shown);
  row.menu->setVisible(shown);
}

// k counts rows from the top and id becomes the button's tag. Row 3, for example, has its plate at
// 270 - 3 * 140 = -150 from the centre.
void ShopLayer::buildRow(int k, const std::string& title, const std::string& caption, int id) {
  const Vec2 c = GameManager::center();
  const float y = c.y + kRowTop - kRowStep * static_cast<float>(k);
  Row& row = rows_[static_cast<std::size_t>(k)];

  row.plate = engine::LayerColor::create({255, 255, 255, 255}, kPlate.width, kPlate.height);
  row.plate->setPosition(c.x - kPlate.width / 2, y);
  addChild(row.plate, 1);

  const Vec2 pictureAt{c.x - 220, y + 66};
  row.picture = engine::Sprite::createWithSpriteFrameName("item.png");
  row.picture->setPosition(pictureAt);
  addChild(row.picture, 1);

  row.title = rowLabel(title, {420, 50}, {pictureAt.x + 70, y + 74}, engine::TextHAlignment::Left);
  addChild(row.title, 1);
  const bool isPack = k < kPacks;
  // The second label holds a pack's price or, in the bonus row, the coin balance. In the other
  // rows it stays null.
  if (isPack || id == kBonus) {
    row.second =
        isPack ? rowLabel("", {200, 50}, {pictureAt.x + 80, y + 12}, engine::TextHAlignment::Right)
               : rowLabel("", {230, 50}, {pictureAt.x + 50, y + 12}, engine::TextHAlignment::Right);
    addChild(row.second, 1);
  }

  auto item = engine::MenuItem::create(engine::Sprite::createWithSpriteFrameName("btn_s_on.png"),
                                       engine::Sprite::createWithSpriteFrameName("btn_s_off.png"),
                                       this, &ShopLayer::menuCallBack);
  item->setTag(id);
  item->setPosition({c.x + 175, y + 37});
  row.caption = engine::Label::create(caption, GameManager::font(), kCaptionSize);
  row.caption->setColor(GameManager::buttonColor());
  Popup::outlined(*row.caption);
  const engine::Size size = item->getContentSize();
  // The caption is a child of the button, so its position is in the button's own coordinates: half
  // the size is the middle.
  row.caption->setPosition(size.width / 2, size.height / 2);
  item->addChild(row.caption);
  row.menu = Popup::soloMenu(item);
  addChild(row.menu, 2);

  // A pack stays hidden until SetupItems finds a usable product for it.
  if (isPack) showRow(row, false);
}

// --- opening and the rows

void ShopLayer::observerOpenShop() {
  // The query may be answered after the layer is gone, so the callback holds it weakly and does
  // nothing then.
  std::weak_ptr<engine::Node> weak = weak_from_this();
  vc().QueryProducts([weak](bool) {
    if (auto self = weak.lock()) {
      auto* shop = static_cast<ShopLayer*>(self.get());
      shop->scheduleOnce([shop] { shop->SetupItems(); }, kSetupDelay, "SetupItems");
    }
  });
  // Draws at once with the product data the host already has; the query's answer draws again after
  // kSetupDelay.
  SetupItems();
  track(TrackingEvents::kShopOpened);
  runShowThenEnable();
}

void ShopLayer::SetupItems() {
  setRowText(*bonusLabel_,
             printf1("%dcoin 使用でボーナス発生", vc().GetServerParamInt(kBonusPriceParam)));
  for (int i = 0; i < kPacks; ++i) {
    AppBase::IapPayload record;
    bridge().GetProduct(kProductIds[static_cast<std::size_t>(i)], &record);
    // The row is left as it is: a pack not yet shown stays hidden, and one already shown keeps its
    // last texts.
    if (record.Result <= 0) continue;
    // Any other positive Result is shown as an unconfirmed purchase. The button then reads as a
    // check, and for Result 2 StartPurchase sends the existing purchase instead of buying again.
    const bool buyable = record.Result == 1;
    Row& row = rows_[static_cast<std::size_t>(i)];
    row.title->setString(record.Name);
    row.second->setString(buyable ? record.Price : "未確認の購入");
    row.caption->setString(buyable ? "買う" : "確認する");
    showRow(row, true);
  }
}

void ShopLayer::UpdateProducts() {
  std::weak_ptr<engine::Node> weak = weak_from_this();
  vc().QueryProducts([weak](bool) {
    if (auto self = weak.lock()) {
      auto* shop = static_cast<ShopLayer*>(self.get());
      shop->scheduleOnce([shop] { shop->SetupItems(); }, kSetupDelay, "SetupItems");
    }
  });
}

void ShopLayer::observerUpdateShop() {
  // A hidden shop needs no refresh, since opening it queries the products anyway.
  if (!isVisible()) return;
  scheduleOnce([this] { UpdateProducts(); }, kSetupDelay, "UpdateProducts");
}

void ShopLayer::update(float) {
  if (!isVisible()) return;
  // Repeated each frame while the shop is visible, so advertising shown in the meantime is hidden
  // again.
  bridge().ShowBanner(false);
  bridge().ShowNative(false);
  const int balance = vc().getCurrency();
  // A balance equal to the price is enough.
  bonusUsable_ = balance >= vc().GetServerParamInt(kBonusPriceParam);
  setRowText(*coinLabel_, printf1("%dcoin所持", balance));
  // Too few coins: the bonus button says so by its grey before the player tries it.
  rows_[4].menu->setColor(bonusUsable_ ? engine::Color3B::white() : kUnusable);
  // The grey is set on the menu, so it has to cascade to reach the button inside it.
  rows_[4].menu->setCascadeColorEnabled(true);
}

// --- buttons

void ShopLayer::menuEnabled(bool enabled) {
  closeMenu_->setEnabled(enabled);
  for (Row& row : rows_) row.menu->setEnabled(enabled);
}

void ShopLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  const int id = sender.getTag();
  if (id >= kFirstPack && id < kFirstPack + kPacks) {
    // Turns the tag into a pack index: 1001 gives 1, the second pack.
    const auto pack = static_cast<std::size_t>(id - kFirstPack);
    track(kTrackPack[pack]);
    vc().SelectPurchaseItem(kProductIds[pack]);
    return;
  }
  switch (id) {
    case kBonus: {
      // The flag dates from the last visible frame, so price and balance are read again below
      // before the player is asked. The price checked there is the one shown in the alert.
      if (!bonusUsable_) return;
      const int price = vc().GetServerParamInt(kBonusPriceParam);
      if (vc().getCurrency() < price) return;
      confirmBonus(price);
      closeShop();
      return;
    }
    case kPromotion:
      track(TrackingEvents::kShopPromotion);
      bridge().ShowCrossPromotion([](int result) {
        // Goes through the shared instance because the shop closes while the promotion is still
        // open.
        if (result == kConfirmed) VcManager::sharedInstance()->QueryCurrency(0, nullptr, nullptr);
      });
      closeShop();
      return;
    case kInquiry:
      track(TrackingEvents::kShopInquiry);
      menuEnabledFalse();
      ShowInquiryPage();
      return;
    // The close button's tag, kClose, ends up here.
    default:
      closeShop();
      return;
  }
}

// The price is captured by value: the amount the player confirms is the amount reported, as a
// negative change, even if the server's parameter changes meanwhile.
void ShopLayer::confirmBonus(int price) {
  // The alert outlives the shop: nothing of the layer is captured.
  bridge().ShowConfirmAlert(
      nullptr, printf1("%dcoin でボーナスを使用しますか？", price).c_str(), [price](int result) {
        if (result != kConfirmed) return;
        VcManager::sharedInstance()->ReportCurrency(
            -price, kBonusEvent, [](int, VcManager::CurrencyOutcome outcome) {
              VcManager* vc = VcManager::sharedInstance();
              // A refused or lost spending changes nothing on the server: no coins, no bonus.
              if (outcome == VcManager::CurrencyOutcome::PriceChanged) {
                // The player confirmed the old price: the new one is shown, not spent.
                vc->QueryServerParam([](bool) {
                  // Runs after the parameters were fetched again, so the price read here is the
                  // fresh one.
                  VcManager* again = VcManager::sharedInstance();
                  again->ShowNotifyAlert(
                      nullptr,
                      printf1(kPriceChanged, again->GetServerParamInt(kBonusPriceParam)).c_str(),
                      {});
                });
                return;
              }
              if (outcome != VcManager::CurrencyOutcome::Applied) {
                vc->ShowCurrencyRefusal(outcome);
                return;
              }
              // Only an applied spending gets this far. The flag is flushed at once, so that a
              // bonus already paid for is not lost if the app ends.
              engine::SettingsStore& store = engine::userSettings();
              store.setBool(SaveKeys::kBonusPending, true);
              (void)store.flush();
            });
        // Sent on the player's confirmation, whatever the server later answers.
        track(TrackingEvents::kShopBonus);
      });
}

// The buttons stay off while the page is open and come back when the browser reports its end,
// provided the layer still exists.
void ShopLayer::ShowInquiryPage() {
  menuEnabledFalse();
  std::weak_ptr<engine::Node> weak = weak_from_this();
  bridge().ShowBrowserView(inquiryUrl(), kBrowserMode, [weak](const char*) {
    if (auto self = weak.lock()) static_cast<ShopLayer*>(self.get())->menuEnabledTrue();
  });
}

void ShopLayer::closeShop() {
  menuEnabledFalse();
  using namespace engine;
  // The close is announced after the hide and a pause of 0.2 seconds, not at the tap.
  runAction(sequence(hide(), delay(kCloseDelay), call([this] { actionClose(); })));
}

void ShopLayer::actionClose() {
  engine::Engine::current().notificationCenter().post(Notifications::kCloseShop);
}

// --- for tests and the shell

engine::Label* ShopLayer::titleLabel(int row) const {
  return rows_[static_cast<std::size_t>(row)].title.get();
}

// Null for the promotion and inquiry rows, which have no second label.
engine::Label* ShopLayer::priceLabel(int row) const {
  return rows_[static_cast<std::size_t>(row)].second.get();
}

engine::Label* ShopLayer::caption(int row) const {
  return rows_[static_cast<std::size_t>(row)].caption.get();
}

bool ShopLayer::rowShown(int row) const {
  // The menu stands for the whole row, since showRow switches the row's parts together.
  return rows_[static_cast<std::size_t>(row)].menu->isVisible();
}

// Finds the button by its tag, in the close menu or among the rows, and gives the centre of its
// box on screen. An id that no menu holds gives a zero position.
engine::Vec2 ShopLayer::buttonPosition(int id) const {
  const engine::Menu* menu = closeMenu_.get();
  if (id != kClose) {
    for (const Row& row : rows_) {
      if (row.menu->getChildByTag(id)) menu = row.menu.get();
    }
  }
  const engine::Node* item = menu->getChildByTag(id);
  if (!item) return {};
  const engine::Rect box = item->getWorldBoundingBox();
  return {box.midX(), box.midY()};
}

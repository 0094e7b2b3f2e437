#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "ui/PopupLayer.h"

// The shop: the three coin packs of the store with their titles and prices, the bonus feeding
// bought with coins, the app promotion and the inquiry page, over the coin balance the server
// last confirmed. Built once by the main scene and hidden between uses; "OPENSHOP" opens it and
// it announces its close with "CLOSESHOP".
class ShopLayer : public PopupLayer {
 public:
  enum ButtonId { kClose = 0, kBonus = 1, kInquiry = 2, kPromotion = 3, kFirstPack = 1000 };
  static constexpr int kPacks = 3;
  static constexpr std::array<const char*, kPacks> kProductIds = {
      "com.quorvane.lumetide.basicpack", "com.quorvane.lumetide.economypack",
      "com.quorvane.lumetide.megapack"};
  static constexpr float kSetupDelay = 0.2f;
  static constexpr float kCloseDelay = 0.2f;
  // Shown when a spending the player confirmed did not go through on the server.
  static constexpr const char* kCannotConnect =
      "サーバーに接続できません。\nしばらく経ってからお試しください。";
  // Shown when the bonus's price changed on the server since the shop read it.
  static constexpr const char* kPriceChanged = "価格が変わりました。\nボーナスは %dcoin です。";

  static std::shared_ptr<ShopLayer> create();

  void observerOpenShop();
  void SetupItems();
  void UpdateProducts();
  void observerUpdateShop();
  void menuCallBack(engine::MenuItem& sender);
  void menuEnabled(bool enabled) override;
  void ShowInquiryPage();
  void actionClose() override;
  void update(float dt) override;

  // The maker's web address (a build setting), and the inquiry page on it.
  static std::string webBaseUrl();
  static std::string inquiryUrl();

  // For tests and the shell.
  bool bonusUsable() const { return bonusUsable_; }
  engine::Label* bonusLabel() const { return bonusLabel_.get(); }
  engine::Label* coinLabel() const { return coinLabel_.get(); }
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  engine::Label* titleLabel(int row) const;
  engine::Label* priceLabel(int row) const;
  engine::Label* caption(int row) const;
  bool rowShown(int row) const;
  // Where a button is on screen.
  engine::Vec2 buttonPosition(int id) const;

 private:
  struct Row {
    std::shared_ptr<engine::LayerColor> plate;
    std::shared_ptr<engine::Sprite> picture;
    std::shared_ptr<engine::Label> title;
    std::shared_ptr<engine::Label> second;
    std::shared_ptr<engine::Menu> menu;
    std::shared_ptr<engine::Label> caption;
  };
  static constexpr int kRows = 6;

  void init();
  void buildRow(int k, const std::string& title, const std::string& caption, int id);
  static void showRow(Row& row, bool shown);
  void closeShop();
  void confirmBonus(int price);

  bool bonusUsable_ = false;
  std::shared_ptr<engine::Label> bonusLabel_;
  std::shared_ptr<engine::Label> coinLabel_;
  std::shared_ptr<engine::Menu> closeMenu_;
  std::array<Row, kRows> rows_;
};

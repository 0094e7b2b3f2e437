#pragma once

#include <array>
#include <memory>

#include "engine/nodes/Menu.h"
#include "engine/text/Label.h"
#include "ui/PopupLayer.h"

// The menu behind the main screen's menu button: the diary, the help, the host's recommended
// apps and the limited shop. Each entry hands the player over to its screen without coming
// back here. While the menu shows, the host's rectangle advert stands in for the banner and
// native adverts.
class MenuLayer : public PopupLayer {
 public:
  enum Tag { kDiaryTag = 4, kPromotionTag = 5, kHelpTag = 7, kCloseTag = 8, kHiddenShopTag = 10 };
  static constexpr int kEntries = 4;
  static constexpr int kFirstEntryMenuTag = 1000;
  static constexpr int kPromotionEntry = 2;
  static constexpr int kHiddenShopEntry = 3;
  static constexpr double kCloseDelay = 0.2;

  static std::shared_ptr<MenuLayer> create();

  void open();
  void update(float dt) override;
  void menuEnabled(bool enabled) override;
  void menuCallBack(engine::MenuItem& sender);
  void actionClose() override;

  // For tests and the shell.
  engine::Menu* entryMenu(int entry) const;
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  engine::Menu* promotionMenu() const { return promotionMenu_.get(); }
  engine::Label* entryLabel(int entry) const {
    return entryLabels_[static_cast<std::size_t>(entry)].get();
  }

 private:
  void init();
  // The limited shop is offered only while its screen listens for the hand-over.
  static bool hiddenShopListens();

  std::array<std::shared_ptr<engine::Label>, kEntries> entryLabels_;
  std::shared_ptr<engine::Menu> promotionMenu_;
  std::shared_ptr<engine::Label> promotionLabel_;
  std::shared_ptr<engine::Menu> closeMenu_;
};

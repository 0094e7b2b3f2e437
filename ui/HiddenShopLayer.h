#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/ScrollView.h"
#include "engine/text/Label.h"

// The limited shop: up to eight pages of the maker's (goods, related offers) that unlock as the
// character reaches later stages. Captions, addresses and the stage of each item come from the
// server parameters ("BtnCaption"k, "ItemUrl"k, "ItemScore"k); an unlocked item opens its page
// in the host's browser view. Built once by the main scene, opened by "OPENHIDDENSHOP", closed
// with "CLOSEHIDDENSHOP".
class HiddenShopLayer : public engine::LayerColor {
 public:
  static constexpr int kItems = 8;
  static constexpr int kCloseId = 0;
  static constexpr int kCaptionTagBase = 9;  // caption k: k + 9
  static constexpr int kLockTagBase = 19;    // lock k: k + 19
  static constexpr int kHintTagBase = 29;    // when locked item k opens: k + 29
  static constexpr float kContentHeight = 1660;

  static std::shared_ptr<HiddenShopLayer> create();
  HiddenShopLayer();

  void OpenHiddenShop();
  void HiddenShopUpdate();
  void MenuCallBack(engine::MenuItem& sender);
  void ShowWebView(const std::string& url);
  void MenuEnabled(bool enabled);
  void MenuEnabledTrue() { MenuEnabled(true); }
  void MenuEnabledFalse() { MenuEnabled(false); }
  void ActionClose();

  // Whether item k (1 to 8) is offered now: its stage reached, its page known.
  static bool isUnlocked(int k);
  // What a locked item k says of its opening: the stage it opens at, and the current one.
  static std::string lockedHint(int k);

  // For tests and the shell.
  engine::Menu* itemMenu(int k) const { return itemMenus_[static_cast<std::size_t>(k - 1)].get(); }
  engine::Label* caption(int k) const;
  engine::Node* lock(int k) const;
  engine::Label* hint(int k) const;
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  engine::Node* contentNode() const { return contentNode_.get(); }
  engine::ScrollView* scrollView() const { return scrollView_.get(); }

 private:
  void init();

  std::array<std::shared_ptr<engine::Menu>, kItems> itemMenus_;
  std::shared_ptr<engine::Node> contentNode_;
  std::shared_ptr<engine::Menu> closeMenu_;
  std::shared_ptr<engine::ScrollView> scrollView_;
};

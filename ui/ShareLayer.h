#pragma once

#include <memory>

#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "ui/PopupLayer.h"

// The share screen behind the main screen's share button: the raised character, a word of
// encouragement and the services the host offers. A share made more than 900 s after the last
// bonus feeding started earns a new one (the host's answer sets it pending); then LINE is not
// offered. The services are those the host offered when the screen was built.
class ShareLayer : public PopupLayer {
 public:
  enum ButtonId { kCloseId = 0, kLineId = 1, kTwitterId = 2, kFacebookId = 3 };
  static constexpr int kCharacterTag = 4;
  // A share earns a bonus feeding only this long after the last one started.
  static constexpr int kBonusBlockedSeconds = 900;
  static constexpr double kCloseDelay = 0.2;

  static std::shared_ptr<ShareLayer> create();

  void open(int character);
  void update(float dt) override;
  void menuEnabled(bool enabled) override;
  void menuCallBack(engine::MenuItem& sender);
  void actionClose() override;

  // For tests and the shell.
  bool shareWithBonus() const { return shareWithBonus_; }
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  engine::Menu* shareMenu() const { return shareMenu_.get(); }
  engine::Menu* bonusShareMenu() const { return bonusShareMenu_.get(); }
  engine::Sprite* characterSprite() const { return character_.get(); }
  engine::Label* bubbleLabel() const { return bubbleLabel_.get(); }

 private:
  void init();

  bool shareWithBonus_ = false;
  std::shared_ptr<engine::Sprite> character_;
  std::shared_ptr<engine::Label> bubbleLabel_;
  std::shared_ptr<engine::Menu> closeMenu_;
  std::shared_ptr<engine::Menu> shareMenu_;
  std::shared_ptr<engine::Menu> bonusShareMenu_;
};

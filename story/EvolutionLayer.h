#pragma once

#include <memory>

#include "engine/content/Plist.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"

// The evolution screen over the main scene: black flashes behind the old character, which turns
// into the new one, then a medium popup with the new stage's titles, the new character, a
// message and the share buttons. Opening it is the moment the new stage is saved.
class EvolutionLayer : public engine::Layer {
 public:
  enum Tag { kCloseTag = 0, kTwitterTag = 2, kFacebookTag = 3 };
  // Times of the effect, in seconds after opening.
  static constexpr double kFirstFlashWait = 0.2;
  static constexpr double kBlinkSeconds = 0.5;
  static constexpr double kPreBeforeAt = 5.0;
  static constexpr double kBeforeAfterPreBefore = 1.0;
  static constexpr double kEndAfterBefore = 2.0;
  static constexpr float kPopupCharacterScale = 0.8f;
  static constexpr float kShareSpacing = 30;

  static std::shared_ptr<EvolutionLayer> create();
  EvolutionLayer();

  void open(int stage, int character, int previousCharacter);
  void actionPreBefore();
  void actionBefore();
  void actionEnd();
  void menuCallBack(engine::MenuItem& sender);
  void actionClose();

  // For tests and the shell.
  engine::LayerColor* flashLayer() const { return flashLayer_.get(); }
  engine::Sprite* beforeSprite() const { return beforeSprite_.get(); }
  engine::Sprite* afterSprite() const { return afterSprite_.get(); }
  engine::LayerColor* popupLayer() const { return popupLayer_.get(); }
  engine::Sprite* popupCharacter() const { return popupCharacter_.get(); }
  engine::Label* titleLabel() const { return titleLabel_.get(); }
  engine::Label* subtitleLabel() const { return subtitleLabel_.get(); }
  engine::Label* messageLabel() const { return messageLabel_.get(); }
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  engine::Menu* shareMenu() const { return shareMenu_.get(); }

 private:
  void init();
  void buildPopup();

  engine::PlistValue stageTable_;
  std::shared_ptr<engine::LayerColor> flashLayer_;
  std::shared_ptr<engine::Sprite> beforeSprite_;
  std::shared_ptr<engine::Sprite> afterSprite_;
  std::shared_ptr<engine::LayerColor> popupLayer_;
  std::shared_ptr<engine::Sprite> popupCharacter_;
  std::shared_ptr<engine::Label> titleLabel_;
  std::shared_ptr<engine::Label> subtitleLabel_;
  std::shared_ptr<engine::Label> messageLabel_;
  std::shared_ptr<engine::Menu> closeMenu_;
  std::shared_ptr<engine::Menu> shareMenu_;
};

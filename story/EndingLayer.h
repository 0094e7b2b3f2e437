#pragma once

#include <memory>
#include <string>

#include "engine/content/Plist.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "story/NarrationLayer.h"

// Two uses over the main scene. The intermission plays the stage's narration before its story.
// The ending shows the ending's pictures and narration and then the button that starts life
// over: the rebirth, which returns the saved state to stage 1 and keeps the stages reached.
class EndingLayer : public engine::Layer {
 public:
  static constexpr int kRetryTag = 1;
  static constexpr double kSecondPictureSeconds = 5.0;
  static constexpr float kRetryDrop = 390;
  static constexpr float kRetryCaptionSize = 35;

  static std::shared_ptr<EndingLayer> create();
  EndingLayer();

  void open(bool isEnding);
  void observerCloseNarration();
  void actionDirection();
  void actionEnd();
  bool onTouchBegan(const engine::Touch& touch) override;
  void menuCallBack(engine::MenuItem& sender);
  void DoRetry();
  void observerFinishReborn();
  void actionClose();

  // For tests and the shell.
  int tapCount() const { return tapCount_; }
  bool hasSecondPicture() const { return hasSecondPicture_; }
  bool isEnding() const { return isEnding_; }
  NarrationLayer* narrationLayer() const { return narrationLayer_.get(); }
  engine::Sprite* firstPicture() const { return firstPicture_.get(); }
  engine::Sprite* secondPicture() const { return secondPicture_.get(); }
  engine::Menu* retryMenu() const { return retryMenu_.get(); }
  engine::Label* retryLabel() const { return retryLabel_.get(); }

 private:
  void init();

  int tapCount_ = 0;
  bool hasSecondPicture_ = false;
  bool isEnding_ = false;
  std::shared_ptr<NarrationLayer> narrationLayer_;
  std::shared_ptr<engine::Sprite> firstPicture_;
  std::shared_ptr<engine::Sprite> secondPicture_;
  engine::PlistValue endingTable_;
  std::shared_ptr<engine::Menu> retryMenu_;
  std::shared_ptr<engine::Label> retryLabel_;
};

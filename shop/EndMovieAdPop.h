#pragma once

#include <memory>

#include "engine/nodes/Layer.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"

// Confirms the coins a watched video earned, once the server has credited them. Closing it
// posts "OBCLOSEMOVIEADPOP" and removes it.
class EndMovieAdPop : public engine::Layer {
 public:
  static constexpr int kShadowTag = 11;
  static constexpr int kFrameTag = 0;
  static constexpr int kMenuTag = 1;
  static constexpr int kTitleTag = 2;
  static constexpr int kMessageTag = 3;
  static constexpr int kCloseTag = 4;

  static std::shared_ptr<EndMovieAdPop> create();

  void initPopup();
  void initMenu();
  void initContents();
  void startShowPop();
  void endShowPop() {}
  void showShadow();
  void removeShadow();
  void closeButtonTapped(engine::MenuItem& sender);

  engine::Sprite* frame() const { return frame_.get(); }
  engine::Vec2 closeButtonPosition() const;

 private:
  std::shared_ptr<engine::Sprite> frame_;
};

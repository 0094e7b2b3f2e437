#pragma once

#include <memory>

#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"

// The thank-you after a review, a small popup the main scene adds on "OPENENDREVIEW". It names
// the coins only when the review earned some; closing posts "CLOSEENDREVIEW" and removes it.
class EndReviewPop : public engine::Layer {
 public:
  static constexpr int kZOrder = 1000;

  static std::shared_ptr<EndReviewPop> create(int coins);

  void closeButtonTapped(engine::MenuItem& sender);

  // For tests and the shell.
  engine::Sprite* frame() const { return frame_.get(); }
  engine::Menu* closeMenu() const { return closeMenu_.get(); }

 private:
  void init(int coins);

  std::shared_ptr<engine::Sprite> frame_;
  std::shared_ptr<engine::Menu> closeMenu_;
};

#pragma once

#include <memory>
#include <string>

#include "engine/nodes/Node.h"

namespace desktop {

// The advertising views the host keeps over the game, shown and hidden on the game's request.
// The desktop has no advertising network, so the banner and the native advert are empty (the
// game's screen keeps its layout); the rectangle, which the menu shows in its empty lower part,
// is a card of the game's own with a hint about playing. None of them takes touches.
class AdvertAreas : public engine::Node {
 public:
  static constexpr int kBannerTag = 1;
  static constexpr int kRectangleTag = 2;
  static constexpr int kNativeTag = 3;
  static constexpr int kTipTag = 4;
  static constexpr float kBannerHeight = 100;
  static constexpr engine::Size kRectangleSize{540, 450};

  static std::shared_ptr<AdvertAreas> create();

  void showBanner(bool show);
  void showRectangle(bool show);
  void showNative(bool show);
  bool isBannerShown() const;
  bool isRectangleShown() const;
  bool isNativeShown() const;
  // The hint the rectangle's card shows.
  std::string rectangleText() const;

 private:
  void build();
};

}  // namespace desktop

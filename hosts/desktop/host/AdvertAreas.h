#pragma once

#include <memory>

#include "engine/nodes/Node.h"

namespace desktop {

// The advertising views the host keeps over the game: the banner strip at the bottom, the
// rectangle advert and the native advert. Each is shown and hidden on the game's request and
// takes no touches (the game's buttons around them stay usable).
class AdvertAreas : public engine::Node {
 public:
  static constexpr int kBannerTag = 1;
  static constexpr int kRectangleTag = 2;
  static constexpr int kNativeTag = 3;
  static constexpr float kBannerHeight = 100;

  static std::shared_ptr<AdvertAreas> create();

  void showBanner(bool show);
  void showRectangle(bool show);
  void showNative(bool show);
  bool isBannerShown() const;
  bool isRectangleShown() const;
  bool isNativeShown() const;

 private:
  void build();
};

}  // namespace desktop

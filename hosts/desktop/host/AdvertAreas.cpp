#include "hosts/desktop/host/AdvertAreas.h"

#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {
namespace {

std::shared_ptr<engine::Node> area(engine::Size size, engine::Color4B color,
                                   const std::string& caption) {
  auto layer = engine::LayerColor::create(color, size.width, size.height);
  auto label = makeLabel(caption, 26, 0, engine::TextHAlignment::Center, {235, 235, 240});
  label->setPosition(size.width / 2, size.height / 2);
  layer->addChild(label);
  layer->setVisible(false);
  return layer;
}

}  // namespace

std::shared_ptr<AdvertAreas> AdvertAreas::create() {
  auto areas = std::make_shared<AdvertAreas>();
  areas->build();
  return areas;
}

void AdvertAreas::build() {
  const engine::Size window = engine::Engine::current().director().getWinSize();
  setContentSize(window);

  auto banner = area({window.width, kBannerHeight}, {50, 52, 64, 235}, "広告バナー");
  banner->setPosition(0, 0);
  addChild(banner, 0, kBannerTag);

  // The menu shows it: in its frame's empty lower part, clear of its four entries.
  const engine::Size rectangle{540, 450};
  auto rect = area(rectangle, {64, 58, 80, 235}, "レクタングル広告");
  rect->setPosition((window.width - rectangle.width) / 2, kBannerHeight + 30);
  addChild(rect, 1, kRectangleTag);

  // A thin strip along the top edge, above the EXP gauge: the main scene keeps its buttons at
  // the bottom, just over the banner, and a native advert there would hide them.
  const engine::Size native{window.width - 40, 52};
  auto nativeArea = area(native, {58, 70, 66, 235}, "ネイティブ広告");
  nativeArea->setPosition(20, window.height - native.height - 6);
  addChild(nativeArea, 0, kNativeTag);
}

void AdvertAreas::showBanner(bool show) {
  getChildByTag(kBannerTag)->setVisible(show);
}
void AdvertAreas::showRectangle(bool show) {
  getChildByTag(kRectangleTag)->setVisible(show);
}
void AdvertAreas::showNative(bool show) {
  getChildByTag(kNativeTag)->setVisible(show);
}
bool AdvertAreas::isBannerShown() const {
  return getChildByTag(kBannerTag)->isVisible();
}
bool AdvertAreas::isRectangleShown() const {
  return getChildByTag(kRectangleTag)->isVisible();
}
bool AdvertAreas::isNativeShown() const {
  return getChildByTag(kNativeTag)->isVisible();
}

}  // namespace desktop

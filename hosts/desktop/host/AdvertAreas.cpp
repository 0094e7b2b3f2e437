#include "hosts/desktop/host/AdvertAreas.h"

#include "engine/base/Engine.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "hosts/desktop/host/PlayTips.h"

namespace desktop {
namespace {

constexpr float kTitleSize = 30;
constexpr float kTipSize = 26;
constexpr float kCreatureHeight = 130;
constexpr const char* kCreaturePicture = "character/character_01_1.png";

}  // namespace

std::shared_ptr<AdvertAreas> AdvertAreas::create() {
  auto areas = std::make_shared<AdvertAreas>();
  areas->build();
  return areas;
}

void AdvertAreas::build() {
  const engine::Size window = engine::Engine::current().director().getWinSize();
  setContentSize(window);

  // The desktop has no advertising network: the banner and the native advert take no room
  // and draw nothing, so the game's screen stays exactly as it is laid out.
  auto banner = engine::Node::create();
  banner->setVisible(false);
  addChild(banner, 0, kBannerTag);
  auto native = engine::Node::create();
  native->setVisible(false);
  addChild(native, 0, kNativeTag);

  // The menu's empty lower part holds a card of the game's own: a hint about playing.
  auto card = makeNightCard(kRectangleSize);
  card->setPosition((window.width - kRectangleSize.width) / 2, kBannerHeight + 30);
  auto title =
      makeLabel("ヒント", kTitleSize, 0, engine::TextHAlignment::Center, HostColors::kStar);
  title->setPosition(kRectangleSize.width / 2, kRectangleSize.height - 62);
  card->addChild(title, 2);
  auto tip = makeLabel("", kTipSize, kRectangleSize.width - 90, engine::TextHAlignment::Center,
                       HostColors::kCaption);
  tip->setAnchorPoint({0.5f, 1});
  tip->setPosition(kRectangleSize.width / 2, kRectangleSize.height - 110);
  card->addChild(tip, 2, kTipTag);
  // The first form of the creature looks on from the foot of the card.
  if (engine::fileUtils().exists(kCreaturePicture)) {
    auto creature = engine::Sprite::create(kCreaturePicture);
    const engine::Size size = creature->getContentSize();
    if (size.height > 0) {
      creature->setScale(kCreatureHeight / size.height);
      creature->setPosition(kRectangleSize.width / 2, 30 + kCreatureHeight / 2);
      card->addChild(creature, 2);
    }
  }
  card->setVisible(false);
  addChild(card, 1, kRectangleTag);
}

void AdvertAreas::showBanner(bool show) {
  getChildByTag(kBannerTag)->setVisible(show);
}
void AdvertAreas::showRectangle(bool show) {
  engine::Node* card = getChildByTag(kRectangleTag);
  // The game asks every frame while its menu is open; a new hint comes with each opening.
  if (show && !card->isVisible())
    card->getChildByTag<engine::Label>(kTipTag)->setString(nextPlayTip());
  card->setVisible(show);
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
std::string AdvertAreas::rectangleText() const {
  return getChildByTag(kRectangleTag)->getChildByTag<engine::Label>(kTipTag)->getString();
}

}  // namespace desktop

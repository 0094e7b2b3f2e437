/*
 * Builds the labels, buttons and button rows of the host's dialogs, and the layer that claims
 * touches behind them. A button is a menu item with two separately built faces, normal and
 * darkened, each carrying its caption as a tagged child; buttonCaption reads the text back through
 * that tag. Rows take the priority kHostOverlayMenu while the modal layer registers at
 * kHostOverlay.
 */
#include "hosts/desktop/host/HostWidgets.h"

#include "engine/touch/TouchDispatcher.h"

namespace desktop {
namespace {

// Multiplies before dividing so that integer division loses less: 200 becomes 133, where dividing
// first would give 132.
engine::Color3B darker(engine::Color3B c) {
  return {static_cast<std::uint8_t>(c.r * 2 / 3), static_cast<std::uint8_t>(c.g * 2 / 3),
          static_cast<std::uint8_t>(c.b * 2 / 3)};
}

std::shared_ptr<engine::Node> buttonFace(const std::string& caption, engine::Size size,
                                         engine::Color3B color) {
  auto face = engine::LayerColor::create({color.r, color.g, color.b, 255}, size.width, size.height);
  auto label = makeLabel(caption, size.height * 0.42f, 0, engine::TextHAlignment::Center,
                         HostColors::kCaption);
  label->setPosition(size.width / 2, size.height / 2);
  // A long caption shrinks to leave a margin rather than touch the button's edges.
  const float room = size.width * 0.85f;
  // On a button 200 wide the room is 170, so a caption 340 wide is drawn at half scale.
  if (label->getContentSize().width > room) label->setScale(room / label->getContentSize().width);
  face->addChild(label, 1, kCaptionTag);
  return face;
}

}  // namespace

std::shared_ptr<engine::Label> makeLabel(const std::string& text, float size, float width,
                                         engine::TextHAlignment alignment, engine::Color3B color) {
  // The alignment matters just for wrapped text; without a wrap width it is not passed on.
  auto label = width > 0 ? engine::Label::create(text, kHostFont, size, {width, 0}, alignment,
                                                 engine::TextVAlignment::Top)
                         : engine::Label::create(text, kHostFont, size);
  label->setColor(color);
  return label;
}

std::shared_ptr<engine::MenuItem> makeButton(const std::string& caption, engine::Size size,
                                             engine::Color3B color, std::function<void()> onPress) {
  return engine::MenuItem::create(buttonFace(caption, size, color),
                                  buttonFace(caption, size, darker(color)),
                                  [onPress = std::move(onPress)](engine::MenuItem&) {
                                    // Calling an empty std::function throws, so a button without a
                                    // handler simply does nothing.
                                    if (onPress) onPress();
                                  });
}

std::string buttonCaption(const engine::MenuItem& item) {
  engine::Node* face = item.getNormalImage();
  auto* label = face ? face->getChildByTag<engine::Label>(kCaptionTag) : nullptr;
  return label ? label->getString() : std::string();
}

std::shared_ptr<engine::Menu> makeButtonRow(std::vector<std::shared_ptr<engine::MenuItem>> items,
                                            engine::Vec2 centre, float gap) {
  auto menu = engine::Menu::create();
  menu->setHandlerPriority(engine::TouchPriority::kHostOverlayMenu);
  float total = 0;
  for (const auto& item : items) total += item->getContentSize().width;
  // The guard is needed because size() - 1 on an empty row would wrap round to a huge unsigned
  // number.
  if (!items.empty()) total += gap * static_cast<float>(items.size() - 1);
  // Two items 100 wide with a gap of 20 around x = 300 total 220: x starts at 190 and the centres
  // land at 240 and 360.
  float x = centre.x - total / 2;
  for (auto& item : items) {
    const float width = item->getContentSize().width;
    item->setPosition(x + width / 2, centre.y);
    x += width + gap;
    menu->addChild(std::move(item));
  }
  return menu;
}

std::shared_ptr<ModalLayer> ModalLayer::create(engine::Color4B color) {
  return std::make_shared<ModalLayer>(color);
}

void ModalLayer::onEnter() {
  engine::LayerColor::onEnter();
  registerTouchHandler(engine::TouchPriority::kHostOverlay, true);
}

bool ModalLayer::onTouchBegan(const engine::Touch&) {
  return true;
}

}  // namespace desktop

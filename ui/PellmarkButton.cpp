/*
 * Supplies the non-template half of the button builders: the header's templates call makeItem for
 * the pictures and caption, then attach the typed target themselves. Positions are taken as given,
 * in the coordinates of whatever parent the caller chooses.
 */
#include "ui/PellmarkButton.h"

#include "core/GameManager.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "ui/Popup.h"

std::shared_ptr<engine::Menu> PellmarkButton::createMenu(const engine::Node& layer) {
  auto menu = engine::Menu::create();
  menu->setPosition(layer.getPosition());
  menu->setContentSize(layer.getContentSize());
  return menu;
}

engine::Vec2 PellmarkButton::closePosition(const engine::Node& frame) {
  const engine::Size size = frame.getContentSize();
  // Measured from the frame's bottom-left corner: a frame of 500 by 400 puts the button's position
  // at (470, 370).
  return {size.width - kCloseInset, size.height - kCloseInset};
}

std::string PellmarkButton::fontName() {
  return GameManager::font();
}

std::shared_ptr<engine::MenuItem> PellmarkButton::makeItem(
    const std::string& normalFrame, const std::string& pressedFrame,
    const std::optional<std::string>& caption, engine::Vec2 position, const std::string& fontName,
    int fontSize, engine::Color3B colour) {
  auto normal = engine::Sprite::createWithSpriteFrameName(normalFrame);
  auto pressed = engine::Sprite::createWithSpriteFrameName(pressedFrame);
  // The colour tints the pressed image in this case alone; with two different frames it affects
  // just the caption.
  if (normalFrame == pressedFrame) pressed->setColor(colour);
  auto item = engine::MenuItem::create(normal, pressed);
  item->setPosition(position);
  // Without a caption the font name and size go unused, so callers may pass placeholders for them.
  if (!caption) return item;

  auto label = engine::Label::create(*caption, fontName, static_cast<float>(fontSize));
  const engine::Size size = item->getContentSize();
  label->setPosition(size.width * 0.5f, size.height * 0.5f);
  label->setColor(colour);
  // Pale captions on pale buttons: the outline keeps them readable.
  Popup::outlined(*label);
  item->addChild(label);
  return item;
}

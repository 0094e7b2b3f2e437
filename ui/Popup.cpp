/*
 * Implements the small builders that the popups assemble their screens from. Each one creates a
 * node, sets its position and colour where needed and returns it unattached, so the caller decides
 * on the parent; outlined and showPicture instead change a node that already exists.
 */
#include "ui/Popup.h"

#include "core/GameManager.h"

namespace Popup {

std::shared_ptr<engine::Sprite> frameAtCentre(const std::string& frame) {
  auto sprite = engine::Sprite::createWithSpriteFrameName(frame);
  // This is a window position, so it suits a parent whose origin is the window's own corner.
  sprite->setPosition(GameManager::center());
  return sprite;
}

engine::Label& outlined(engine::Label& label) {
  label.setOutline(kOutlineColour, kOutlineWidth);
  return label;
}

std::shared_ptr<engine::Label> label(const std::string& text, float size, engine::Vec2 at,
                                     engine::Color3B colour) {
  auto l = engine::Label::create(text, GameManager::font(), size);
  l->setPosition(at);
  l->setColor(colour);
  return l;
}

std::shared_ptr<engine::Label> boxLabel(const std::string& text, float size, engine::Size box,
                                        engine::Vec2 at, engine::Color3B colour,
                                        engine::TextHAlignment h, engine::TextVAlignment v) {
  auto l = engine::Label::create(text, GameManager::font(), size, box, h, v);
  l->setPosition(at);
  l->setColor(colour);
  return l;
}

void showPicture(engine::Sprite& target, const std::string& file) {
  auto loaded = engine::Sprite::create(file);
  // A reference into the loaded sprite, which therefore has to live until the target has taken the
  // texture.
  const engine::TexturePtr& texture = loaded->getTexture();
  target.setTexture(texture, false);
  // The rectangle is replaced along with the texture, or the old picture's size would crop the new
  // one. A 200 by 100 picture gives (0, 0, 200, 100); a null texture gives an empty rectangle.
  target.setTextureRect(texture ? engine::Rect(0, 0, static_cast<float>(texture->width()),
                                               static_cast<float>(texture->height()))
                                : engine::Rect());
}

std::shared_ptr<engine::Menu> soloMenu(std::shared_ptr<engine::MenuItem> item) {
  return engine::Menu::create(std::move(item));
}

std::shared_ptr<engine::MenuItem> makePictureItem(const std::string& file, engine::Vec2 at) {
  // The file is made into two sprites because the tint belongs to the pressed one alone. No target
  // is set here; pictureButton or the caller adds it.
  auto pressed = engine::Sprite::create(file);
  pressed->setColor(kPressedTint);
  auto item = engine::MenuItem::create(engine::Sprite::create(file), pressed);
  item->setPosition(at);
  return item;
}

}  // namespace Popup

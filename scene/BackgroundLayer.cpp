#include "scene/BackgroundLayer.h"

#include <algorithm>

#include "core/GameManager.h"
#include "engine/base/Engine.h"
#include "engine/textures/TextureCache.h"

std::shared_ptr<BackgroundLayer> BackgroundLayer::create() {
  return std::make_shared<BackgroundLayer>();
}

BackgroundLayer::BackgroundLayer() {
  sprite_ = engine::Sprite::create("background/haikei1.jpg");
  coverScreen();
  sprite_->setPosition(GameManager::center());
  addChild(sprite_);
}

void BackgroundLayer::coverScreen() {
  const engine::Size s = sprite_->getContentSize();
  if (s.width <= 0 || s.height <= 0) return;
  sprite_->setScale(std::max(GameManager::width() / s.width, GameManager::height() / s.height));
}

void BackgroundLayer::changeBackground(const std::string& name) {
  // Every background is drawn at the size of the first, so the rectangle and scale stay.
  const engine::Size keep = sprite_->getContentSize();
  sprite_->setTexture(engine::Engine::current().textureCache().addImage("background/" + name),
                      false);
  sprite_->setTextureRect({0, 0, keep.width, keep.height});
  coverScreen();
}

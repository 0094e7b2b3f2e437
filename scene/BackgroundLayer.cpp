/*
 * Shows one background sprite, centred on the screen and scaled to cover it, and gives the
 * enclosing scene a colour taken from the picture's edges. The first picture's size fixes the
 * rectangle and scale that later pictures reuse. The colour is worked out on entering and again
 * after each change of picture.
 */
#include "scene/BackgroundLayer.h"

#include <algorithm>

#include "core/GameManager.h"
#include "engine/base/Engine.h"
#include "engine/nodes/Scene.h"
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

float BackgroundLayer::coverScale(engine::Size picture) {
  if (picture.width <= 0 || picture.height <= 0) return 1;
  // A 600 by 1000 picture has a design part of min(1000, 800) = 800 rows; on a 600 by 900 screen
  // the scale is max(1, 1.125) = 1.125.
  const float designPart = std::min(picture.height, picture.width * 4.0f / 3.0f);
  return std::max(GameManager::width() / picture.width, GameManager::height() / designPart);
}

void BackgroundLayer::coverScreen() {
  const engine::Size s = sprite_->getContentSize();
  if (s.width <= 0 || s.height <= 0) return;
  sprite_->setScale(coverScale(s));
}

void BackgroundLayer::changeBackground(const std::string& name) {
  // Every background is drawn at the size of the first, so the rectangle and scale stay.
  const engine::Size keep = sprite_->getContentSize();
  sprite_->setTexture(engine::Engine::current().textureCache().addImage("background/" + name),
                      false);
  sprite_->setTextureRect({0, 0, keep.width, keep.height});
  coverScreen();
  colourTheBands();
}

void BackgroundLayer::onEnter() {
  engine::Layer::onEnter();
  // The colour needs a parent chain up to a scene, which the constructor does not have; a picture
  // changed before that is coloured here.
  colourTheBands();
}

void BackgroundLayer::colourTheBands() {
  engine::Scene* scene = nullptr;
  for (engine::Node* n = getParent(); n && !scene; n = n->getParent()) {
    scene = dynamic_cast<engine::Scene*>(n);
  }
  const engine::Texture2D* texture = sprite_->getTexture().get();
  if (!scene || !texture || !texture->hasPixels()) return;
  const auto w = static_cast<std::size_t>(texture->width());
  const auto h = static_cast<std::size_t>(texture->height());
  const std::vector<std::uint8_t>& px = texture->pixels();
  if (w == 0 || h == 0 || px.size() < w * h * 4) return;
  std::size_t sum[3] = {0, 0, 0};
  // A picture one row high counts that row twice, so dividing by 2 * w still gives the mean.
  for (const std::size_t row : {std::size_t{0}, h - 1}) {
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t c = 0; c < 3; ++c) sum[c] += px[(row * w + x) * 4 + c];
    }
  }
  auto mean = [&](std::size_t c) { return static_cast<unsigned char>(sum[c] / (2 * w)); };
  scene->setBackgroundColor({mean(0), mean(1), mean(2)});
}

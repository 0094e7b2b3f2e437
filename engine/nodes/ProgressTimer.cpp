/*
 * Draws a partial view of a sprite as a progress bar. The percentage, change rate and midpoint are
 * turned into a window in unit coordinates, and drawing cuts both the quad and the texture
 * rectangle to that window. The sprite serves only as a source of size, texture, tint and
 * horizontal flip; it is not added as a child.
 */
#include "engine/nodes/ProgressTimer.h"

#include <algorithm>

#include "engine/render/RenderQueue.h"

namespace engine {

std::shared_ptr<ProgressTimer> ProgressTimer::create(std::shared_ptr<Sprite> sprite) {
  auto timer = std::make_shared<ProgressTimer>();
  timer->setSprite(std::move(sprite));
  return timer;
}

ProgressTimer::ProgressTimer() {
  setAnchorPoint({0.5f, 0.5f});
}

void ProgressTimer::setSprite(std::shared_ptr<Sprite> sprite) {
  sprite_ = std::move(sprite);
  // The size is read once here, so a later change of the sprite's size is not picked up until the
  // sprite is set again.
  setContentSize(sprite_ ? sprite_->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage) {
  percentage_ = std::clamp(percentage, 0.0f, 100.0f);
}

Rect ProgressTimer::visibleFraction() const {
  const float alpha = percentage_ / 100.0f;
  auto axis = [alpha](float rate, float mid, float& lo, float& hi) {
    rate = std::clamp(rate, 0.0f, 1.0f);
    mid = std::clamp(mid, 0.0f, 1.0f);
    // A rate of 0 gives extent 1 at any percentage. With rate 1, midpoint 0.5 and 40 percent,
    // extent is 0.4 and the window runs from 0.3 to 0.7.
    const float extent = (1 - rate) + rate * alpha;
    lo = mid * (1 - extent);
    hi = lo + extent;
  };
  float x0, x1, y0, y1;
  axis(barChangeRate_.x, midpoint_.x, x0, x1);
  axis(barChangeRate_.y, midpoint_.y, y0, y1);
  return {x0, y0, x1 - x0, y1 - y0};
}

void ProgressTimer::draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
                         std::uint8_t opacity) {
  if (!sprite_ || !sprite_->getTexture() || opacity == 0) return;
  const Rect f = visibleFraction();
  if (f.size.width <= 0 || f.size.height <= 0) return;
  const Size size = getContentSize();
  const Rect tr = sprite_->getTextureRect();
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::TexturedQuad;
  // Moves the quad's own origin to the window's lower-left corner before the node's transform
  // applies.
  const AffineTransform offset{1, 0, 0, 1, f.minX() * size.width, f.minY() * size.height};
  cmd.transform = nodeToWorld * offset;
  cmd.size = {f.size.width * size.width, f.size.height * size.height};
  cmd.texture = sprite_->getTexture().get();
  // Texture rows run top-down while the node's y runs up.
  cmd.textureRect = {tr.minX() + f.minX() * tr.size.width,
                     tr.minY() + (1 - f.maxY()) * tr.size.height, f.size.width * tr.size.width,
                     f.size.height * tr.size.height};
  cmd.flipX = sprite_->isFlippedX();
  const Color3B sc = sprite_->getColor();
  cmd.color = {static_cast<unsigned char>(color.r * sc.r / 255),
               static_cast<unsigned char>(color.g * sc.g / 255),
               static_cast<unsigned char>(color.b * sc.b / 255), opacity};
  queue.add(cmd);
}

}  // namespace engine

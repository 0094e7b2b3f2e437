/*
 * Shows a rectangle of a texture as one quad. The factories start from an empty sprite and hand
 * over to the setters, which size the node through setTextureRect so that the content size follows
 * the rectangle. File and frame names are resolved through the caches of the current engine, which
 * therefore has to exist before a sprite is made from a name.
 */
#include "engine/nodes/Sprite.h"

#include "engine/base/Engine.h"
#include "engine/render/RenderQueue.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::create() {
  return std::make_shared<Sprite>();
}

std::shared_ptr<Sprite> Sprite::create(const std::string& fileName) {
  auto sprite = create();
  sprite->setTexture(fileName);
  return sprite;
}

std::shared_ptr<Sprite> Sprite::createWithTexture(TexturePtr texture) {
  auto sprite = create();
  sprite->setTexture(std::move(texture));
  return sprite;
}

std::shared_ptr<Sprite> Sprite::createWithSpriteFrame(SpriteFramePtr frame) {
  auto sprite = create();
  sprite->setSpriteFrame(std::move(frame));
  return sprite;
}

std::shared_ptr<Sprite> Sprite::createWithSpriteFrameName(const std::string& name) {
  auto sprite = create();
  sprite->setSpriteFrame(name);
  return sprite;
}

Sprite::Sprite() {
  setAnchorPoint({0.5f, 0.5f});
}

void Sprite::setTexture(TexturePtr texture, bool resetRect) {
  texture_ = std::move(texture);
  // Without the reset the old rectangle and content size stay, which suits swapping in a texture
  // of the same layout.
  if (resetRect) {
    setTextureRect(texture_ ? Rect(0, 0, static_cast<float>(texture_->width()),
                                   static_cast<float>(texture_->height()))
                            : Rect());
  }
}

void Sprite::setTexture(const std::string& fileName) {
  setTexture(Engine::current().textureCache().addImage(fileName));
}

void Sprite::setTextureRect(Rect rect) {
  textureRect_ = rect;
  setContentSize(rect.size);
}

void Sprite::setSpriteFrame(SpriteFramePtr frame) {
  // A null frame leaves the current picture in place rather than clearing it.
  if (!frame) return;
  texture_ = frame->texture;
  setTextureRect(frame->rect);
}

void Sprite::setSpriteFrame(const std::string& frameName) {
  setSpriteFrame(Engine::current().spriteFrameCache().getSpriteFrame(frameName));
}

bool Sprite::isFrameDisplayed(const SpriteFramePtr& frame) const {
  // Compares contents, so a different frame object with the same texture and rectangle also
  // counts.
  return frame && frame->texture == texture_ && frame->rect == textureRect_;
}

void Sprite::draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
                  std::uint8_t opacity) {
  if (!texture_ || opacity == 0) return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::TexturedQuad;
  cmd.transform = nodeToWorld;
  cmd.size = getContentSize();
  // The queue gets a bare pointer, so this sprite must keep the texture until the frame is
  // rendered.
  cmd.texture = texture_.get();
  cmd.textureRect = textureRect_;
  cmd.flipX = flippedX_;
  cmd.flipY = flippedY_;
  cmd.color = {color.r, color.g, color.b, opacity};
  queue.add(cmd);
}

}  // namespace engine

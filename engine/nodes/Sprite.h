#pragma once

#include <string>

#include "engine/nodes/Node.h"
#include "engine/textures/SpriteFrame.h"

namespace engine {

// A picture: a rectangle of a texture, drawn at its pixel size times the scale. Anchored at its
// centre. An empty sprite (no texture) draws nothing but may still be positioned and scaled.
class Sprite : public Node {
 public:
  static std::shared_ptr<Sprite> create();
  // A picture file through the texture cache; an empty sprite (and a log line) when missing.
  static std::shared_ptr<Sprite> create(const std::string& fileName);
  static std::shared_ptr<Sprite> createWithTexture(TexturePtr texture);
  static std::shared_ptr<Sprite> createWithSpriteFrame(SpriteFramePtr frame);
  // A frame of the sprite-frame cache; an empty sprite (and a log line) when missing.
  static std::shared_ptr<Sprite> createWithSpriteFrameName(const std::string& name);
  Sprite();

  // Sets the texture; with `resetRect` the rectangle becomes the whole texture.
  void setTexture(TexturePtr texture, bool resetRect = true);
  // Loads a picture file through the texture cache and shows all of it.
  void setTexture(const std::string& fileName);
  const TexturePtr& getTexture() const { return texture_; }
  // The rectangle of the texture shown, in pixels; it also becomes the content size.
  void setTextureRect(Rect rect);
  Rect getTextureRect() const { return textureRect_; }
  void setSpriteFrame(SpriteFramePtr frame);
  void setSpriteFrame(const std::string& frameName);
  // Whether the sprite shows exactly this frame now.
  bool isFrameDisplayed(const SpriteFramePtr& frame) const;

  void setFlippedX(bool flipped) { flippedX_ = flipped; }
  bool isFlippedX() const { return flippedX_; }
  void setFlippedY(bool flipped) { flippedY_ = flipped; }
  bool isFlippedY() const { return flippedY_; }

 protected:
  void draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
            std::uint8_t opacity) override;

 private:
  TexturePtr texture_;
  Rect textureRect_;
  bool flippedX_ = false;
  bool flippedY_ = false;
};

}  // namespace engine

#pragma once

#include <memory>

#include "engine/nodes/Sprite.h"

namespace engine {

// Shows part of a sprite as a bar. The shown part is a window over the sprite, in the sprite's
// unit square: along each axis whose change rate is 1 it grows with the percentage, along an
// axis with rate 0 it stays whole, and the midpoint is the point that stays put as it grows
// ((0, 0) with rate (0, 1): the bar fills upward from the bottom).
class ProgressTimer : public Node {
 public:
  static std::shared_ptr<ProgressTimer> create(std::shared_ptr<Sprite> sprite);
  ProgressTimer();

  void setSprite(std::shared_ptr<Sprite> sprite);
  Sprite* getSprite() const { return sprite_.get(); }
  // Clamped to 0..100.
  void setPercentage(float percentage);
  float getPercentage() const { return percentage_; }
  void setMidpoint(Vec2 midpoint) { midpoint_ = midpoint; }
  Vec2 getMidpoint() const { return midpoint_; }
  void setBarChangeRate(Vec2 rate) { barChangeRate_ = rate; }
  Vec2 getBarChangeRate() const { return barChangeRate_; }

  // The shown window in the unit square of the sprite (origin bottom-left).
  Rect visibleFraction() const;

 protected:
  void draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
            std::uint8_t opacity) override;

 private:
  std::shared_ptr<Sprite> sprite_;
  float percentage_ = 0;
  Vec2 midpoint_{0.5f, 0.5f};
  Vec2 barChangeRate_{1, 1};
};

}  // namespace engine

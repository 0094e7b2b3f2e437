#pragma once

#include <vector>

#include "engine/actions/Action.h"
#include "engine/textures/SpriteFrame.h"

namespace engine {

class Sprite;

// Frames shown one after another, `delayPerFrame` seconds each, `loops` times over.
struct Animation {
  std::vector<SpriteFramePtr> frames;
  double delayPerFrame = 0.1;
  unsigned loops = 1;

  double duration() const { return static_cast<double>(frames.size()) * delayPerFrame * loops; }
};

// Plays an animation on a sprite. The sprite keeps the last frame when it ends.
class Animate final : public IntervalAction {
 public:
  explicit Animate(Animation animation);
  void start(Node& target) override;

 protected:
  void update(Node& target, double t) override;

 private:
  Animation animation_;
  long shownIndex_ = -1;
  // The target as a sprite, found at start.
  const Node* castTarget_ = nullptr;
  Sprite* castSprite_ = nullptr;
};

}  // namespace engine

#pragma once

#include "engine/nodes/Layer.h"

namespace engine {

// A layer filled with one colour at its opacity (the dimming behind popups, fades).
class LayerColor : public Layer {
 public:
  // Window-sized. A layer the size of the design area colours the whole output, the bands
  // around the design area included, as a dimming behind a popup must.
  static std::shared_ptr<LayerColor> create(Color4B color);
  static std::shared_ptr<LayerColor> create(Color4B color, float width, float height);
  explicit LayerColor(Color4B color);

 protected:
  void draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
            std::uint8_t opacity) override;
};

}  // namespace engine

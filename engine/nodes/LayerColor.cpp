#include "engine/nodes/LayerColor.h"

#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/render/RenderQueue.h"

namespace engine {

std::shared_ptr<LayerColor> LayerColor::create(Color4B color) {
  return std::make_shared<LayerColor>(color);
}

std::shared_ptr<LayerColor> LayerColor::create(Color4B color, float width, float height) {
  auto layer = std::make_shared<LayerColor>(color);
  layer->setContentSize({width, height});
  return layer;
}

LayerColor::LayerColor(Color4B color) {
  setColor({color.r, color.g, color.b});
  setOpacity(color.a);
}

void LayerColor::draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
                      std::uint8_t opacity) {
  if (opacity == 0) return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::SolidQuad;
  cmd.transform = nodeToWorld;
  cmd.size = getContentSize();
  if (cmd.size == Engine::current().director().getWinSize()) {
    // As far again as the design area on every side: past any screen shape's bands. The
    // renderers clip it to the output.
    const Size s = cmd.size;
    cmd.transform = nodeToWorld * AffineTransform{1, 0, 0, 1, -s.width, -s.height};
    cmd.size = {3 * s.width, 3 * s.height};
  }
  cmd.color = {color.r, color.g, color.b, opacity};
  queue.add(cmd);
}

}  // namespace engine

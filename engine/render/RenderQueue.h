#pragma once

#include <vector>

#include "engine/base/Geometry.h"
#include "engine/textures/Texture2D.h"

namespace engine {

// One thing to draw, in world (design) coordinates. A quad spans (0, 0)..(size) in its own
// space and `transform` maps that space to the world.
struct DrawCommand {
  enum class Kind { TexturedQuad, SolidQuad, PushClip, PopClip };

  Kind kind = Kind::SolidQuad;
  AffineTransform transform;
  Size size;
  const Texture2D* texture = nullptr;  // alive for the frame: the drawn node holds it
  Rect textureRect;                    // pixels, origin at the texture's top-left
  bool flipX = false;
  bool flipY = false;
  Color4B color;  // tint and opacity; white and 255 draw the texture as it is
  Rect clip;      // PushClip: world rectangle that later commands are clipped to
};

// What one frame draws, in drawing order. Filled by the director's visit of the running
// scene; read by the backend's renderer.
class RenderQueue {
 public:
  void clear() { commands_.clear(); }
  // Output pixels per design unit of the output the list is drawn on: labels render their text
  // at that size, so it is as sharp as the screen allows.
  void setPixelScale(float scale) { pixelScale_ = scale > 0 ? scale : 1.0f; }
  float pixelScale() const { return pixelScale_; }
  void add(const DrawCommand& command) { commands_.push_back(command); }
  const std::vector<DrawCommand>& commands() const { return commands_; }

 private:
  std::vector<DrawCommand> commands_;
  float pixelScale_ = 1;
};

}  // namespace engine

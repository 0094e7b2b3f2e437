#pragma once

#include <memory>

#include "engine/base/Geometry.h"
#include "engine/textures/Texture2D.h"

namespace engine {

// A rectangle of a texture, in pixels with the origin at the texture's top-left.
struct SpriteFrame {
  TexturePtr texture;
  Rect rect;

  static std::shared_ptr<SpriteFrame> create(TexturePtr texture, Rect rect) {
    return std::make_shared<SpriteFrame>(SpriteFrame{std::move(texture), rect});
  }
  // The whole texture.
  static std::shared_ptr<SpriteFrame> create(TexturePtr texture) {
    const Rect r = texture ? Rect(0, 0, static_cast<float>(texture->width()),
                                  static_cast<float>(texture->height()))
                           : Rect();
    return create(std::move(texture), r);
  }
};

using SpriteFramePtr = std::shared_ptr<SpriteFrame>;

}  // namespace engine

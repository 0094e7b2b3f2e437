#pragma once

#include <algorithm>
#include <cmath>

#include "engine/base/Geometry.h"

namespace engine {

// How design units land on an output's pixels: a uniform scale and the letterbox offset of the
// design area. The renderers draw the draw list through it, and the director maps touches back
// through the same numbers, so a tap lands on what is drawn under it.
//
// Design units have their origin bottom-left and y up; output pixels have their origin top-left
// and y down.
struct FrameTransform {
  float scale = 1;         // output pixels per design unit
  Vec2 offset;             // the design area's top-left corner, in output pixels
  float designHeight = 0;  // the design area's height, in design units
  int outputWidth = 1;     // the output's size in pixels
  int outputHeight = 1;

  // Scale 1 and no offset: a picture of the design area itself, one pixel per unit.
  static FrameTransform identity(Size design) {
    FrameTransform t;
    t.designHeight = design.height;
    t.outputWidth = std::max(1, static_cast<int>(std::lround(design.width)));
    t.outputHeight = std::max(1, static_cast<int>(std::lround(design.height)));
    return t;
  }

  // Design units to output pixels, as an affine map (y flips).
  AffineTransform toPixels() const {
    return {scale, 0, 0, -scale, offset.x, offset.y + designHeight * scale};
  }
  Vec2 toPixels(Vec2 design) const { return toPixels().apply(design); }
  Vec2 toDesign(Vec2 pixel) const {
    return {(pixel.x - offset.x) / scale, designHeight - (pixel.y - offset.y) / scale};
  }
  // A design rectangle's box in output pixels (origin top-left).
  Rect toPixels(const Rect& design) const {
    return {offset.x + design.minX() * scale, offset.y + (designHeight - design.maxY()) * scale,
            design.size.width * scale, design.size.height * scale};
  }
  // Whether design units are drawn one to one onto pixels.
  bool isExact() const { return std::fabs(scale - 1.0f) < 1e-4f; }
};

}  // namespace engine

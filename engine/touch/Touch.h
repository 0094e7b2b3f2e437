#pragma once

#include "engine/base/Geometry.h"

namespace engine {

// One finger (or the mouse), in design units of the window with the origin at the bottom-left.
struct Touch {
  int id = 0;
  Vec2 location;
  Vec2 previousLocation;
  Vec2 startLocation;

  Vec2 delta() const { return location - previousLocation; }
};

}  // namespace engine

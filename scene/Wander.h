#pragma once

#include "engine/base/Geometry.h"

// One wander step on the play field, shared by food and the character: from `from`, up to the
// picture's width sideways and its height up or down, kept inside the field (x between the
// margins, y from 350 to the screen height less 370). Draws four dice in a fixed order.
struct WanderStep {
  engine::Vec2 to;
  bool towardRight = false;
};

WanderStep wanderStep(engine::Vec2 from, engine::Size picture);

// Where a picture of this width stands just off the left or right edge of the screen.
float offScreenX(bool left, float pictureWidth);

#pragma once

#include <optional>
#include <string_view>

#include "engine/base/Geometry.h"

namespace engine {

// The geometry texts of property lists (sprite sheets write them): "{x,y}" for a point or a
// size and "{{x,y},{w,h}}" for a rectangle. Blanks around the numbers are allowed. Anything
// else gives nothing.
std::optional<Vec2> parsePointText(std::string_view text);
std::optional<Size> parseSizeText(std::string_view text);
std::optional<Rect> parseRectText(std::string_view text);

}  // namespace engine

#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// A rectangle of texels, origin at the picture's top-left.
struct TexelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool isEmpty() const { return w <= 0 || h <= 0; }
  long long area() const { return static_cast<long long>(w) * h; }
  bool operator==(const TexelRect&) const = default;
};

// The part of one frame of a picture that can change what it is drawn over. Sprites are mostly
// transparent margin, and a software rasteriser pays for every pixel of a quad, drawn or not;
// drawing only these rectangles leaves the same pixels.
//
// A texel counts when its alpha is above 0, and so do the texels within one of it: bilinear
// filtering reads one texel further each way, magnified or shrunk. The filter also reads one
// texel past the frame's own edge, so a neighbour's texels in a sprite sheet count there too.
struct DrawnArea {
  // Draw the whole frame: the rectangles would not save enough to be worth their draws.
  bool whole = true;
  // Otherwise, the rectangles to draw, inside the frame; none when nothing in it shows.
  std::vector<TexelRect> rects;
  // Rectangles inside the frame where the filter reads only opaque texels, the largest first:
  // drawn at full opacity, they hide whatever was drawn under them. None when none is worth it.
  std::vector<TexelRect> solid;
};

// `rgba` holds `width` x `height` pixels, top row first; `frame` is clamped to them. Large frames
// are looked at in a coarse grid, its non-empty cells merged along each row, so a picture that is
// far from rectangular (a round creature, a leaning skewer) is drawn as a few rectangles.
DrawnArea findDrawnArea(const std::vector<std::uint8_t>& rgba, int width, int height,
                        TexelRect frame);

}  // namespace engine

#pragma once

#include <algorithm>
#include <vector>

namespace engine {

// The clip rectangles of a draw list's nested scroll views, in a backend's pixels. A pushed
// rectangle is narrowed to the one it is pushed inside, so the top is always what may be drawn.
class ClipStack {
 public:
  struct PixelRect {
    int x, y, w, h;
    bool isEmpty() const { return w <= 0 || h <= 0; }
  };

  void clear() { rects_.clear(); }
  bool empty() const { return rects_.empty(); }
  const PixelRect& top() const { return rects_.back(); }
  // Whether everything is clipped away until the next pop.
  bool hidesAll() const { return !rects_.empty() && rects_.back().isEmpty(); }

  void push(PixelRect r) {
    if (!rects_.empty()) {
      const PixelRect& outer = rects_.back();
      const int x0 = std::max(r.x, outer.x);
      const int y0 = std::max(r.y, outer.y);
      const int x1 = std::min(r.x + r.w, outer.x + outer.w);
      const int y1 = std::min(r.y + r.h, outer.y + outer.h);
      r = {x0, y0, x1 - x0, y1 - y0};
    }
    rects_.push_back(r);
  }
  void pop() {
    if (!rects_.empty()) rects_.pop_back();
  }

 private:
  std::vector<PixelRect> rects_;
};

}  // namespace engine

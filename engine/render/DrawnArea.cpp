#include "engine/render/DrawnArea.h"

#include <algorithm>
#include <cstddef>

namespace engine {
namespace {

// Frames up to this size are drawn as one rectangle at most: a few more texels cost less than
// more draws.
constexpr int kOneRectUpTo = 48;
// Cells per side of the grid a larger frame is looked at in.
constexpr int kGridCells = 8;
// Rectangles covering more than this share of the frame are not worth drawing apart: several
// of them, or one (which still costs the sprite its place in a shared draw).
constexpr double kWorthwhile = 0.85;
constexpr double kWorthwhileOne = 0.95;
// At most this many opaque parts of a frame, each this many texels a side at least.
constexpr std::size_t kSolidParts = 5;
constexpr int kSolidAtLeast = 12;
// Neighbouring rectangles merge when their bounding box wastes no more than this much.
constexpr double kMergeSlack = 1.1;

TexelRect boundsOf(const TexelRect& a, const TexelRect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w);
  const int y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Rectangles of texels in the frame whose neighbours all round are opaque too, the largest first
// and then the largest of what is left; the frame's own edge texels are left out, as the filter
// reads past them.
std::vector<TexelRect> solidParts(const std::vector<std::uint8_t>& rgba, int width, int fx0,
                                  int fy0, int fw, int fh) {
  std::vector<TexelRect> parts;
  if (fw < 3 || fh < 3) return parts;
  auto opaque = [&](int x, int y) {
    return rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                    4 +
                3] == 255;
  };
  const int iw = fw - 2;
  const int ih = fh - 2;
  std::vector<std::uint8_t> solid(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih));
  bool any = false;
  for (int j = 0; j < ih; ++j) {
    for (int i = 0; i < iw; ++i) {
      bool all = true;
      for (int dy = 0; dy <= 2 && all; ++dy) {
        for (int dx = 0; dx <= 2 && all; ++dx) all = opaque(fx0 + i + dx, fy0 + j + dy);
      }
      solid[static_cast<std::size_t>(j * iw + i)] = all ? 1 : 0;
      any = any || all;
    }
  }
  if (!any) return parts;
  // The usual largest rectangle under a histogram (how many solid texels end at each column),
  // a row at a time.
  std::vector<int> heights(static_cast<std::size_t>(iw));
  std::vector<int> stack;
  for (std::size_t n = 0; n < kSolidParts; ++n) {
    std::fill(heights.begin(), heights.end(), 0);
    TexelRect best;
    for (int j = 0; j < ih; ++j) {
      for (int i = 0; i < iw; ++i) {
        auto& hgt = heights[static_cast<std::size_t>(i)];
        hgt = solid[static_cast<std::size_t>(j * iw + i)] ? hgt + 1 : 0;
      }
      stack.clear();
      for (int i = 0; i <= iw; ++i) {
        const int hgt = i < iw ? heights[static_cast<std::size_t>(i)] : 0;
        while (!stack.empty() && heights[static_cast<std::size_t>(stack.back())] >= hgt) {
          const int top = heights[static_cast<std::size_t>(stack.back())];
          stack.pop_back();
          const int left = stack.empty() ? 0 : stack.back() + 1;
          const TexelRect r{left, j - top + 1, i - left, top};
          if (r.area() > best.area()) best = r;
        }
        stack.push_back(i);
      }
    }
    if (best.area() < static_cast<long long>(kSolidAtLeast) * kSolidAtLeast) break;
    for (int j = best.y; j < best.y + best.h; ++j) {
      std::fill_n(solid.begin() + j * iw + best.x, best.w, 0);
    }
    parts.push_back({fx0 + 1 + best.x, fy0 + 1 + best.y, best.w, best.h});
  }
  return parts;
}

bool overlaps(const TexelRect& a, const TexelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

DrawnArea findDrawnArea(const std::vector<std::uint8_t>& rgba, int width, int height,
                        TexelRect frame) {
  DrawnArea area;
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return area;
  }
  const int fx0 = std::clamp(frame.x, 0, width);
  const int fy0 = std::clamp(frame.y, 0, height);
  const int fx1 = std::clamp(frame.x + frame.w, 0, width);
  const int fy1 = std::clamp(frame.y + frame.h, 0, height);
  const int fw = fx1 - fx0;
  const int fh = fy1 - fy0;
  if (fw <= 0 || fh <= 0) return area;
  area.solid = solidParts(rgba, width, fx0, fy0, fw, fh);

  auto lit = [&](int x, int y) {
    return rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                    4 +
                3] != 0;
  };
  // Which texels of the frame a lit texel reaches, a row at a time: first along the row (the
  // frame's columns, one texel past either side), then from the rows above and below.
  const int rx0 = std::max(0, fx0 - 1);
  const int rx1 = std::min(width, fx1 + 1);
  const int ry0 = std::max(0, fy0 - 1);
  const int ry1 = std::min(height, fy1 + 1);
  const auto columns = static_cast<std::size_t>(fw);
  std::vector<std::uint8_t> along(columns * static_cast<std::size_t>(ry1 - ry0));
  for (int y = ry0; y < ry1; ++y) {
    std::uint8_t* row = along.data() + static_cast<std::size_t>(y - ry0) * columns;
    for (int x = rx0; x < rx1; ++x) {
      if (!lit(x, y)) continue;
      for (int r = std::max(fx0, x - 1); r <= std::min(fx1 - 1, x + 1); ++r) {
        row[r - fx0] = 1;
      }
    }
  }

  const int cell = std::max(fw, fh) <= kOneRectUpTo
                       ? std::max(fw, fh)
                       : (std::max(fw, fh) + kGridCells - 1) / kGridCells;
  const int cellsX = (fw + cell - 1) / cell;
  const int cellsY = (fh + cell - 1) / cell;
  std::vector<TexelRect> cells(static_cast<std::size_t>(cellsX) * static_cast<std::size_t>(cellsY));
  bool any = false;
  for (int y = fy0; y < fy1; ++y) {
    const std::uint8_t* here = along.data() + static_cast<std::size_t>(y - ry0) * columns;
    const std::uint8_t* above = y - 1 >= ry0 ? here - columns : nullptr;
    const std::uint8_t* below = y + 1 < ry1 ? here + columns : nullptr;
    const int cy = (y - fy0) / cell;
    for (int x = 0; x < fw; ++x) {
      if (!here[x] && !(above && above[x]) && !(below && below[x])) continue;
      any = true;
      TexelRect& c = cells[static_cast<std::size_t>(cy * cellsX + x / cell)];
      c = boundsOf(c, {fx0 + x, y, 1, 1});
    }
  }
  if (!any) {
    area.whole = false;
    return area;
  }

  // Each row of cells: runs of non-empty cells, each run one rectangle.
  std::vector<TexelRect> rects;
  for (int cy = 0; cy < cellsY; ++cy) {
    TexelRect run;
    for (int cx = 0; cx <= cellsX; ++cx) {
      const TexelRect c =
          cx < cellsX ? cells[static_cast<std::size_t>(cy * cellsX + cx)] : TexelRect{};
      if (!c.isEmpty()) {
        run = boundsOf(run, c);
      } else if (!run.isEmpty()) {
        rects.push_back(run);
        run = {};
      }
    }
  }
  // Rectangles of neighbouring rows (or of one row) merge when little is wasted, and never so
  // that two overlap: a blended pixel drawn twice would change.
  std::vector<TexelRect> merged;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const TexelRect& r = rects[i];
    if (!merged.empty()) {
      const TexelRect both = boundsOf(merged.back(), r);
      bool clear = static_cast<double>(both.area()) <=
                   kMergeSlack * static_cast<double>(merged.back().area() + r.area());
      for (std::size_t k = 0; clear && k + 1 < merged.size(); ++k) {
        clear = !overlaps(both, merged[k]);
      }
      for (std::size_t k = i + 1; clear && k < rects.size(); ++k) {
        clear = !overlaps(both, rects[k]);
      }
      if (clear) {
        merged.back() = both;
        continue;
      }
    }
    merged.push_back(r);
  }
  long long total = 0;
  for (const TexelRect& r : merged) total += r.area();
  const double worthwhile = merged.size() == 1 ? kWorthwhileOne : kWorthwhile;
  if (static_cast<double>(total) > worthwhile * static_cast<double>(fw) * fh) return area;
  area.whole = false;
  area.rects = std::move(merged);
  return area;
}

}  // namespace engine

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/media/ImageDecoder.h"
#include "tools/content/ContentValidator.h"

namespace content {
namespace {

// The 1136-point design height fills an 852-pixel-high 3:4 window, the smallest the desktop
// opens: pictures are seen at three quarters of their pixels there.
constexpr double kPlayScale = 0.75;
constexpr int kGrid = Glance::kGrid;
// Neutral lightness bins (dark, mid, light), then twelve hues, each dark and light.
constexpr int kHues = 12;
constexpr int kColourBins = 3 + kHues * 2;
static_assert(std::tuple_size_v<decltype(Glance::colours)> == kColourBins);

// Below this, two pictures read alike: outlines differing on fewer than this share of the grid,
// colours sharing more than 1 - kColourApart of their histogram.
constexpr double kOutlineApart = 0.18;
constexpr double kColourApart = 0.25;
// A picture more than twice the other's size is never taken for it.
constexpr double kSizesApart = 2.0;

// Pictures drawn alike on purpose, by file name (none today): a form that is another's
// twin, say. Every other pair of foods and forms must read apart.
const std::vector<std::pair<std::string, std::string>> kIntendedLookAlikes = {};

struct Lab {
  double l, a, b;
};

double linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Lab toLab(double r, double g, double b) {
  const double lr = linear(r), lg = linear(g), lb = linear(b);
  const double x = (0.4124 * lr + 0.3576 * lg + 0.1805 * lb) / 0.9505;
  const double y = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
  const double z = (0.0193 * lr + 0.1192 * lg + 0.9505 * lb) / 1.089;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The ink every drawing is outlined in: shared by all, so it says nothing about a picture.
const Lab kInk = toLab(0x3b / 255.0, 0x2b / 255.0, 0x4f / 255.0);
constexpr double kNearInk = 20;

// Shrinks a premultiplied RGBA picture (four floats a pixel) by area averaging.
std::vector<float> shrink(const std::vector<float>& src, int sw, int sh, int dw, int dh) {
  auto weights = [](int from, int to) {
    // For each target cell, the source cells it covers and how much of each.
    std::vector<std::vector<std::pair<int, double>>> w(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
      const double lo = t * step, hi = (t + 1) * step;
      for (int s = static_cast<int>(lo); s < from && s < hi; ++s) {
        const double part = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
        if (part > 0) w[static_cast<std::size_t>(t)].emplace_back(s, part / step);
      }
    }
    return w;
  };
  const auto wx = weights(sw, dw), wy = weights(sh, dh);
  std::vector<float> rows(static_cast<std::size_t>(dw) * static_cast<std::size_t>(sh) * 4, 0.0f);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < dw; ++x) {
      for (const auto& [s, w] : wx[static_cast<std::size_t>(x)]) {
        for (std::size_t c = 0; c < 4; ++c) {
          rows[(static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) +
                static_cast<std::size_t>(x)) *
                   4 +
               c] += static_cast<float>(w) *
                     src[(static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) +
                          static_cast<std::size_t>(s)) *
                             4 +
                         c];
        }
      }
    }
  }
  std::vector<float> out(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh) * 4, 0.0f);
  for (int y = 0; y < dh; ++y) {
    for (const auto& [s, w] : wy[static_cast<std::size_t>(y)]) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(dw) * 4; ++i) {
        out[static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) * 4 + i] +=
            static_cast<float>(w) *
            rows[static_cast<std::size_t>(s) * static_cast<std::size_t>(dw) * 4 + i];
      }
    }
  }
  return out;
}

// Adds a pixel's colour to the histogram, shared softly between neighbouring bins so a shade
// on a bin's edge does not split two pictures of one colour.
void addColour(std::array<double, kColourBins>& bins, const Lab& c) {
  const double chroma = std::hypot(c.a, c.b);
  const double hued = std::clamp((chroma - 8) / 12, 0.0, 1.0);
  const double light = std::clamp((c.l - 35) / 30, 0.0, 1.0);
  double hue = std::atan2(c.b, c.a) * 180 / std::numbers::pi;
  if (hue < 0) hue += 360;
  hue /= 360.0 / kHues;
  const int h0 = static_cast<int>(std::floor(hue)) % kHues;
  const int h1 = (h0 + 1) % kHues;
  const double part = hue - std::floor(hue);
  auto at = [&](int h, int lit) { return static_cast<std::size_t>(3 + h * 2 + lit); };
  bins[at(h0, 0)] += (1 - part) * (1 - light) * hued;
  bins[at(h1, 0)] += part * (1 - light) * hued;
  bins[at(h0, 1)] += (1 - part) * light * hued;
  bins[at(h1, 1)] += part * light * hued;
  const double t = std::clamp(c.l / 50, 0.0, 2.0);
  const int n0 = std::min(1, static_cast<int>(t));
  const double f = t - n0;
  bins[static_cast<std::size_t>(n0)] += (1 - f) * (1 - hued);
  bins[static_cast<std::size_t>(n0 + 1)] += f * (1 - hued);
}

}  // namespace

std::optional<Glance> glanceAt(int width, int height, const std::vector<std::uint8_t>& rgba) {
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return std::nullopt;
  }
  std::vector<float> pm(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < pm.size(); i += 4) {
    const float a = rgba[i + 3] / 255.0f;
    for (std::size_t c = 0; c < 3; ++c) pm[i + c] = rgba[i + c] / 255.0f * a;
    pm[i + 3] = a;
  }
  const int w = std::max(1, static_cast<int>(std::lround(width * kPlayScale)));
  const int h = std::max(1, static_cast<int>(std::lround(height * kPlayScale)));
  const std::vector<float> play = shrink(pm, width, height, w, h);
  // What a player sees as the picture: its pixels at least half opaque (soft shadows and the
  // outer glow fall away).
  auto alpha = [&](int x, int y) {
    return play[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                 static_cast<std::size_t>(x)) *
                    4 +
                3];
  };
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (alpha(x, y) < 0.5f) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return std::nullopt;
  const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
  Glance g;
  g.area = static_cast<double>(bw) * bh;
  // The outline squared up about its middle, so a tall and a wide picture stay apart.
  const int side = std::max(bw, bh);
  std::vector<float> square(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4,
                            0.0f);
  const int ox = (side - bw) / 2, oy = (side - bh) / 2;
  std::array<double, kColourBins> bins{};
  double counted = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float a = alpha(x, y);
      if (a < 0.5f) continue;
      square[(static_cast<std::size_t>(y - y0 + oy) * static_cast<std::size_t>(side) +
              static_cast<std::size_t>(x - x0 + ox)) *
                 4 +
             3] = 1.0f;
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(x)) *
                            4;
      const Lab c = toLab(play[i] / a, play[i + 1] / a, play[i + 2] / a);
      if (std::hypot(c.l - kInk.l, c.a - kInk.a, c.b - kInk.b) <= kNearInk) continue;
      addColour(bins, c);
      counted += 1;
    }
  }
  const std::vector<float> grid = shrink(square, side, side, kGrid, kGrid);
  for (std::size_t k = 0; k < g.outline.size(); ++k) g.outline[k] = grid[k * 4 + 3];
  for (std::size_t k = 0; k < bins.size(); ++k) g.colours[k] = counted > 0 ? bins[k] / counted : 0;
  return g;
}

Likeness likeness(const Glance& a, const Glance& b) {
  Likeness l;
  double outline = 0;
  for (std::size_t k = 0; k < a.outline.size(); ++k)
    outline += std::fabs(a.outline[k] - b.outline[k]);
  l.outline = outline / static_cast<double>(a.outline.size());
  double shared = 0;
  for (std::size_t k = 0; k < a.colours.size(); ++k) shared += std::min(a.colours[k], b.colours[k]);
  l.colours = 1 - shared;
  l.sizes = std::max(a.area, b.area) / std::max(1.0, std::min(a.area, b.area));
  return l;
}

bool Likeness::tooAlike() const {
  return outline < kOutlineApart && colours < kColourApart && sizes < kSizesApart;
}

std::vector<LookAlike> lookAlikes(
    const std::vector<std::pair<std::string, Glance>>& pictures,
    const std::vector<std::pair<std::string, std::string>>& intended) {
  auto isIntended = [&](const std::string& a, const std::string& b) {
    return std::any_of(intended.begin(), intended.end(), [&](const auto& p) {
      return (p.first == a && p.second == b) || (p.first == b && p.second == a);
    });
  };
  std::vector<LookAlike> found;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    for (std::size_t j = i + 1; j < pictures.size(); ++j) {
      const auto& [a, ga] = pictures[i];
      const auto& [b, gb] = pictures[j];
      const Likeness l = likeness(ga, gb);
      if (l.tooAlike() && !isIntended(a, b)) found.push_back({a, b, l});
    }
  }
  return found;
}

void ContentValidator::checkLooks() {
  std::vector<std::pair<std::string, Glance>> glances;
  for (const auto& name : glancePictures_) {
    if (!std::filesystem::is_regular_file(images_ / name)) continue;  // reported where named
    const engine::TexturePtr picture = engine::loadImageFile(images_ / name, name);
    if (!picture || !picture->hasPixels()) {
      report_.add(name, "", "cannot be decoded");
      continue;
    }
    auto g = glanceAt(picture->width(), picture->height(), picture->pixels());
    if (!g) {
      report_.add(name, "", "draws nothing a player can see");
      continue;
    }
    glances.emplace_back(name, *g);
  }
  for (const auto& [a, b, l] : lookAlikes(glances, kIntendedLookAlikes)) {
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  " at the size drawn in play: outlines %.2f apart, colours %.2f apart (a player "
                  "tells pictures apart from %.2f or %.2f)",
                  l.outline, l.colours, kOutlineApart, kColourApart);
    report_.add(a, "", "looks like " + b + figures + "; give one its own shape or colour");
  }
}

}  // namespace content

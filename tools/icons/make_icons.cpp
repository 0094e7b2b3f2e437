// Draws the desktop icons from the game's own art: the first form of the creature on a
// night-blue tile with the cream rim of the game's cards, at each hicolor size.
// Usage: make_icons CREATURE.png OUTPUT_FOLDER NAME SIZE...
// writes OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png for every size.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/media/ImageDecoder.h"

namespace {

// Because colour is already scaled by alpha, samples can be summed and laid over one another
// without dividing; drawIcon divides the alpha out once, when it makes bytes. The default value is
// a fully clear point.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
};

// Both colours are used with alpha 1, so they need no scaling to serve as premultiplied values.
constexpr std::array<float, 3> kNight{38 / 255.f, 48 / 255.f, 112 / 255.f};
constexpr std::array<float, 3> kRim{255 / 255.f, 243 / 255.f, 212 / 255.f};
// Lengths are fractions of the icon's side, so one design serves every size: at 100 pixels the
// margin is 4 and the rim 4.5.
constexpr float kMargin = 0.04f;     // around the tile, of the icon's side
constexpr float kCorner = 0.20f;     // the tile's corner radius
constexpr float kRimWidth = 0.045f;  // the cream rim
constexpr float kCreature = 0.64f;   // the creature's side on the tile
constexpr int kSubsamples = 4;

// Borrows its pixels, four bytes each with alpha not multiplied in, so the vector behind `rgba`
// must outlive it. Call frameVisiblePart() before sample(), which maps its coordinates through the
// square found there.
struct Picture {
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t>* rgba = nullptr;
  // The square around what the picture shows (its visible pixels), in pixels.
  float left = 0, top = 0, side = 1;

  void frameVisiblePart() {
    // The bounds start inside out, so the first visible pixel sets all four, and x1 still at -1
    // means none was found.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              4;
        // Nearly clear pixels do not count, so a faint halo cannot widen the square and shrink the
        // creature.
        if ((*rgba)[i + 3] < 16) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    if (x1 < 0) {
      side = static_cast<float>(std::max(width, height));
      return;
    }
    // Both bounds are inclusive, hence the + 1. With x 10 to 49 and y 20 to 39 the side is 40,
    // left is 10 and top is 10: the shorter direction is centred, and the square may reach past
    // the picture's edge.
    side = static_cast<float>(std::max(x1 - x0, y1 - y0) + 1);
    left = static_cast<float>(x0 + x1 + 1) / 2 - side / 2;
    top = static_cast<float>(y0 + y1 + 1) / 2 - side / 2;
  }

  // Bilinear, premultiplied; (u, v) in 0..1 across the visible part, outside is clear.
  Rgba sample(float u, float v) const {
    if (u < 0 || v < 0 || u >= 1 || v >= 1) return {};
    // Pixel centres lie at half units; taking off 0.5 puts them on whole numbers, so floor gives
    // the first neighbour and the remainder its weight.
    const float x = left + u * side - 0.5f;
    const float y = top + v * side - 0.5f;
    // The square can stick out of the picture, and those parts must be clear instead of repeating
    // the border pixels.
    if (x < -0.5f || y < -0.5f || x > static_cast<float>(width) - 0.5f ||
        y > static_cast<float>(height) - 0.5f) {
      return {};
    }
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    Rgba out;
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        // Half a pixel from the border one neighbour falls outside; the clamp uses the border
        // pixel in its place and keeps the index in range.
        const int px = std::clamp(x0 + dx, 0, width - 1);
        const int py = std::clamp(y0 + dy, 0, height - 1);
        const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
        const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(px)) *
                              4;
        // Weighting by alpha before summing keeps the hidden colour of clear pixels from bleeding
        // into the creature's outline.
        const float a = (*rgba)[i + 3] / 255.f;
        out.r += w * a * ((*rgba)[i] / 255.f);
        out.g += w * a * ((*rgba)[i + 1] / 255.f);
        out.b += w * a * ((*rgba)[i + 2] / 255.f);
        out.a += w * a;
      }
    }
    return out;
  }
};

// How far inside a rounded square of half-side `half` and corner radius `radius` the point
// (x, y), measured from its centre, lies (negative: outside).
float insideRoundedSquare(float x, float y, float half, float radius) {
  // With half 0.46 and radius 0.2, the point (0.4, 0) gives qx 0.14 and qy -0.26, so its depth is
  // 0.06. The square's sharp corner (0.46, 0.46) gives 0.2 - 0.283, about -0.083, and is cut off.
  const float qx = std::abs(x) - (half - radius);
  const float qy = std::abs(y) - (half - radius);
  const float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  return radius - outside - std::min(std::max(qx, qy), 0.f);
}

Rgba over(Rgba top, Rgba below) {
  const float k = 1 - top.a;
  return {top.r + below.r * k, top.g + below.g * k, top.b + below.b * k, top.a + below.a * k};
}

// Averages a grid of 4 by 4 points in each pixel, which smooths the tile's edge, the rim and the
// shrunken creature alike. Points outside the tile stay clear but still count in the average.
std::vector<std::uint8_t> drawIcon(const Picture& creature, int side) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) *
                                4);
  const float half = 0.5f - kMargin;
  for (int py = 0; py < side; ++py) {
    for (int px = 0; px < side; ++px) {
      Rgba sum;
      for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
          const float u = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSubsamples) /
                          static_cast<float>(side);
          const float v = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSubsamples) /
                          static_cast<float>(side);
          const float depth = insideRoundedSquare(u - 0.5f, v - 0.5f, half, kCorner);
          Rgba c;
          if (depth >= 0) {
            const auto& tile = depth < kRimWidth ? kRim : kNight;
            c = {tile[0], tile[1], tile[2], 1};
            // Stretches the middle 0.64 of the icon over the creature's 0 to 1: u = 0.18 becomes 0
            // and u = 0.82 becomes 1. Beyond that sample() returns clear and the tile shows.
            const float cu = (u - 0.5f) / kCreature + 0.5f;
            const float cv = (v - 0.5f) / kCreature + 0.5f;
            // Drawing the creature only past the rim's depth keeps the rim whole.
            if (depth >= kRimWidth) c = over(creature.sample(cu, cv), c);
          }
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
          sum.a += c.a;
        }
      }
      const float n = kSubsamples * kSubsamples;
      const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(side) +
                             static_cast<std::size_t>(px)) *
                            4;
      // PNG wants colour without alpha in it. If 8 of 16 points hit the tile, alpha is 0.5 and the
      // halved colour sum is divided by 0.5, giving the tile's full colour at alpha byte 128. A
      // clear pixel skips the division by zero.
      const float a = sum.a / n;
      auto byte = [](float f) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.f, 1.f) * 255));
      };
      out[i] = byte(a > 0 ? sum.r / n / a : 0);
      out[i + 1] = byte(a > 0 ? sum.g / n / a : 0);
      out[i + 2] = byte(a > 0 ? sum.b / n / a : 0);
      out[i + 3] = byte(a);
    }
  }
  return out;
}

bool writePng(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgba, int side) {
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so this one branch cleans up after a
  // failed creation and after any later write error.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < side; ++y) {
    png_write_row(png,
                  rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(side) * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_icons CREATURE.png OUTPUT_FOLDER NAME SIZE...\n");
    return 2;
  }
  const engine::TexturePtr texture = engine::loadImageFile(argv[1], "icon");
  if (!texture || !texture->hasPixels()) {
    std::fprintf(stderr, "make_icons: cannot read %s\n", argv[1]);
    return 1;
  }
  // The picture points into the texture's pixels, so `texture` has to stay alive until the last
  // icon is drawn.
  Picture creature{texture->width(), texture->height(), &texture->pixels()};
  creature.frameVisiblePart();
  for (int i = 4; i < argc; ++i) {
    const int side = std::atoi(argv[i]);
    // atoi yields 0 for text that is no number, so this range refuses that too. Icons for sizes
    // earlier in the list have been written by then.
    if (side < 8 || side > 1024) {
      std::fprintf(stderr, "make_icons: no icon of size %s\n", argv[i]);
      return 2;
    }
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const auto folder = std::filesystem::path(argv[2]) / size / "apps";
    std::filesystem::create_directories(folder);
    if (!writePng(folder / (std::string(argv[3]) + ".png"), drawIcon(creature, side), side)) {
      std::fprintf(stderr, "make_icons: cannot write the %s icon\n", size.c_str());
      return 1;
    }
  }
  return 0;
}

/*
 * Value types for positions, sizes, rectangles, colours and the affine maps between coordinate
 * spaces. A Rect stores an origin and a size and computes its far edges and centre on demand, so
 * changing the origin moves the whole rectangle. AffineTransform maps points, and maps rectangles
 * by way of their corners; composing and inverting let a chain of maps be folded into one and
 * undone.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

struct Vec2 {
  float x = 0;
  float y = 0;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  // Compares floats exactly, with no tolerance, so results reached by different arithmetic may
  // differ.
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Size {
  float width = 0;
  float height = 0;

  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  constexpr Size operator*(float s) const { return {width * s, height * s}; }
  constexpr bool operator==(const Size&) const = default;
};

struct Rect {
  Vec2 origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}

  constexpr float minX() const { return origin.x; }
  constexpr float minY() const { return origin.y; }
  constexpr float maxX() const { return origin.x + size.width; }
  constexpr float maxY() const { return origin.y + size.height; }
  constexpr float midX() const { return origin.x + size.width * 0.5f; }
  constexpr float midY() const { return origin.y + size.height * 0.5f; }

  // Edges count as inside, so a tap on a button's border still lands.
  constexpr bool containsPoint(Vec2 p) const {
    // A zero-sized rectangle still contains its origin, while a negative width or height contains
    // nothing. Two rectangles that share an edge both contain the points on it.
    return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
  }
  constexpr bool operator==(const Rect&) const = default;
};

struct Color3B {
  unsigned char r = 255;
  unsigned char g = 255;
  unsigned char b = 255;

  constexpr bool operator==(const Color3B&) const = default;

  static constexpr Color3B white() { return {255, 255, 255}; }
  static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
  unsigned char r = 255;
  unsigned char g = 255;
  unsigned char b = 255;
  unsigned char a = 255;

  constexpr bool operator==(const Color4B&) const = default;
};

// 2D affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static constexpr AffineTransform identity() { return {}; }

  constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

  // The map that applies `inner` first, then this one.
  constexpr AffineTransform operator*(const AffineTransform& inner) const {
    // Doubling after a shift of 3 in x gives tx = 2*3 = 6. The point (1, 0) then maps to 2*1 + 6 =
    // 8, the same as shifting to 4 and doubling.
    return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
            a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }

  AffineTransform inverted() const {
    const float det = a * d - b * c;
    // A map that flattens the plane, such as a zero scale, has no inverse; identity avoids
    // dividing by zero.
    if (det == 0) return identity();
    const float inv = 1.0f / det;
    // Undoing a scale of 2 with tx = 6: det is 4, so a = 2/4 = 0.5 and tx = -12/4 = -3, which
    // takes 8 back to 1.
    return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
  }

  // Axis-aligned bounds of a rectangle after mapping.
  Rect apply(const Rect& r) const {
    // Rotation or mirroring can make any corner the extreme one, so all four are mapped. A quarter
    // turn (a=0, b=1, c=-1, d=0) takes the rectangle 0,0,2,1 to -1,0,1,2.
    const Vec2 p[4] = {apply(Vec2{r.minX(), r.minY()}), apply(Vec2{r.maxX(), r.minY()}),
                       apply(Vec2{r.minX(), r.maxY()}), apply(Vec2{r.maxX(), r.maxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec2& q : p) {
      x0 = std::min(x0, q.x);
      x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y);
      y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace engine

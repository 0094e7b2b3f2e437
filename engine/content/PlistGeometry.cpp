/*
 * Turns brace-and-comma geometry texts into points, sizes and rectangles. Each parse function lays
 * a cursor over its text and chains the reading steps with short-circuiting tests, so the first
 * mismatch ends the parse with nullopt. The steps share one unread remainder that only shrinks;
 * there is no backing up. A text counts only when nothing but blanks follows the last brace.
 */
#include "engine/content/PlistGeometry.h"

#include <charconv>
#include <cmath>

namespace engine {
namespace {

// Reads the geometry grammar from the front of a text, consuming what it accepts.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool expect(char c) {
    skipBlanks();
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool number(float& out) {
    skipBlanks();
    // from_chars takes no leading '+'.
    if (!rest_.empty() && rest_.front() == '+') {
      rest_.remove_prefix(1);
      // With the '+' dropped, from_chars would still take a '-', so "+-5" has to be refused here.
      if (!rest_.empty() && rest_.front() == '-') return false;
    }
    auto [ptr, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), out);
    // from_chars also reads "inf" and "nan"; the finite test turns them down.
    if (ec != std::errc() || !std::isfinite(out)) return false;
    rest_.remove_prefix(static_cast<std::size_t>(ptr - rest_.data()));
    return true;
  }

  bool pair(float& a, float& b) {
    return expect('{') && number(a) && expect(',') && number(b) && expect('}');
  }

  bool atEnd() {
    skipBlanks();
    return rest_.empty();
  }

 private:
  void skipBlanks() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t' ||
                              rest_.front() == '\n' || rest_.front() == '\r')) {
      rest_.remove_prefix(1);
    }
  }

  std::string_view rest_;
};

}  // namespace

std::optional<Vec2> parsePointText(std::string_view text) {
  Reader r(text);
  Vec2 p;
  if (!r.pair(p.x, p.y) || !r.atEnd()) return std::nullopt;
  return p;
}

std::optional<Size> parseSizeText(std::string_view text) {
  Reader r(text);
  Size s;
  if (!r.pair(s.width, s.height) || !r.atEnd()) return std::nullopt;
  return s;
}

std::optional<Rect> parseRectText(std::string_view text) {
  Reader r(text);
  Rect rect;
  // In "{{1,2},{3,4}}" the outer braces and the middle comma are taken here, each inner pair by
  // `pair`.
  if (!r.expect('{') || !r.pair(rect.origin.x, rect.origin.y) || !r.expect(',') ||
      !r.pair(rect.size.width, rect.size.height) || !r.expect('}') || !r.atEnd()) {
    return std::nullopt;
  }
  return rect;
}

}  // namespace engine

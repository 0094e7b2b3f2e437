#pragma once

// The kinds of value the game's readers take from each list under "Lists/". A list is loaded
// through `conform`, which leaves out every value of another kind (a number where a name
// belongs, a text where a dictionary belongs, a text too long to be one of ours), so readers
// find such a value missing, and the log says once which keys of the file were wrong.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/Plist.h"

namespace ListShapes {

// Longer than any text the game shows (a narration is a few hundred characters).
constexpr std::size_t kMaxTextBytes = 64 * 1024;

enum class Kind {
  Text,    // a <string>
  Number,  // an <integer> or <real>, or a <string> holding a decimal number
  List,    // an <array>, each element of `element`'s shape
  Record,  // a <dict>; `fields` name the shapes of known keys ("*": any other key)
};

struct Shape {
  Kind kind = Kind::Text;
  std::vector<std::pair<std::string_view, const Shape*>> fields;
  const Shape* element = nullptr;
};

// The shape of a list by its file name ("Lists/Storys.plist"); null for a list of no known shape.
const Shape* shapeOf(std::string_view listName);

// Where a value of the wrong kind was, as a key path ("5/Exp"), and what belongs there.
struct WrongValue {
  std::string path;
  std::string wanted;
};

// `value` with every value that does not fit `shape` left out; `wrong` hears of each.
engine::PlistValue conform(engine::PlistValue value, const Shape& shape,
                           std::vector<WrongValue>& wrong);

// Whether a scalar reads as a number: an <integer> or <real>, or decimal text.
bool isNumber(const engine::PlistValue& value);

}  // namespace ListShapes

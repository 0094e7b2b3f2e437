#pragma once

#include <string>
#include <vector>

namespace content {

// One fault of the content pack: the file it was found in (relative to the Images folder), the
// key path inside that file ("3/Items/2/Tap"; empty for the file as a whole) and what is wrong.
struct Problem {
  std::string file;
  std::string key;
  std::string message;
};

// "Lists/Storys.plist: 3/Items/2/Tap: must be ..." as printed by the validator.
inline std::string describe(const Problem& p) {
  std::string out = p.file;
  if (!p.key.empty()) out += ": " + p.key;
  return out + ": " + p.message;
}

class Report {
 public:
  void add(std::string file, std::string key, std::string message) {
    problems_.push_back({std::move(file), std::move(key), std::move(message)});
  }
  const std::vector<Problem>& problems() const { return problems_; }
  bool empty() const { return problems_.empty(); }

 private:
  std::vector<Problem> problems_;
};

}  // namespace content

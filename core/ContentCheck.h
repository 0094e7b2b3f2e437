#pragma once

// Whether the content can carry a game, checked once at start before anything reads or writes
// the saved state: a stage table that cannot be read would read every EXP goal as 0 and move
// the saved stage on by itself. It looks at what the scenes take for granted (every list,
// every stage record with each of its keys, the pictures the records name) and reads no
// picture or sound, so it costs well under a millisecond of file lookups. A picture the host
// still brings in (LateFiles) is looked at when it arrives instead.

#include <string>
#include <vector>

namespace ContentCheck {

struct Problem {
  std::string file;  // under "Images", e.g. "Lists/Storys.plist"
  std::string what;  // for the log, e.g. "stage 5: \"Exp\" is missing"
};

std::vector<Problem> run();

// For the log: one problem per line.
std::string describe(const std::vector<Problem>& problems);

// What the player is told: the game cannot start, and which files are missing or damaged.
std::string playerMessage(const std::vector<Problem>& problems);

}  // namespace ContentCheck

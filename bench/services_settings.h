#pragma once

#include <string>
#include <vector>

namespace bench {

// A settings flush and its floor, registered for one folder.
struct FlushPair {
  std::string folder;
  std::string fileSystem;
  std::string ours;
  std::string floor;
};

// Registers the pair for each folder kind the machine has.
std::vector<FlushPair> registerSettingsBenchmarks();

// Ours and the floor one operation each in turn, so both meet the same load: prints the means
// (checkpoints included) and medians.
void printInterleavedFlushes(const std::vector<FlushPair>& pairs, int operations);

}  // namespace bench

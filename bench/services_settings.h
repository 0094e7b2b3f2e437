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

// Ours and the floor in alternating runs of operations, so both meet the same load: prints the
// median run of each (checkpoints included) and the means.
void printInterleavedFlushes(const std::vector<FlushPair>& pairs, int operations);

}  // namespace bench

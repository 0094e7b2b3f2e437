#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace balance {

// How a simulated player plays.
struct PlayerModel {
  enum class Kind {
    Diligent,  // plays on without a break, eats whatever comes, uses every EXP-up
    Sessions,  // the same, in a few short sessions a day with the game closed between
    Favour,    // diligent, goes for the branch food of `branch` first and leaves the others
    Charged,   // diligent, but keeps the EXP-up charges through stage 1: all three ready in stage 2
    Reborn,    // diligent in a life after a rebirth, every gain doubled
  };
  std::string name;
  Kind kind = Kind::Diligent;
  int branch = 0;

  // "diligent", "sessions", "charged", "reborn", "favour1" … "favour3"; false for any other.
  static bool parse(const std::string& name, PlayerModel& out);
};

struct SimSettings {
  std::filesystem::path dataRoot;
  double frameStep = 1.0 / 60.0;
  // A life that has not ended after this much play is given up (and reported as such).
  int maxPlayMinutes = 8 * 60;
};

inline constexpr int kStages = 12;

// One first life, from a fresh installation to its ending.
struct LifeResult {
  bool started = true;  // false when the game would not start (or start again)
  bool ended = false;
  std::string ending;                              // "9", "10", "12-1", "12-2"
  std::vector<int> path;                           // the stages in the order reached
  std::array<double, kStages + 1> stageMinutes{};  // play minutes in each stage (0: not reached)
  double firstEvolutionMinutes = 0;                // from the start of play to the first evolution
  double lifeMinutes = 0;                          // play minutes to the ending
  double calendarDays = 0;                         // wall-clock days from installing to the ending
  int expUps = 0;
  int bites = 0;
  int sessions = 1;
  // The branch foods eaten (branches 1 … 3) when the two branch stages ended.
  std::array<int, 3> stage2Eaten{};
  std::array<int, 3> stage6Eaten{};
};

LifeResult playLife(const PlayerModel& model, std::uint64_t seed, const SimSettings& settings);

}  // namespace balance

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
    // Diligent, but comes to each branch stage with all three EXP-up charges ready: keeps them
    // through stage 1, and takes a break of a few hours on reaching stage 6.
    Charged,
    // Diligent with every gain doubled, as after a rebirth, on a save where no branch of a
    // branch stage has been seen yet (so all three branch foods are offered twice).
    Reborn,
    // Diligent in a life after rebirths that have seen every stage: every gain doubled, and each
    // branch food offered once (the game withholds one leading to a stage seen before while some
    // branch of the stage is unseen, and offers every branch once more when all have been seen).
    Veteran,
  };
  std::string name;
  Kind kind = Kind::Diligent;
  int branch = 0;

  // "diligent", "sessions", "charged", "reborn", "veteran", "favour1" … "favour3"; false for
  // any other.
  static bool parse(const std::string& name, PlayerModel& out);
};

struct SimSettings {
  std::filesystem::path dataRoot;
  double frameStep = 1.0 / 60.0;
  // A life that has not ended after this much play is given up (and reported as such).
  int maxPlayMinutes = 8 * 60;
  // When above 0, a life stops once it has gone past this stage (the branches of the stages up
  // to it are all decided by then), and counts as ended there.
  int stopPastStage = 0;
  // When above 1, a life starts at the beginning of this stage from a prepared save, as a first
  // life arrives there: the stages before it reached and their stories read, and (unless the
  // player keeps them for it) the EXP-up charges used half an hour before.
  int startStage = 1;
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

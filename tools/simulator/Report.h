#pragma once

#include <string>
#include <vector>

#include "tools/simulator/Player.h"

namespace balance {

struct ModelRun {
  PlayerModel model;
  std::vector<LifeResult> lives;
};

// The table printed after a run: minutes per stage, the first evolution, EXP-up use, and the
// share of lives that reach each branch and each ending.
std::string tableOf(const std::vector<ModelRun>& runs);
// The same figures drawn: the branch and ending shares as stacked bars, the minutes per stage
// as columns, one panel per player model.
std::string svgOf(const std::vector<ModelRun>& runs);

// What a fair branch is: every branch of a branch stage reached by centre ± half per cent of the
// lives of a player who eats what comes, and at least `favoured` per cent of a player who goes
// for one branch's food reaching that branch. A share taken over fewer than `fewest` lives says
// too little to pass.
struct Band {
  double centre = 100.0 / 3.0;
  double half = 7;
  double favoured = 95;
  int fewest = 50;
};

// The share of every branch stage's lives reaching each branch, per player model, beside the
// band; `inside` tells whether every share lies within it. `branchStages` are the stages the
// stage table branches by food (a stage the report has no split for is outside the band).
std::string bandTableOf(const std::vector<ModelRun>& runs, const std::vector<int>& branchStages,
                        const Band& band, bool& inside);

}  // namespace balance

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

}  // namespace balance

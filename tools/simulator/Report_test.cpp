/*
 * Checks the band judgement on made-up lives whose paths are built from plain counts, so each
 * expected share can be worked out by hand. Every case goes through bandTableOf with the default
 * band, and the printed table is attached to most failures to show which row decided.
 */
#include "tools/simulator/Report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace balance {
namespace {

// Lives that left stage 2 for stages 3, 4 and 5 (and stage 6 for 7, 8 and 9) as counted.
ModelRun livesOf(const std::string& model, std::vector<int> to3to4to5,
                 std::vector<int> to7to8to9 = {}) {
  // The lives are left with `ended` false and no minutes, which is enough here because the band
  // looks at paths alone.
  ModelRun run;
  run.model.name = model;
  if (model.starts_with("favour")) {
    run.model.kind = PlayerModel::Kind::Favour;
    // The last character gives the branch, so "favour2" becomes 2. Other names keep the default
    // kind, since the band treats only favouring players differently.
    run.model.branch = model.back() - '0';
  }
  for (std::size_t k = 0; k < to3to4to5.size(); ++k) {
    for (int n = 0; n < to3to4to5[k]; ++n) {
      LifeResult life;
      life.path = {1, 2, 3 + static_cast<int>(k)};
      run.lives.push_back(life);
    }
  }
  for (std::size_t k = 0; k < to7to8to9.size(); ++k) {
    for (int n = 0; n < to7to8to9[k]; ++n) {
      LifeResult life;
      // These are separate lives that begin at stage 6, so they do not add to the counts for stage
      // 2.
      life.path = {6, 7 + static_cast<int>(k)};
      run.lives.push_back(life);
    }
  }
  return run;
}

bool judged(const std::vector<ModelRun>& runs, const std::vector<int>& stages, std::string* table) {
  // Starts false, so a true result must have been set by bandTableOf.
  bool inside = false;
  *table = bandTableOf(runs, stages, Band{}, inside);
  return inside;
}

TEST(BalanceBand, EveryShareOfEveryModelMustLieInsideTheBand) {
  struct Case {
    const char* what;
    std::vector<ModelRun> runs;
    bool inside;
  };
  // The default band runs from 26.3 to 40.3 %. Of 200 lives, 82 are 41 % and 52 are 26 %, each
  // just outside; 36 lives are fewer than the 50 required; 58 of 60 is 96.7 % and 47 of 50 is 94
  // %, either side of the favoured limit of 95.
  const Case cases[] = {
      {"fair", {livesOf("diligent", {70, 65, 65}), livesOf("reborn", {74, 63, 63})}, true},
      {"one model leans to stage 3 (41 %)",
       {livesOf("diligent", {70, 65, 65}), livesOf("reborn", {82, 60, 58})},
       false},
      {"a branch too rarely taken (26 %)", {livesOf("sessions", {74, 74, 52})}, false},
      {"too few lives to tell", {livesOf("charged", {12, 12, 12})}, false},
      {"a favouring player reaches its branch", {livesOf("favour2", {1, 58, 1})}, true},
      {"a favouring player strays (94 %)", {livesOf("favour2", {2, 47, 1})}, false},
  };
  for (const Case& c : cases) {
    std::string table;
    EXPECT_EQ(judged(c.runs, {2}, &table), c.inside) << c.what << "\n" << table;
  }
}

TEST(BalanceBand, EachBranchStageIsJudgedOnItsOwnLives) {
  std::string table;
  // Fair at stage 2, leaning at stage 6.
  const std::vector<ModelRun> runs = {livesOf("diligent", {70, 65, 65}, {90, 55, 55})};
  // The same lives pass when stage 2 is asked alone. Adding stage 6, where 90 of 200 is 45 %, must
  // turn the whole result.
  EXPECT_TRUE(judged(runs, {2}, &table)) << table;
  EXPECT_FALSE(judged(runs, {2, 6}, &table)) << table;
  EXPECT_NE(table.find("stage 6 ->"), std::string::npos) << table;
  // A favouring player whose earlier branch leads away from stage 6 is not counted there.
  EXPECT_TRUE(judged({livesOf("favour2", {0, 60, 0})}, {6}, &table)) << table;
}

TEST(BalanceBand, AStageThatBranchesWithoutASplitOfTheReportFails) {
  std::string table;
  // Stage 2 passes here, so the failure can only come from stage 7, which has no entry in the
  // report's splits.
  EXPECT_FALSE(judged({livesOf("diligent", {70, 65, 65})}, {2, 7}, &table));
  EXPECT_NE(table.find("stage 7 branches by food"), std::string::npos) << table;
}

}  // namespace
}  // namespace balance

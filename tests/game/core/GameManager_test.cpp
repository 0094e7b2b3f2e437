/*
 * Tests GameManager's food slots, branch counters, clock hour, play-field points, picture names
 * and saved-name text. SetItems takes food ids and a parallel list in which 1 to 3 mark a branch
 * food and 0 an ordinary one. BornFood then picks a food from that list, first releasing the id it
 * is given, with 0 for none. Scripted dice and the harness's settings and clock make the expected
 * results exact. The instance is shared, so the fixture purges it after each test to keep one food
 * list out of the next.
 */
#include "core/GameManager.h"

#include <gtest/gtest.h>

#include <map>

#include "core/SaveKeys.h"
#include "tests/support/GameHarness.h"

using testing_support::GameHarness;

namespace {
struct GameManagerTest : ::testing::Test {
  GameHarness h;
  // Members are initialised in order, so the instance is fetched once the harness exists; TearDown
  // purges it while the harness is still alive.
  GameManager& gm = GameManager::sharedInstance();
  void TearDown() override { GameManager::purgeSharedInstance(); }
};
}  // namespace

TEST_F(GameManagerTest, OrdinaryCapSharesTheSlotsBranchFoodLeaves) {
  struct Case {
    std::vector<int> params;
    int cap;
  };
  // The cap is fifteen slots less one per branch food, shared among the ordinary foods and rounded
  // up. Four ordinary foods give 15 / 4, so 4; one branch food and six ordinary give 14 / 6, so 3.
  const Case cases[] = {
      {{1, 2, 0, 0, 0}, 5},  // ceiling of 13 / 3
      {{1, 2, 3, 0, 0}, 6},  // one branch food per branch and two ordinary: at most six each
      {{0}, 15},
      {{0, 0, 0, 0}, 4},
      {{3, 0, 0, 0, 0, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < c.params.size(); ++i) ids.push_back(int(i) + 1);
    gm.SetItems(ids, c.params);
    EXPECT_EQ(gm.ordinaryCap(), c.cap) << c.params.size();
    EXPECT_EQ(gm.itemOnScreen(), std::vector<int>(c.params.size(), 0));
  }
}

TEST_F(GameManagerTest, BornFoodKeepsBranchFoodToOneSlotAndStopsAtTheCaps) {
  gm.SetItems({10, 11, 12, 20, 21}, {1, 2, 3, 0, 0});  // caps 1, 1, 1, 6, 6: 15 in all
  std::map<int, int> shown;
  // Fifteen births use up 1 + 1 + 1 + 6 + 6 exactly, so the final counts are the same whatever the
  // draws.
  for (int i = 0; i < 15; ++i) {
    const int id = gm.BornFood(0);
    ASSERT_NE(id, 0) << "fifteen slots always fill";
    ++shown[id];
  }
  EXPECT_EQ(shown[10], 1);
  EXPECT_EQ(shown[11], 1);
  EXPECT_EQ(shown[12], 1);
  EXPECT_EQ(shown[20], 6);
  EXPECT_EQ(shown[21], 6);
  EXPECT_EQ(gm.BornFood(0), 0) << "every food at its cap";
  // Releasing a branch food makes it the only candidate.
  EXPECT_EQ(gm.BornFood(11), 11);
}

TEST_F(GameManagerTest, BornFoodDrawsAmongCandidatesInIndexOrder) {
  gm.SetItems({5, 6, 7}, {0, 0, 0});
  // Each die is an index into the foods still under their cap, here all three: 2 picks 7, 0 picks
  // 5 and 4 wraps to index 1, which is 6.
  h.dice().push({2, 0, 4});
  EXPECT_EQ(gm.BornFood(0), 7);
  EXPECT_EQ(gm.BornFood(0), 5);
  EXPECT_EQ(gm.BornFood(0), 6);  // 4 mod 3
  // A food listed twice is released from every entry with its id.
  gm.SetItems({5, 5}, {0, 0});
  h.dice().push({0, 0});
  gm.BornFood(0);
  gm.BornFood(0);
  EXPECT_EQ(gm.itemOnScreen(), (std::vector<int>{2, 0}));
  // Releasing 5 lowers the first entry from 2 to 1 and leaves the second at 0, not below. The die
  // then picks the second entry, which gives 1 and 1.
  h.dice().push(1);
  EXPECT_EQ(gm.BornFood(5), 5);
  EXPECT_EQ(gm.itemOnScreen(), (std::vector<int>{1, 1}));
}

TEST_F(GameManagerTest, BranchCountersAndTheirTies) {
  gm.SetItems({10, 11, 12, 20}, {1, 2, 3, 0});
  // Writes the three saved counters directly and returns the branch with the highest. On a tie the
  // lower number wins: 0, 3, 3 gives 2.
  auto counts = [&](int a, int b, int c) {
    h.settings().setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 1), a);
    h.settings().setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2), b);
    h.settings().setInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 3), c);
    return gm.GetMaxPrey();
  };
  EXPECT_EQ(counts(2, 2, 1), 1);
  EXPECT_EQ(counts(0, 3, 3), 2);
  EXPECT_EQ(counts(0, 0, 0), 1);
  EXPECT_EQ(counts(1, 0, 4), 3);

  counts(0, 0, 0);
  gm.PreyFood(11);
  gm.PreyFood(11);
  gm.PreyFood(20);  // ordinary: not counted
  gm.PreyFood(99);  // not in the list
  // Food 11 was listed with 2, so both its meals land in counter 2.
  EXPECT_EQ(h.settings().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2)), 2);
  EXPECT_EQ(h.settings().pendingWriteCount(), 0u) << "PreyFood flushes";
  h.reopenSettings();
  EXPECT_EQ(h.settings().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2)), 2);
  gm.ResetPreyCount();
  EXPECT_EQ(h.settings().getInt(SaveKeys::numbered(SaveKeys::kBranchEatenPrefix, 2)), 0);
  EXPECT_GT(h.settings().pendingWriteCount(), 0u)
      << "ResetPreyCount leaves the flush to its caller";
}

TEST_F(GameManagerTest, HourRunsOnJapanTime) {
  // 2026-12-23 23:59:59 in Japan is 14:59:59 UTC.
  const std::int64_t jst2359 = 1'798'037'999;
  h.setWallClock(jst2359);
  EXPECT_EQ(GameManager::hour(), 23);
  h.advanceWallClock(1);
  EXPECT_EQ(GameManager::hour(), 0);
  h.setWallClock(1356966000 + 5 * 3600);
  EXPECT_EQ(GameManager::hour(), 5);
}

TEST_F(GameManagerTest, PlayFieldMetricsAndRandomPoints) {
  EXPECT_FLOAT_EQ(GameManager::width(), 852);
  EXPECT_FLOAT_EQ(GameManager::height(), 1136);
  EXPECT_EQ(GameManager::center(), engine::Vec2(426, 568));
  EXPECT_FLOAT_EQ(GameManager::marginLeft(), 196);
  EXPECT_FLOAT_EQ(GameManager::marginRight(), 656);
  // Each point takes one die for x, then one for y: 196 plus the die mod 460, and 350 plus the die
  // mod 416. So 459 and 415 reach the far corner at 655, 765, and 460 and 416 wrap to the start.
  // The right margin itself, 656, is not reached.
  h.dice().push({0, 0, 459, 415, 460, 416});
  EXPECT_EQ(GameManager::randomPoint(), engine::Vec2(196, 350));
  EXPECT_EQ(GameManager::randomPoint(), engine::Vec2(655, 765));
  EXPECT_EQ(GameManager::randomPoint(), engine::Vec2(196, 350)) << "the dice wrap";
}

TEST_F(GameManagerTest, PictureNames) {
  // The first number is padded to two digits, and the second counts from zero in the call but from
  // one in the file name.
  EXPECT_EQ(GameManager::characterName(7, 0), "character/character_07_1.png");
  EXPECT_EQ(GameManager::characterName(12, 3), "character/character_12_4.png");
  EXPECT_EQ(GameManager::preyImageName(5, 3, 1), "character/tap_05_03_1.png");
  h.dice().push(3);
  EXPECT_EQ(GameManager::preyImageName(5, 3, 4), "character/tap_05_03_4.png");
  EXPECT_EQ(GameManager::preyImageName(1, 0, 3), "character/character_bonus.png");
  EXPECT_EQ(GameManager::preyImageName(1, -1, 1), "character/character_bonus.png");
}

TEST_F(GameManagerTest, NamePlaceholderAndDiaryPages) {
  EXPECT_EQ(GameManager::RepraceCharacterName("[name]は[name]"), "[name]は[name]");
  h.settings().setString(SaveKeys::kCharacterName, "ルミ");
  EXPECT_EQ(GameManager::RepraceCharacterName("[name]は[name]"), "ルミはルミ");
  h.settings().setString(SaveKeys::kCharacterName, "[name]X");
  EXPECT_EQ(GameManager::RepraceCharacterName("a[name]b"), "a[name]Xb") << "no re-expansion";

  EXPECT_EQ(GameManager::pageToStory(0), 0);
  for (int n : {1, 3, 7})
    h.settings().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n), true);
  // Pages run over the reached stages in ascending order, so with 1, 3 and 7 page 1 is stage 3. A
  // page past the last gives 0, as does page 0 when no stage is reached.
  EXPECT_EQ(GameManager::pageToStory(0), 1);
  EXPECT_EQ(GameManager::pageToStory(1), 3);
  EXPECT_EQ(GameManager::pageToStory(2), 7);
  EXPECT_EQ(GameManager::pageToStory(3), 0);
}

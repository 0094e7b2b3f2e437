/*
 * Launches the game, makes a bonus share that the scripted host answers with 1, and checks that
 * the pending bonus is still set once the settings are reopened.
 */
#include "core/ShareBonus.h"

#include <gtest/gtest.h>

#include "bridge/NativeBridge.h"
#include "core/SaveKeys.h"
#include "tests/game/support/GameFixture.h"

namespace {

TEST(ShareBonus, TheLaunchedGameEarnsTheBonusOfAFinishedBonusShare) {
  AppBase::NativeBridge::SetShareBonusRule({});
  testing_support::GameFixture game;
  game.launch();
  AppBase::NativeBridge::sharedInstance()->ShareToLine("ルミが大きくなったよ！", 2, true);
  game.h().host().answer("postToLine", 1);
  game.h().reopenSettings();
  EXPECT_TRUE(game.h().settings().getBool(SaveKeys::kBonusPending, false));
}

}  // namespace

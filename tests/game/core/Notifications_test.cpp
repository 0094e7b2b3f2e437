/*
 * Compares notification constants with their literal texts in a single table-driven test. Tests
 * that post and count through the same constant would agree with themselves even if its text
 * changed; here such a change fails.
 */
#include "core/Notifications.h"

#include <gtest/gtest.h>

// The one place that spells the names out; every other test and all the game's code go
// through the constants.
TEST(NotificationsTest, TheNamesAreTheGamesOwnTextsLetterForLetter) {
  struct Case {
    const char* constant;
    const char* text;
  };
  // The table is kept by hand: a new constant is checked only once it has a row, and a forgotten
  // row fails nothing. The spellings follow no single pattern and must not be tidied. Many are
  // plain capitals, but REWORDWALLCLOSED has its own spelling, AppBaseMovieAdCompleted is in mixed
  // case, and movieAdBtntimerCallback has a small t where movieAdBtnEventCallback has a capital E.
  const Case cases[] = {
      {Notifications::kGameStart, "GAMESTART"},
      {Notifications::kOpenNarration, "OPENNARRATION"},
      {Notifications::kCloseNarration, "CLOSENARRATION"},
      {Notifications::kOpenHelp, "OPENHELP"},
      {Notifications::kCloseHelp, "CLOSEHELP"},
      {Notifications::kCloseInputName, "CLOSEINPUTNAME"},
      {Notifications::kEndPrey, "ENDPREY"},
      {Notifications::kEndExpBig, "ENDEXPBIG"},
      {Notifications::kEndEvolution, "ENDEVOLUTION"},
      {Notifications::kEndBonusPrey, "ENDBONUSPREY"},
      {Notifications::kEndBonus, "ENDBONUS"},
      {Notifications::kCloseEvolution, "CLOSEEVOLUTION"},
      {Notifications::kCloseStory, "CLOSESTORY"},
      {Notifications::kOpenReview, "OPENREVIEW"},
      {Notifications::kOpenBookWithEvo, "OPENBOOKWITHEVO"},
      {Notifications::kCloseSelect, "CLOSESELECT"},
      {Notifications::kCloseIntermission, "CLOSEINTERMISSION"},
      {Notifications::kStartReborn, "STARTREBORN"},
      {Notifications::kCloseEnding, "CLOSEENDING"},
      {Notifications::kFinishReborn, "FINISHREBORN"},
      {Notifications::kOpenBook, "OPENBOOK"},
      {Notifications::kCloseBook, "CLOSEBOOK"},
      {Notifications::kCloseBookWithEvo, "CLOSEBOOKWITHEVO"},
      {Notifications::kOpenHiddenShop, "OPENHIDDENSHOP"},
      {Notifications::kCloseMenu, "CLOSEMENU"},
      {Notifications::kCloseShare, "CLOSESHARE"},
      {Notifications::kEndShare, "ENDSHARE"},
      {Notifications::kCloseReview, "CLOSEREVIEW"},
      {Notifications::kOpenEndReview, "OPENENDREVIEW"},
      {Notifications::kCloseEndReview, "CLOSEENDREVIEW"},
      {Notifications::kCloseHiddenShop, "CLOSEHIDDENSHOP"},
      {Notifications::kOpenShop, "OPENSHOP"},
      {Notifications::kCloseShop, "CLOSESHOP"},
      {Notifications::kUpdateShop, "UPDATESHOP"},
      {Notifications::kShowMovieAdPopFromButton, "OBSHOWMOVIEADPOPFROMBUTTON"},
      {Notifications::kMovieAdEnabledToButton, "OBMOVIEADENABLEDTOBUTTON"},
      {Notifications::kMovieAdEnabledToSubLayer, "OBMOVIEADENABLEDTOSUBLAYER"},
      {Notifications::kCloseMovieAdPop, "OBCLOSEMOVIEADPOP"},
      {Notifications::kMovieAdCompleted, "AppBaseMovieAdCompleted"},
      {Notifications::kMovieAdEnabled, "AppBaseMovieAdEnabled"},
      {Notifications::kRewordWallClosed, "REWORDWALLCLOSED"},
      {Notifications::kMovieAdButtonTimer, "movieAdBtntimerCallback"},
      {Notifications::kMovieAdButtonEvent, "movieAdBtnEventCallback"},
  };
  // EXPECT_STREQ compares the characters, where EXPECT_EQ on two char pointers would compare
  // addresses. It also does not stop at a failure, so one run reports each row that differs.
  for (const Case& c : cases) EXPECT_STREQ(c.constant, c.text);
}

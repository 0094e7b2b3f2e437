#include "ui/HelpLayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/app/OpeningSteps.h"

using opening_test::OpeningGame;

namespace {

// The help as the title shows it at a start whose only opening step left is the help.
struct HelpLayerTest : ::testing::Test, OpeningGame {
  HelpLayer* help = nullptr;
  float W = 0;

  void SetUp() override {
    game.finishOpening();
    store().setInt(SaveKeys::kOpeningFlags, TitleScene::kHelpBit);
    ASSERT_TRUE(store().flush());
    launchToTitle();
    stepDelay();
    help = title()->helpLayer();
    ASSERT_TRUE(help->isVisible());
    W = GameManager::width();
  }
  // Drags by dx points (negative: to the left, towards the later pages) and lets it snap.
  void dragBy(float dx) {
    const engine::Vec2 c = GameManager::center();
    h().drag({c.x - dx / 2, c.y}, {c.x + dx / 2, c.y});
    h().advanceSeconds(0.25);
  }
  void goToPage(int index) {
    while (help->pageIndex() < index) dragOnePage();
  }
  float stripX() const { return help->pageStrip()->getPosition().x; }
};

struct Drag {
  const char* name;
  int fromPage;
  float pages;  // the drag in page widths; negative to the left
  float extra;  // and in points
  int toPage;
};

TEST_F(HelpLayerTest, ADragTurnsAtMostOnePageAndOnlyPastFiftyPoints) {
  const Drag drags[] = {
      {"fifty points spring back", 0, 0, -50, 0},
      {"fifty-one turn a page", 0, 0, -51, 1},
      {"back past fifty points", 1, 0, 60, 0},
      {"one and a half pages turn one", 1, -1.5f, 0, 2},
      {"past the start ends on the first page", 2, 2.5f, 0, 0},
      {"right on the first page snaps back", 0, 0.5f, 0, 0},
      {"left on the last page snaps back", 3, -0.5f, 0, 3},
      {"beyond the last page ends on it", 2, -3, 0, 3},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    // Back to the first page, then to the page the drag starts from.
    while (help->pageIndex() > 0) dragBy(W * 0.5f);
    goToPage(d.fromPage);
    ASSERT_EQ(help->pageIndex(), d.fromPage);
    dragBy(d.pages * W + d.extra);
    EXPECT_EQ(help->pageIndex(), d.toPage);
    EXPECT_FLOAT_EQ(stripX(), -W * static_cast<float>(d.toPage)) << "rests on a whole page";
  }
}

TEST_F(HelpLayerTest, TheCloseButtonIsOnlyOnTheLastPageAndTheHelpReopensThere) {
  h().advanceFrames(1);
  const engine::Vec2 closeAt = help->closeButtonPosition();
  h().tap(closeAt);  // page 1: the button is three pages away
  h().advanceFrames(2);
  EXPECT_EQ(posted(Notifications::kCloseHelp), 0u);
  EXPECT_TRUE(help->isVisible());

  goToPage(HelpLayer::kPages - 1);
  h().tap(closeAt);
  h().advanceFrames(1);
  EXPECT_EQ(posted(Notifications::kCloseHelp), 1u);
  EXPECT_FALSE(help->isVisible());
  EXPECT_FALSE(help->closeMenu()->isEnabled());

  // The main scene's menu opens it again later; here the same layer, reopened by hand.
  help->observerOpenHelp();
  h().advanceFrames(1);
  EXPECT_EQ(help->pageIndex(), HelpLayer::kPages - 1);
  EXPECT_FLOAT_EQ(stripX(), -W * (HelpLayer::kPages - 1));
}

}  // namespace

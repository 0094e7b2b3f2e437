// A desktop's Escape on the main screen: it closes the topmost popup as the popup's close
// button would, and asks whether to quit only when nothing is open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Notifications.h"
#include "engine/base/MessageBox.h"
#include "engine/director/Director.h"
#include "tests/game/ui/SideScreenSupport.h"

using side_screen_test::SideScreenGame;

namespace {

// Records each question instead of showing it, message first and title second, so a test can
// compare the whole list.
struct MessageBoxes : engine::MessageBox {
  std::vector<std::pair<std::string, std::string>> shown;
  void showMessageBox(std::string_view message, std::string_view title) override {
    shown.emplace_back(message, title);
  }
};

// A struct with public bases, because the functions in the screen table reach the game's helpers
// through a reference to this fixture.
struct EscapeKeyTest : ::testing::Test, SideScreenGame {
  MessageBoxes boxes;
  engine::MessageBox* previous = nullptr;
  void SetUp() override {
    // The earlier box is kept so that TearDown can put it back before boxes, a member of this
    // fixture, is destroyed.
    previous = engine::installMessageBox(&boxes);
    standIn(4);
    setReached({1, 2, 3, 4});
  }
  void TearDown() override { engine::installMessageBox(previous); }
  // Runs two frames after the key, so the checks that follow see the scene after it has acted on
  // it.
  void escape() {
    h().director().escapeKeyPressed();
    frames(2);
  }
  void post(const char* name, engine::NotificationObject object = {}) {
    h().engine().notificationCenter().post(name, object);
  }
};

// One row of the table: how to open a screen, which layer must then be visible, and what must be
// posted when it closes.
struct Screen {
  const char* name;
  std::function<void(EscapeKeyTest&)> open;
  std::function<engine::Node*(GameScene&)> layer;
  const char* closeNotification;
};

// One scene goes through all seven screens in turn, so each must close completely before the next
// can open.
TEST_F(EscapeKeyTest, EachScreenClosesAsItsCloseButtonWouldAndOnlyTheBareSceneAsksToQuit) {
  const Screen screens[] = {
      {"help",
       // Its close button waits at the end of the pages; Escape reaches it from any page.
       [](EscapeKeyTest& t) { t.post(Notifications::kOpenHelp); },
       [](GameScene& s) -> engine::Node* { return s.helpLayer(); }, Notifications::kCloseHelp},
      {"diary", [](EscapeKeyTest& t) { t.post(Notifications::kOpenBook); },
       [](GameScene& s) -> engine::Node* { return s.bookLayer(); }, Notifications::kCloseBook},
      {"shop", [](EscapeKeyTest& t) { t.tapButton(GameScene::kShop); },
       [](GameScene& s) -> engine::Node* { return s.shopLayer(); }, Notifications::kCloseShop},
      {"menu", [](EscapeKeyTest& t) { t.tapButton(GameScene::kMenu); },
       [](GameScene& s) -> engine::Node* { return s.menuLayer(); }, Notifications::kCloseMenu},
      {"limited shop", [](EscapeKeyTest& t) { t.post(Notifications::kOpenHiddenShop); },
       [](GameScene& s) -> engine::Node* { return s.hiddenShopLayer(); },
       Notifications::kCloseHiddenShop},
      {"share", [](EscapeKeyTest& t) { t.scene()->shareLayer()->open(4); },
       [](GameScene& s) -> engine::Node* { return s.shareLayer(); }, Notifications::kCloseShare},
      {"review", [](EscapeKeyTest& t) { t.post(Notifications::kOpenReview, std::string("1")); },
       [](GameScene& s) -> engine::Node* { return s.reviewLayer(); }, Notifications::kCloseReview},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    // Forgets earlier posts, so the count below belongs to this screen alone.
    h().posted().clear();
    screen.open(*this);
    frames(2);
    engine::Node* layer = screen.layer(*scene());
    ASSERT_TRUE(layer->isVisible());
    escape();
    EXPECT_FALSE(layer->isVisible());
    // The layer may hide before its notification is posted, so up to 60 frames are allowed. The
    // exact count after it then catches a screen that closes twice.
    EXPECT_GE(until([&] { return h().posted().count(screen.closeNotification) > 0; }, 60), 0);
    EXPECT_EQ(h().posted().count(screen.closeNotification), 1u);
    EXPECT_TRUE(boxes.shown.empty()) << "a popup was open: no question of quitting";
    // The scene's buttons are back, as after a tap on the close button.
    ASSERT_GE(until([&] { return !scene()->popupOpen() && scene()->isMenuEnabled(); }, 600), 0);
  }
  escape();
  // The list is not cleared between screens, so a single entry also proves that none of the
  // earlier presses asked.
  EXPECT_EQ(boxes.shown, (std::vector<std::pair<std::string, std::string>>{{"EXIT", "command"}}));
}

// Builds its own game instead of using the fixture, which sets up a different start.
TEST(EscapeKeyDuringTheWalk, WhileTheSceneIsHeldWithNothingToCloseEscapeDoesNothing) {
  SideScreenGame game;
  MessageBoxes boxes;
  engine::MessageBox* previous = engine::installMessageBox(&boxes);
  // Full EXP: the walk to the evolution holds the scene, and nothing on screen has a close.
  game.startAt(4, true, true);
  // The scene counts as having a popup open during the walk, though there is none to close. Escape
  // must therefore neither ask to quit nor release the scene, which the last check confirms.
  ASSERT_GE(game.until([&] { return game.scene()->popupOpen(); }, 120), 0);
  game.h().director().escapeKeyPressed();
  game.frames(2);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(game.scene()->popupOpen());
  engine::installMessageBox(previous);
}

// The back key takes another path than Escape: with the menu open it leaves the menu up and asks
// at once, where Escape would close the menu and ask nothing.
TEST_F(EscapeKeyTest, ThePhonesBackKeyStillAsksToQuitOverAPopup) {
  tapButton(GameScene::kMenu);
  frames(2);
  h().pressBack();
  EXPECT_TRUE(scene()->menuLayer()->isVisible());
  EXPECT_EQ(boxes.shown, (std::vector<std::pair<std::string, std::string>>{{"EXIT", "command"}}));
}

}  // namespace

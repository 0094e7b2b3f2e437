// The review request, its thank-you and the limited shop on a 3:4 window and a tall phone: drawn
// as the window shows them, every button whole and inside the design area. With
// LUMETIDE_SCREENSHOT_DIR set, the pictures are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/backends/sdl/SdlOffscreen.h"
#include "server/VcManager.h"
#include "tests/game/story/StoryTestSupport.h"
#include "ui/EndReviewPop.h"
#include "ui/HiddenShopLayer.h"
#include "ui/ReviewLayer.h"

namespace {

using engine::Rect;
using engine::Size;
using story_test::StoryGame;

// The unnamed namespace keeps this type apart from others called Shape in the same test program.
struct Shape {
  const char* name;
  Size frame;
};

class SideScreenShapes : public ::testing::TestWithParam<Shape>, protected StoryGame {
 protected:
  // Set before startAt, so that the scene is laid out for this shape from the start.
  void SetUp() override { h().director().setFrameSize(GetParam().frame); }

  // Draws the frame; writes it when asked to.
  void draw(const std::string& what) {
    engine::SdlOffscreen offscreen;
    // A failed assertion leaves draw() alone; the test goes on, and its checks still hold since
    // they read the nodes' boxes and not the pixels.
    ASSERT_TRUE(offscreen.isReady());
    const engine::Director& d = h().director();
    offscreen.renderer().drawFrame(d.lastFrame(), d.getFrameTransform(), d.getBackgroundColor());
    if (const char* dir = std::getenv("LUMETIDE_SCREENSHOT_DIR")) {
      const auto file =
          std::filesystem::path(dir) / (what + "-" + std::string(GetParam().name) + ".png");
      EXPECT_TRUE(offscreen.renderer().saveFrame(file));
    }
  }
  // Inside the design area (the window's laid-out width and height).
  ::testing::AssertionResult inside(const engine::Node& node, const char* what) {
    // The box and the window size are both in design units, so nothing is converted. The half unit
    // of slack below is for float rounding.
    const Rect box = node.getWorldBoundingBox();
    const Size win = h().director().getWinSize();
    if (box.minX() < -0.5f || box.minY() < -0.5f || box.maxX() > win.width + 0.5f ||
        box.maxY() > win.height + 0.5f) {
      return ::testing::AssertionFailure()
             << what << " spans x " << box.minX() << ".." << box.maxX() << ", y " << box.minY()
             << ".." << box.maxY() << " of " << win.width << "x" << win.height;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_P(SideScreenShapes, TheReviewRequestAndItsThanksAreWhole) {
  startAt(6, true, false);
  // The parameters go into a shared manager and must be there before the notice that opens the
  // request is posted.
  VcManager::sharedInstance()->SetServerParams({{"BonusPrice", "100"}, {"Aux1", "1"}});
  ReviewLayer& review = *scene()->reviewLayer();
  // The character is taken from the record of stage 6, the stage the game was started in, and set
  // before the layer opens.
  review.setCharacterId(Tables::intOf(record(6), "Character"));
  h().engine().notificationCenter().post(Notifications::kOpenReview, std::string("1"));
  frames(2);
  draw("review");
  EXPECT_TRUE(inside(*review.characterSprite(), "the character"));
  EXPECT_TRUE(inside(*review.requestLabel(), "the request"));
  for (const auto& item : review.buttonMenu()->getChildren()) {
    EXPECT_TRUE(inside(*item, "a button"));
  }
  // The bubble's text stays inside the frame.
  const Rect frame = review.getChildren().front()->getWorldBoundingBox();
  // Just the right edge is compared: a line that fails to wrap grows that way and could leave the
  // frame while still inside the design area.
  EXPECT_LE(review.requestLabel()->getWorldBoundingBox().maxX(), frame.maxX());

  // As after the review: the request gone, the thanks over the main scene.
  review.setVisible(false);
  // The amount is the same 100 as the BonusPrice given above. The popup is added straight to the
  // scene, and one frame has to run before draw() can show it.
  auto pop = EndReviewPop::create(100);
  scene()->addChild(pop, EndReviewPop::kZOrder);
  frames(1);
  draw("review_thanks");
  EXPECT_TRUE(inside(*pop->frame(), "the thank-you frame"));
  EXPECT_TRUE(inside(itemOf(*pop->closeMenu()), "its close button"));
}

TEST_P(SideScreenShapes, TheLimitedShopIsWholeFromItsTop) {
  startAt(6, true, false);
  // Three entries belong to one item and share its number: a score, an address and a caption. They
  // are set before the notice below opens the shop.
  VcManager::sharedInstance()->SetServerParams({
      {"ItemScore1", "3"},
      {"ItemUrl1", "https://www.quorvane.com/lumetide/shop/wallpaper/"},
      {"BtnCaption1", "壁紙プレゼント"},
      {"ItemScore2", "6"},
      {"ItemUrl2", "https://www.quorvane.com/lumetide/shop/ringtone/"},
      {"BtnCaption2", "ボイス着信音"},
      {"ItemScore3", "9"},
      {"ItemUrl3", "https://www.quorvane.com/lumetide/shop/goods/"},
      {"BtnCaption3", "グッズショップ"},
  });
  h().engine().notificationCenter().post(Notifications::kOpenHiddenShop);
  frames(2);
  draw("limited_shop");
  HiddenShopLayer& shop = *scene()->hiddenShopLayer();
  EXPECT_TRUE(inside(itemOf(*shop.closeMenu()), "the close button"));
  // The items count from 1, like the numbers at the end of the parameter names.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(inside(itemOf(*shop.itemMenu(k)), "an item"));
    // The caption's width is compared, not its position: 120 units of the button stay free for the
    // padlock, so on a button 500 wide the caption may take 380.
    EXPECT_LE(shop.caption(k)->getWorldBoundingBox().size.width,
              itemOf(*shop.itemMenu(k)).getWorldBoundingBox().size.width - 120)
        << "the caption clears the padlock";
  }
}

// The widest and the tallest of the phone shapes: one is short of height for its width, the other
// short of width.
INSTANTIATE_TEST_SUITE_P(Phones, SideScreenShapes,
                         ::testing::Values(Shape{"3x4", {960, 1280}},
                                           Shape{"9x19_5", {1080, 2340}}),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                           // Without this function the tests would carry an index in place of the
                           // shape's name.
                           return std::string(shape.param.name);
                         });

}  // namespace

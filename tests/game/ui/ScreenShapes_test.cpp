// The game on three phone shapes (3:4, 9:16, 9:19.5): the main screen and the widest popup
// (the evolution popup, with its close button at the frame's corner) are drawn as the window
// shows them, and the pixels say they are whole and inside. With LUMETIDE_SCREENSHOT_DIR set,
// the pictures are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/text/Label.h"
#include "story/EvolutionLayer.h"
#include "tests/game/story/StoryTestSupport.h"

namespace {

using engine::Rect;
using engine::Size;
using story_test::StoryGame;

// The name becomes part of the test's name and of the picture's file name. GoogleTest takes just
// letters, digits and underscores there, so 9:19.5 is written "9x19_5". The frame is in window
// pixels.
struct Shape {
  const char* name;
  Size frame;
};

// A picture of the window as RGBA bytes, row by row from the top. An empty rgba means that nothing
// was drawn.
struct Window {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;

  engine::Color3B at(int x, int y) const {
    // Four bytes to a pixel: in a window 720 wide, the pixel (10, 2) starts at (2 * 720 + 10) * 4
    // = 5800. The position is not checked, so the caller must stay inside the picture.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

class ScreenShapes : public ::testing::TestWithParam<Shape>, protected StoryGame {
 protected:
  // The size is set before a test body calls startAt, so the scene is laid out for this shape from
  // its first frame.
  void SetUp() override { h().director().setFrameSize(GetParam().frame); }

  // The frame as the window shows it.
  Window draw(const std::string& what) {
    Window window;
    engine::SdlOffscreen offscreen;
    EXPECT_TRUE(offscreen.isReady());
    // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used in one that returns
    // a value, hence the return by hand. The caller gets an empty window, which shownWhole
    // reports.
    if (!offscreen.isReady()) return window;
    const engine::Director& d = h().director();
    // This paints the frame the director made last, so a test must run frames() after a change
    // before it draws.
    offscreen.renderer().drawFrame(d.lastFrame(), d.getFrameTransform(), d.getBackgroundColor());
    EXPECT_TRUE(offscreen.renderer().readFrame(window.rgba, window.width, window.height));
    // From here on the size is the director's frame size, the space inWindow answers in. at()
    // takes its row length from this width, so the pixels read back must have the same size.
    window.width = static_cast<int>(d.getFrameSize().width);
    window.height = static_cast<int>(d.getFrameSize().height);
    if (const char* dir = std::getenv("LUMETIDE_SCREENSHOT_DIR")) {
      const auto file =
          std::filesystem::path(dir) / (what + "-" + std::string(GetParam().name) + ".png");
      EXPECT_TRUE(offscreen.renderer().saveFrame(file));
    }
    return window;
  }

  // A node's box in window pixels (origin top-left).
  Rect inWindow(const engine::Node& node) {
    const engine::Director& d = h().director();
    const Rect box = node.getWorldBoundingBox();
    const Rect view = d.getViewport();
    const float s = d.getContentScale();
    // Design y grows upwards and window y downwards, so the box's top edge, maxY, gives the
    // window's minY. With a design height of 960, a scale of 1.5 and a viewport at 0,0, a box from
    // y 100 to 200 starts at (960 - 200) * 1.5 = 1140 and is 150 pixels high.
    return {view.minX() + box.minX() * s, view.minY() + (d.getWinSize().height - box.maxY()) * s,
            box.size.width * s, box.size.height * s};
  }

  // Whole inside the window, and drawn: its middle is not the colour around the design area.
  ::testing::AssertionResult shownWhole(const engine::Node& node, const Window& window,
                                        const char* what) {
    const Rect r = inWindow(node);
    const float w = static_cast<float>(window.width);
    const float hgt = static_cast<float>(window.height);
    // Half a pixel of slack takes up the rounding of the scaled floats.
    if (r.minX() < -0.5f || r.minY() < -0.5f || r.maxX() > w + 0.5f || r.maxY() > hgt + 0.5f) {
      return ::testing::AssertionFailure()
             << what << " spans x " << r.minX() << ".." << r.maxX() << ", y " << r.minY() << ".."
             << r.maxY() << " of a " << w << "x" << hgt << " window";
    }
    // The design area can be smaller than the window. A node in the strip beside it would pass the
    // check above, so the box is held against the viewport too.
    const Rect view = h().director().getViewport();
    if (r.minX() < view.minX() - 0.5f || r.maxX() > view.maxX() + 0.5f ||
        r.minY() < view.minY() - 0.5f || r.maxY() > view.maxY() + 0.5f) {
      return ::testing::AssertionFailure() << what << " reaches outside the design area";
    }
    // The pixels come last: the checks on the box have by now kept its middle within the picture,
    // and their messages say more about a misplaced node.
    if (window.rgba.empty()) return ::testing::AssertionFailure() << "nothing was drawn";
    const engine::Color3B mid = window.at(static_cast<int>(r.midX()), static_cast<int>(r.midY()));
    // The colour tells something just where the design area leaves at least a pixel of the
    // window's height free. With a view 1280 high in a window of 1280, 1280 < 1279 is false and a
    // middle in the background colour is accepted.
    if (mid == h().director().getBackgroundColor() && view.size.height < hgt - 1) {
      return ::testing::AssertionFailure() << what << " is not drawn where it stands";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_P(ScreenShapes, TheMainScreenIsWholeAndCentred) {
  startAt(1, true, false);
  frames(2);
  const engine::Director& d = h().director();
  // The small allowance is for a width that comes out of a float division a hair below 639.
  EXPECT_GE(d.getWinSize().width, 639 - 1e-3f) << "the 9:16 width is always laid out";
  const Rect view = d.getViewport();
  // The design area must leave equal strips on opposite sides: on the 1080x2340 phone its middle
  // is at 540, 1170.
  EXPECT_NEAR(view.midX(), GetParam().frame.width / 2, 0.5f);
  EXPECT_NEAR(view.midY(), GetParam().frame.height / 2, 0.5f);

  const Window window = draw("main");
  EXPECT_TRUE(shownWhole(*scene()->expBar(), window, "the EXP gauge"));
  EXPECT_TRUE(shownWhole(itemOf(*scene()->expUpMenu()), window, "the EXP-up button"));
  // A tap at the button's middle in window pixels lands on it.
  const Rect button = inWindow(itemOf(*scene()->expUpMenu()));
  // The director's own conversion runs the opposite way to inWindow. Going there and back must end
  // inside the same button, which also proves inWindow right for the other checks.
  const engine::Vec2 tapped = d.convertFramePointToDesign({button.midX(), button.midY()});
  EXPECT_TRUE(itemOf(*scene()->expUpMenu()).getWorldBoundingBox().containsPoint(tapped));
  // The background's art reaches every edge of the window, past the design area on a tall one.
  const engine::Node* background = nullptr;
  // The layer is found by its type, so its place among the children does not matter. Without one
  // the pointer stays null and the assertion below ends the test before it is used.
  for (const auto& child : scene()->getChildren()) {
    if (auto* b = dynamic_cast<BackgroundLayer*>(child.get())) background = b->sprite();
  }
  ASSERT_NE(background, nullptr);
  const Rect art = d.getFrameTransform().toPixels(background->getWorldBoundingBox());
  // The comparisons are the reverse of those in shownWhole: the art may stick out of the window
  // but must not stop short of an edge by more than half a pixel.
  EXPECT_LE(art.minX(), 0.5f);
  EXPECT_LE(art.minY(), 0.5f);
  EXPECT_GE(art.maxX(), static_cast<float>(window.width) - 0.5f);
  EXPECT_GE(art.maxY(), static_cast<float>(window.height) - 0.5f);
  // One row in from the top and from the bottom, at the middle column: rows 1 and 2338 of a window
  // 2340 high. The outermost rows are left out because the art may end half a pixel short.
  for (const int y : {1, window.height - 2}) {
    EXPECT_NE(window.at(window.width / 2, y), engine::Color3B::black()) << "row " << y;
  }
}

TEST_P(ScreenShapes, TheEvolutionPopupAndItsCloseButtonAreInside) {
  startAt(1, true, true);
  // The waits are counted in game frames, so this allows four seconds of play. The end of the
  // evolution is awaited first and the popup after it, with a limit of its own.
  ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * story_test::kFramesPerSecond), 0);
  EvolutionLayer* evolution = scene()->evolutionLayer();
  ASSERT_GE(until([&] { return evolution->popupLayer()->isVisibleInHierarchy(); },
                  10 * story_test::kFramesPerSecond),
            0);
  frames(2);
  const Window window = draw("evolution");
  // The popup's frame is taken to be its first child. A node put before it would be measured in
  // its place.
  const engine::Node& frame = *evolution->popupLayer()->getChildren().front();
  EXPECT_TRUE(shownWhole(frame, window, "the popup's frame"));
  EXPECT_TRUE(shownWhole(itemOf(*evolution->closeMenu()), window, "the close button"));
  // The title stands below the frame's rim (its border and the light band under it).
  constexpr float kRim = 28;
  // Both boxes are in design units with y upwards: for a frame whose top is at 900, the title may
  // reach 872 at most.
  EXPECT_LE(evolution->titleLabel()->getWorldBoundingBox().maxY(),
            frame.getWorldBoundingBox().maxY() - kRim);
}

// The service names are labels of their own under the share circles: readable, centred under
// their circle, clear of the neighbouring button and inside the popup's frame.
TEST_P(ScreenShapes, TheShareCaptionsStandUnderTheirCirclesInsideTheFrame) {
  startAt(1, true, true);
  ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * story_test::kFramesPerSecond), 0);
  EvolutionLayer* evolution = scene()->evolutionLayer();
  ASSERT_GE(until([&] { return evolution->popupLayer()->isVisibleInHierarchy(); },
                  10 * story_test::kFramesPerSecond),
            0);
  frames(2);
  const Window window = draw("share");
  const Rect frame = evolution->popupLayer()->getChildren().front()->getWorldBoundingBox();
  // The frame's border is drawn inside its picture.
  constexpr float kBorder = 14;
  // The smallest font size that passes, in the label's own units and not in window pixels.
  constexpr float kReadable = 20;
  const auto& items = evolution->shareMenu()->getChildren();
  // The count is asserted first, since the loop would otherwise run over however many buttons
  // there are, even none.
  ASSERT_EQ(items.size(), 2u);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const engine::Node& item = *items[i];
    const engine::Label* caption = nullptr;
    // The caption is a child of its button, so it is looked for by type among the button's
    // children.
    for (const auto& child : item.getChildren()) {
      if (auto* l = dynamic_cast<const engine::Label*>(child.get())) caption = l;
    }
    ASSERT_NE(caption, nullptr) << "button " << i << " has a caption";
    names.push_back(caption->getString());
    EXPECT_TRUE(caption->isVisibleInHierarchy());
    EXPECT_GE(caption->getFontSize(), kReadable);
    EXPECT_GT(caption->getOutlineWidth(), 0) << "the outline the game's labels wear";
    const Rect circle = item.getWorldBoundingBox();
    const Rect text = caption->getWorldBoundingBox();
    EXPECT_NEAR(text.midX(), circle.midX(), 1.0f) << caption->getString();
    // With y upwards, the top of the text must lie at or under the bottom of the circle, give or
    // take one unit.
    EXPECT_LE(text.maxY(), circle.minY() + 1.0f) << caption->getString() << " runs into its circle";
    EXPECT_GE(text.minY(), frame.minY() + kBorder) << caption->getString() << " leaves the frame";
    // Never wider than its circle and the half of the gap on either side.
    EXPECT_LE(text.size.width, circle.size.width + EvolutionLayer::kShareSpacing)
        << caption->getString();
    // This relies on the menu holding its buttons from left to right: the caption's left edge is
    // compared with the right edge of the button before it.
    if (i > 0) {
      const Rect before = items[i - 1]->getWorldBoundingBox();
      EXPECT_GE(text.minX(), before.maxX()) << caption->getString() << " reaches the next button";
    }
    EXPECT_TRUE(shownWhole(*caption, window, "a share caption"));
  }
  // Comparing the whole list checks the order of the buttons as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"Twitter", "Facebook"}));
}

TEST_P(ScreenShapes, EveryStoryPageStaysClearOfItsButtonAndTheButtonInsideTheFrame) {
  // The second argument is false here, unlike in the other tests, and the story opens by itself.
  // The wait below is for five frames, not seconds.
  startAt(1, false, false);
  StoryLayer* story = scene()->storyLayer();
  ASSERT_GE(until([&] { return story->isVisible() && story->closeMenu()->isEnabled(); }, 5), 0);
  const engine::Node& frame = *story->getChildren().front();
  const Rect box = frame.getWorldBoundingBox();
  // The frame's border is drawn inside its picture.
  constexpr float kBorder = 14;
  // The counter does not choose the page. The tap at the end of the loop does, so one tap must
  // turn exactly one page for the two to stay in step.
  for (int page = 0; page < story->pageCount(); ++page) {
    SCOPED_TRACE(page);
    // The cast is unchecked: the first child of the group must remain a Menu.
    const auto* next = static_cast<engine::Menu*>(story->nextGroup()->getChildren().front().get());
    const engine::Node& button =
        story->closeMenu()->isVisible() ? itemOf(*story->closeMenu()) : itemOf(*next);
    // A page shows its text in one of two labels, so the visible one is measured. A hidden label
    // could still hold the box of another page.
    const engine::Label& text =
        story->textLabel()->isVisible() ? *story->textLabel() : *story->wideTextLabel();
    const Rect b = button.getWorldBoundingBox();
    const Rect t = text.getWorldBoundingBox();
    // These two rules concern the button that turns the page, which stands under the text. They do
    // not apply once the close button has taken over.
    if (!story->closeMenu()->isVisible()) {
      EXPECT_GE(b.minY(), box.minY() + kBorder) << "the button stands over the bottom border";
      EXPECT_GE(t.minY(), b.maxY()) << "the text runs into the button";
    }
    EXPECT_LE(t.maxY(), box.maxY() - kBorder) << "the text reaches the top border";
    if (page == 0) {
      const Window window = draw("story");
      EXPECT_TRUE(shownWhole(frame, window, "the story frame"));
    }
    // The last page is not tapped: three pages take two taps. The frame after a tap lets the new
    // page settle before its boxes are read.
    if (page + 1 < story->pageCount()) {
      tapMenu(*next);
      frames(1);
    }
  }
}

// The main screen's side screens: each frame, its close button and its buttons whole inside.
TEST_P(ScreenShapes, TheMenuDiaryAndShareScreensAreWholeWithTheirButtons) {
  startAt(6, true, false);
  for (int n : {1, 2, 3, 4, 5}) {
    store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n), true);
  }
  auto shop = h().engine().notificationCenter().subscribe(Notifications::kOpenHiddenShop,
                                                          [](const auto&) {});
  frames(2);

  MenuLayer* menu = scene()->menuLayer();
  menu->open();
  frames(2);
  // shownWhole looks at the picture it is handed, so each screen is drawn anew before its nodes
  // are checked.
  Window window = draw("menu");
  EXPECT_TRUE(shownWhole(*menu->getChildren().front(), window, "the menu's frame"));
  EXPECT_TRUE(shownWhole(itemOf(*menu->closeMenu()), window, "the menu's close button"));
  for (int i = 0; i < MenuLayer::kEntries; ++i) {
    EXPECT_TRUE(shownWhole(itemOf(*menu->entryMenu(i)), window, "a menu entry"));
  }
  // The first entry leads to the diary, as the assertion below confirms.
  tapMenu(*menu->entryMenu(0));
  frames(2);

  BookLayer* book = scene()->bookLayer();
  ASSERT_TRUE(book->isVisible());
  window = draw("diary");
  EXPECT_TRUE(shownWhole(*book->getChildren().front(), window, "the diary's frame"));
  EXPECT_TRUE(shownWhole(itemOf(*book->closeMenu()), window, "the diary's close button"));
  EXPECT_TRUE(shownWhole(itemOf(*book->leftMenu()), window, "the left arrow"));
  const Rect frameBox = book->getChildren().front()->getWorldBoundingBox();
  EXPECT_LE(book->bodyLabel()->getWorldBoundingBox().maxX(), frameBox.maxX())
      << "the episode stays inside the frame";
  for (const auto& item : book->shareMenu()->getChildren()) {
    EXPECT_TRUE(shownWhole(*item, window, "a share button"));
  }
  // The diary is hidden before the share screen is drawn, or its pixels could pass for those of
  // the share screen.
  book->setVisible(false);

  ShareLayer* share = scene()->shareLayer();
  share->open(scene()->character()->characterId());
  frames(2);
  window = draw("share");
  EXPECT_TRUE(shownWhole(*share->getChildren().front(), window, "the share frame"));
  EXPECT_TRUE(shownWhole(itemOf(*share->closeMenu()), window, "the share close button"));
  for (const auto& item : share->bonusShareMenu()->getChildren()) {
    EXPECT_TRUE(shownWhole(*item, window, "a share button"));
  }
}

// The sizes match the names: 960:1280 is 3:4, 720:1280 is 9:16, and 1080:2340 is 9:19.5 (120
// pixels to a unit).
INSTANTIATE_TEST_SUITE_P(Phones, ScreenShapes,
                         ::testing::Values(Shape{"3x4", {960, 1280}}, Shape{"9x16", {720, 1280}},
                                           Shape{"9x19_5", {1080, 2340}}),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                           return std::string(shape.param.name);
                         });

}  // namespace

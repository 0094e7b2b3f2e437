/*
 * Checks the items and menus that PellmarkButton builds: their images, captions, places and the
 * call that reaches the target. Most tests inspect an item that is in no scene; the last one puts
 * two into the running scene and taps them. The colour argument has two uses: it tints the pressed
 * image when both frames are the same, and colours the caption when they differ.
 */
#include "ui/PellmarkButton.h"

#include <gtest/gtest.h>

#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "tests/game/story/StoryTestSupport.h"
#include "ui/Popup.h"

using story_test::StoryGame;

namespace {

// A popup-like target whose handler records the sender.
class Target : public engine::Layer {
 public:
  // Tags are kept in the order of the calls, so one comparison checks both who called and when.
  void onPress(engine::MenuItem& sender) { pressed.push_back(sender.getTag()); }
  std::vector<int> pressed;
};

struct PellmarkButtonTest : ::testing::Test, StoryGame {
  // The buttons are given only the raw pointer, so the fixture keeps the target alive until the
  // taps are over.
  std::shared_ptr<Target> target = std::make_shared<Target>();

  // The buttons look their frames up by name, so the game's pictures have to be loaded before a
  // test builds one.
  void SetUp() override { startAt(1, true, false); }
  // The caption is found by its type among the item's children. Null means that the item has no
  // label, which is the expected result for a button built without text.
  static engine::Label* captionOf(const engine::MenuItem& item) {
    for (const auto& child : item.getChildren()) {
      if (auto* label = dynamic_cast<engine::Label*>(child.get())) return label;
    }
    return nullptr;
  }
  static const engine::Sprite& pressedOf(const engine::MenuItem& item) {
    return static_cast<const engine::Sprite&>(*item.getSelectedImage());
  }
};

TEST_F(PellmarkButtonTest, OneFrameTwiceGetsATintedPressedImage) {
  // With the same frame for both states only the tint shows a press. The caption is nullopt, so
  // the font and the size 37 have no label to apply to.
  auto item =
      PellmarkButton::createButton(target.get(), "pb_close.png", "pb_close.png", std::nullopt,
                                   {100, 200}, &Target::onPress, "", 37, Popup::kPressedTint);
  EXPECT_EQ(pressedOf(*item).getColor(), Popup::kPressedTint);
  EXPECT_EQ(static_cast<const engine::Sprite&>(*item->getNormalImage()).getColor(),
            engine::Color3B::white());
  EXPECT_EQ(item->getPosition(), engine::Vec2(100, 200));
  EXPECT_EQ(captionOf(*item), nullptr) << "no caption, no label";
}

TEST_F(PellmarkButtonTest, TwoFramesStayUntintedWhileTheColourGoesToTheCaption) {
  const engine::Color3B gold{200, 160, 0};
  auto item = PellmarkButton::createButton(target.get(), "btn_s_on.png", "btn_s_off.png",
                                           std::string("次へ"), {300, 400}, &Target::onPress,
                                           GameManager::font(), 28, gold);
  EXPECT_EQ(pressedOf(*item).getColor(), engine::Color3B::white());
  engine::Label* caption = captionOf(*item);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->getString(), "次へ");
  EXPECT_EQ(caption->getColor(), gold);
  EXPECT_FLOAT_EQ(caption->getFontSize(), 28);
  EXPECT_EQ(caption->getFontName(), GameManager::font());
  const engine::Size size = item->getContentSize();
  // A child's position counts from its parent's lower left corner, so half the item's size puts
  // the caption in the middle.
  EXPECT_EQ(caption->getPosition(), engine::Vec2(size.width * 0.5f, size.height * 0.5f));
}

TEST_F(PellmarkButtonTest, TheSmallButtonHasAWhiteCaptionOfThirty) {
  auto item =
      PellmarkButton::createButtonSmall(target.get(), "視聴する", {10, 20}, &Target::onPress);
  EXPECT_EQ(pressedOf(*item).getColor(), engine::Color3B::white()) << "btn_s_off.png as it is";
  EXPECT_EQ(item->getContentSize(),
            engine::Sprite::createWithSpriteFrameName("btn_s_on.png")->getContentSize());
  ASSERT_NE(captionOf(*item), nullptr);
  EXPECT_FLOAT_EQ(captionOf(*item)->getFontSize(), 30);
  EXPECT_EQ(captionOf(*item)->getColor(), engine::Color3B::white());
}

TEST_F(PellmarkButtonTest, TheCloseButtonSitsThirtyInFromTheFramesTopRightWhateverItsSize) {
  for (const char* frame : {"popup_s.png", "popup_m.png", "popup_l.png"}) {
    SCOPED_TRACE(frame);
    auto sprite = engine::Sprite::createWithSpriteFrameName(frame);
    auto close = PellmarkButton::createButtonClose(target.get(), *sprite, &Target::onPress);
    const engine::Size size = sprite->getContentSize();
    ASSERT_GT(size.width, 0);
    // The place is in the frame's own coordinates, so the button has to become a child of the
    // frame or of a menu laid over it. A frame of 580 by 400 would give (550, 370).
    EXPECT_EQ(close->getPosition(), engine::Vec2(size.width - 30, size.height - 30));
    // The extra parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(pressedOf(*close).getColor(), (engine::Color3B{0, 0, 0})) << "tinted black";
    EXPECT_EQ(captionOf(*close), nullptr);
  }
}

TEST_F(PellmarkButtonTest, AMenuLiesOverItsLayerAndItsItemsCallTheTarget) {
  auto frame = Popup::frameAtCentre(Popup::kSmallFrame);
  // Moved away from the centre, so that a menu which simply centred itself would fail the
  // comparison below.
  frame->setPosition(120, 340);
  auto menu = PellmarkButton::createMenu(*frame);
  EXPECT_EQ(menu->getPosition(), frame->getPosition());
  EXPECT_EQ(menu->getContentSize(), frame->getContentSize());
  EXPECT_EQ(menu->getChildrenCount(), 0u);

  auto close = PellmarkButton::createButtonClose(target.get(), *frame, &Target::onPress);
  close->setTag(0);
  auto small = PellmarkButton::createButtonSmall(target.get(), "OK", {200, 150}, &Target::onPress);
  small->setTag(7);
  auto holder = engine::Layer::create();
  holder->addChild(menu);
  menu->addChild(close);
  menu->addChild(small);
  // Taps reach the items only once they are part of the running scene. The z-order of 50 puts the
  // holder in front of siblings with a lower one.
  h().scene()->addChild(holder, 50);
  tap(*close);
  tap(*small);
  EXPECT_EQ(target->pressed, (std::vector<int>{0, 7}));
}

}  // namespace

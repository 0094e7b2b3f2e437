/*
 * Drives the name entry view directly, by inserting, deleting, composing and confirming text, and
 * checks the answer, the hint and the caret. An answer reaches the test only through the callback
 * given at creation, which adds it to a list, so an empty list means the name was refused. A
 * refusal leaves the view open with a hint, and the next edit clears that hint. The layout tests
 * compare the caret and the text inside the field while text is still being composed.
 */
#include "hosts/desktop/host/NameInputView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/nodes/Scene.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/Utf8.h"
#include "tests/support/GameHarness.h"

using desktop::NameInputView;

namespace {

// Each show() puts a new view in a new scene, but the list of answers is kept, so a test that
// shows several views must clear it itself.
struct NameInputViewTest : ::testing::Test {
  NameInputViewTest() {
    // Set before a view is created, because the caret tests depend on measured text widths.
    engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
  }
  // The view on screen, as the host shows it.
  NameInputView& show(const char* defaultText) {
    // The callback writes into the fixture, which owns the view. The reference returned below is
    // good only until the next show() replaces that view.
    view = NameInputView::create(defaultText, "名前", [this](std::optional<std::string> text) {
      answers.push_back(std::move(text));
    });
    auto scene = engine::Scene::create();
    scene->addChild(view);
    game.runScene(scene);
    return *view;
  }
  // The caret's x within its parent, the first child of the card's body, and not on the screen. It
  // walks the tree without null checks, so it needs a view that has been shown.
  float caretX() const {
    return view->getChildByTag(NameInputView::kCardTag)
        ->getChildByTag(NameInputView::kBodyTag)
        ->getChildren()
        .front()
        ->getChildByTag(NameInputView::kCaretTag)
        ->getPosition()
        .x;
  }

  testing_support::GameHarness game;
  std::shared_ptr<NameInputView> view;
  std::vector<std::optional<std::string>> answers;
};

TEST_F(NameInputViewTest, AnEmptyOrBlankNameIsRefusedWithAHint) {
  struct Case {
    const char* text;
    const char* hint;
  };
  // Blank covers more than the ASCII space: U+3000 is the full-width space of Japanese text and
  // U+00A0 the no-break space.
  for (const Case& c : {Case{"", NameInputView::kEmptyHint}, Case{"   ", NameInputView::kBlankHint},
                        Case{"\u3000\u3000", NameInputView::kBlankHint},
                        Case{" \u3000\u00A0", NameInputView::kBlankHint}}) {
    SCOPED_TRACE(c.text);
    answers.clear();
    NameInputView& v = show(c.text);
    v.confirm();
    EXPECT_TRUE(answers.empty()) << "nothing saved";
    EXPECT_FALSE(v.isAnswered());
    EXPECT_EQ(v.hint(), c.hint);

    v.insertText("ナギ");
    EXPECT_EQ(v.hint(), "") << "the hint goes with the next change";
    v.confirm();
    // In the blank rows the name was typed after the spaces, yet the answer comes without them.
    EXPECT_EQ(answers, std::vector<std::optional<std::string>>{"ナギ"});
  }
}

TEST_F(NameInputViewTest, TheNameIsGivenWithoutTheSpacesAroundIt) {
  show(" ナ ギ\u3000").confirm();
  // Only the outer spaces are removed, the full-width one included; the one inside the name stays.
  EXPECT_EQ(answers, std::vector<std::optional<std::string>>{"ナ ギ"});
}

TEST_F(NameInputViewTest, TextBeyondTheLimitIsCutAndTheHintSaysSo) {
  NameInputView& v = show("あいうえおかきくけこさしすせそたちつて");  // 19
  v.insertText("とな");
  // 19 characters and 2 more make 21, which is over the limit. The count is of decoded characters,
  // as each of these kana takes three bytes in UTF-8.
  EXPECT_EQ(engine::decodeUtf8(v.text()).size(), NameInputView::kMaxCharacters);
  EXPECT_EQ(v.hint(), NameInputView::kTooLongHint);
  v.deleteBackward();
  EXPECT_EQ(v.hint(), "");
}

TEST_F(NameInputViewTest, TheCaretFollowsTheTextAndBlinks) {
  NameInputView& v = show("ルメ");
  EXPECT_TRUE(v.isCaretShown());
  // Three quarters of a second falls in the dark half of the blink.
  game.advanceSeconds(0.75);
  EXPECT_FALSE(v.isCaretShown()) << "off for the second half of each second";
  const float before = caretX();
  v.insertText("ナ");
  EXPECT_TRUE(v.isCaretShown()) << "back at once after a change";
  EXPECT_GT(caretX(), before + 10);
  v.setComposition("な");
  // Measured from the same starting point as the check above, so the distance covers the inserted
  // character and the composed one together.
  EXPECT_GT(caretX(), before + 40) << "after the text being composed";
}

}  // namespace

namespace {

// The composed text comes on top of the long name, so the line must scroll for text that is not
// yet part of the name.
TEST_F(NameInputViewTest, ALongNameStaysOneLineAndScrollsToItsEnd) {
  NameInputView& v = show("");
  v.insertText("ルメルメルメルメルメルメルメルメルメルメ");
  v.setComposition("ながいながいなまえのつづき");
  const auto* text =
      dynamic_cast<const engine::Label*>(game.findByTag(NameInputView::kFieldTextTag));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->getLineCount(), 1u);
  EXPECT_FLOAT_EQ(text->getScaleX(), 1.0f) << "scrolled, not shrunk";
  EXPECT_LT(text->getPosition().x, 0) << "its start is scrolled out of the field";
  const engine::Rect field = v.fieldRect();
  // The caret's x is relative to the field, so the field's left edge is added before comparing
  // with its right edge.
  EXPECT_LE(field.origin.x + caretX(), field.maxX()) << "the caret stays in the field";
  // The text's end plus the inset must meet the caret less 2 units, to within half a unit: the
  // view has scrolled to the end of the composed text.
  EXPECT_NEAR(text->getPosition().x + text->getContentSize().width + NameInputView::kTextInset,
              caretX() - 2, 0.5f);
}

}  // namespace

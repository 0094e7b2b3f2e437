// Labels over pictures must read on every shipped picture: the contrast between a label's
// colour and the pixels drawn around its glyphs (its outline, or the picture when it has none)
// is measured on the real frame and must reach 4.5:1 (the common rule for body text).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/ScrollView.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/text/Label.h"
#include "scene/BackgroundLayer.h"
#include "server/VcManager.h"
#include "shop/MovieAdPop.h"
#include "story/BookLayer.h"
#include "story/EvolutionLayer.h"
#include "story/SelectLayer.h"
#include "story/StoryLayer.h"
#include "tests/game/story/StoryTestSupport.h"
#include "ui/HiddenShopLayer.h"
#include "ui/MenuLayer.h"
#include "ui/ReviewLayer.h"
#include "ui/ShareLayer.h"

namespace {

using story_test::StoryGame;

constexpr double kLeastContrast = 4.5;
// The share of the pixels around the glyphs that may fall short (stray stars, anti-aliasing).
constexpr double kShortShare = 0.05;
// The pixels right next to a glyph's edge are what the eye reads it against.
constexpr int kRing = 1;

// Turns an sRGB byte into linear light from 0 to 1, so that the weights in luminance() apply to
// light and not to encoded values. Bytes up to 10 take the straight branch (10 / 255 = 0.039,
// giving about 0.003); from 11 on the power curve applies, so 128 gives about 0.216 and not one
// half.
double channel(std::uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Green counts most and blue least,
// as the eye sees them.
double luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// The order of the arguments does not matter, since the lighter one goes on top. The result runs
// from 1 for equal lights to 1.05 / 0.05 = 21 for white on black. White text reaches 4.5 on a
// ground of about 0.183 or darker.
double contrast(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// measure() gives one label's contrast in the current scene, check() holds it against the limit,
// and checkAllUnder() walks a subtree and calls check() for its visible labels. The tests bring a
// screen up through StoryGame and then call one of the last two.
class LabelContrast : public ::testing::Test, protected StoryGame {
 protected:
  // The contrast that all but kShortShare of the pixels around the label's glyphs reach, in the
  // frame drawn now.
  double measure(engine::Label& label) {
    // Draws a frame first, so that a text, outline or background set just before the call is in
    // lastFrame() when it is rendered again below.
    h().advanceFrames(1);
    const engine::Director& d = h().director();
    engine::SdlOffscreen offscreen;
    // gtest's ASSERT macros need a function that returns void. This one returns a number, so
    // failures are recorded with EXPECT and followed by a return of 0, which also fails the limit
    // in check().
    EXPECT_TRUE(offscreen.isReady());
    if (!offscreen.isReady()) return 0;
    // At the output's own size, where the label's picture maps pixel for pixel.
    const engine::FrameTransform transform = d.getFrameTransform();
    offscreen.renderer().drawFrame(d.lastFrame(), transform, d.getBackgroundColor());
    std::vector<std::uint8_t> frame;
    int fw = 0;
    int fh = 0;
    EXPECT_TRUE(offscreen.renderer().readFrame(frame, fw, fh));
    // With the variable set, the measured frame is kept for a look by eye. The file name is fixed,
    // so the picture that stays is from a later measurement, not from the first.
    if (const char* dir = std::getenv("LUMETIDE_SCREENSHOT_DIR")) {
      EXPECT_TRUE(offscreen.renderer().saveFrame(std::filesystem::path(dir) / "contrast.png"));
    }
    const engine::Texture2D* text = label.getTexture().get();
    EXPECT_NE(text, nullptr);
    if (!text) return 0;
    // The label's draw command is found by the identity of its texture. The loop runs to the end,
    // so with several matches the last one counts.
    const engine::DrawCommand* drawn = nullptr;
    for (const auto& cmd : d.lastFrame().commands()) {
      if (cmd.texture == text) drawn = &cmd;
    }
    EXPECT_NE(drawn, nullptr) << "the label is drawn";
    if (!drawn) return 0;
    // The ink is the colour the label was drawn with, taken from the command and not read from the
    // frame, where glyph edges are mixed with the ground.
    const engine::Color3B ink{drawn->color.r, drawn->color.g, drawn->color.b};
    const double inkLight = luminance(ink.r, ink.g, ink.b);

    const int w = text->width();
    const int hgt = text->height();
    // Outside the texture the answer is 0, so the ring search below may step over the border
    // without checks of its own. Pixels are four bytes with alpha last: for w = 10, the point (2,
    // 1) is at (10 + 2) * 4 + 3 = 51.
    auto alpha = [&](int x, int y) -> int {
      if (x < 0 || y < 0 || x >= w || y >= hgt) return 0;
      return text->pixels()[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(x)) *
                                4 +
                            3];
    };
    // There is no range check here, so callers must first make sure that the point lies inside the
    // frame.
    auto lightAt = [&](int px, int py) {
      const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(fw) +
                             static_cast<std::size_t>(px)) *
                            4;
      return luminance(frame[i], frame[i + 1], frame[i + 2]);
    };
    // A label standing on half a pixel lands a pixel either way: take the place where the
    // glyphs' own pixels show the ink.
    const engine::Vec2 corner =
        transform.toPixels(engine::Vec2{drawn->transform.tx, drawn->transform.ty});
    const int guessLeft = static_cast<int>(std::lround(corner.x));
    // The command's origin is the label's lower left corner, while frame rows count downwards, so
    // the top row is one texture height above it. With the corner at row 300.4 and a texture 40
    // high, the top is 260.
    const int guessTop = static_cast<int>(std::lround(corner.y)) - hgt;
    int left = guessLeft;
    int top = guessTop;
    // Nine places are tried, one pixel each way around the guess. For each, the difference between
    // the frame and the ink is summed over the nearly opaque glyph pixels (alpha 250 and up), and
    // the smallest sum wins. A wrong place would put glyph pixels among the surroundings measured
    // below and spoil the result. On a tie the place tried first stays.
    double bestMiss = 1e9;
    for (int oy = -1; oy <= 1; ++oy) {
      for (int ox = -1; ox <= 1; ++ox) {
        double miss = 0;
        for (int y = 0; y < hgt; ++y) {
          for (int x = 0; x < w; ++x) {
            const int px = guessLeft + ox + x;
            const int py = guessTop + oy + y;
            if (alpha(x, y) < 250 || px < 0 || py < 0 || px >= fw || py >= fh) continue;
            miss += std::fabs(lightAt(px, py) - inkLight);
          }
        }
        if (miss < bestMiss) {
          bestMiss = miss;
          left = guessLeft + ox;
          top = guessTop + oy;
        }
      }
    }
    // Collects the contrast of the pixels around the glyphs. The loops start kRing outside the
    // texture and end as far beyond it, because a glyph may touch its border.
    std::vector<double> seen;
    for (int y = -kRing; y < hgt + kRing; ++y) {
      for (int x = -kRing; x < w + kRing; ++x) {
        // Pixels with even a little alpha are left out, since there the ink is blended into the
        // ground and the value would be neither of the two.
        if (alpha(x, y) != 0) continue;
        bool nearGlyph = false;
        for (int dy = -kRing; dy <= kRing && !nearGlyph; ++dy) {
          for (int dx = -kRing; dx <= kRing && !nearGlyph; ++dx) {
            // Half covered or more counts as glyph. With kRing at 1 this looks at the 3 by 3 block
            // around the pixel, so faint fringe pixels alone do not make a neighbour.
            nearGlyph = alpha(x + dx, y + dy) >= 128;
          }
        }
        const int px = left + x;
        const int py = top + y;
        if (!nearGlyph || px < 0 || py < 0 || px >= fw || py >= fh) continue;
        seen.push_back(contrast(inkLight, lightAt(px, py)));
      }
    }
    EXPECT_FALSE(seen.empty());
    if (seen.empty()) return 0;
    // Sorted from worst to best, the value at the 5 % mark is one that the rest reach or exceed.
    // Of 410 pixels, index 20 is returned and the 20 before it are forgiven; with fewer than 20
    // pixels the index is 0 and the worst one decides.
    std::sort(seen.begin(), seen.end());
    return seen[static_cast<std::size_t>(kShortShare * static_cast<double>(seen.size()))];
  }

  // Measures the label as shipped and, for the record, bare.
  void check(engine::Label& label, const std::string& where) {
    const engine::Color3B outline = label.getOutlineColor();
    const int width = label.getOutlineWidth();
    // The bare label is measured first and its outline put back before the second measurement, so
    // the label leaves this method as it came. The bare value is just printed; the limit applies
    // to the shipped one.
    label.setOutline(outline, 0);
    const double bare = measure(label);
    label.setOutline(outline, width);
    const double shipped = measure(label);
    std::printf("contrast %-34s bare %5.2f  shipped %5.2f\n", where.c_str(), bare, shipped);
    EXPECT_GE(shipped, kLeastContrast) << where;
  }

  // Every label with text that shows under `node`, measured where it stands. Text that runs
  // past the edge of a scroll view is clipped there, so what lies around it cannot be measured.
  int checkAllUnder(engine::Node& node, const std::string& where,
                    const engine::Rect* clip = nullptr) {
    // Counts the labels really measured. Callers compare the result with 0, as a walk that finds
    // nothing would otherwise pass without having tested anything.
    int checked = 0;
    for (const auto& child : node.getChildren()) {
      // A hidden child is skipped with its whole subtree, as its descendants are not drawn either.
      // The visibility of `node` itself is not looked at, so callers have to show it first.
      if (!child->isVisible()) continue;
      auto* label = dynamic_cast<engine::Label*>(child.get());
      if (label && !label->getString().empty()) {
        const std::string& all = label->getString();
        // The name for the report stops at the first line break or after 18 bytes, which is six
        // Japanese characters at three bytes each in UTF-8. Without a line break find() gives
        // npos, and the minimum picks 18.
        const std::string name =
            where + " 「" + all.substr(0, std::min<std::size_t>(all.find('\n'), 18)) + "」";
        const engine::Rect box = label->getWorldBoundingBox();
        // Two opposite corners inside the clip mean that the whole box is inside. A label that is
        // cut off is reported but not counted.
        if (clip &&
            !(clip->containsPoint(box.origin) && clip->containsPoint({box.maxX(), box.maxY()}))) {
          std::printf("contrast %-34s clipped by its scroll view, not measured\n", name.c_str());
        } else {
          check(*label, name);
          ++checked;
        }
      }
      if (auto* view = dynamic_cast<engine::ScrollView*>(child.get())) {
        // From here down the scroll view's own box is the clip and replaces one handed in from
        // further up. Other nodes pass the clip on unchanged.
        const engine::Rect viewBox = view->getWorldBoundingBox();
        checked += checkAllUnder(*child, where, &viewBox);
      } else {
        checked += checkAllUnder(*child, where, clip);
      }
    }
    return checked;
  }
};

TEST_F(LabelContrast, TheMainScreenLabelsReadOnEveryStageBackground) {
  startAt(1, true, false);
  BackgroundLayer* background = nullptr;
  for (const auto& child : scene()->getChildren()) {
    // The layer is found by its type among the scene's direct children.
    if (auto* b = dynamic_cast<BackgroundLayer*>(child.get())) background = b;
  }
  ASSERT_NE(background, nullptr);
  // One EXP-up charge recharging: the timer shows.
  store().setDouble(SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, 0),
                    static_cast<double>(h().wallClock() + 3599));
  engine::Label& exp = *scene()->expLabel();
  engine::Label& recovery = *scene()->recoveryLabel();
  // The game stays at stage 1 and just the picture is swapped, so the same two labels are measured
  // on twelve backgrounds. measure() draws the frame in which the new picture shows.
  for (int stage = 1; stage <= 12; ++stage) {
    background->changeBackground("haikei" + std::to_string(stage) + ".jpg");
    check(exp, "EXP count, haikei" + std::to_string(stage));
    check(recovery, "recovery timer, haikei" + std::to_string(stage));
  }
}

TEST_F(LabelContrast, TheAnswerCaptionsReadOnTheirButtons) {
  startAt(1, true, false);
  SelectLayer* select = scene()->selectLayer();
  // The layer and its question group are shown by hand, without playing a story up to the
  // question.
  select->setVisible(true);
  select->questionGroup()->setVisible(true);
  for (int n = 1; n <= 2; ++n) {
    engine::Label& caption = *select->answerCaption(n);
    // The caption gets a text of its own, since an empty label would have no glyph pixels to
    // measure.
    caption.setString("やさしく見まもる");
    caption.setVisible(true);
    check(caption, "answer caption " + std::to_string(n));
  }
}

TEST_F(LabelContrast, TheShareCaptionsReadUnderTheirCircles) {
  startAt(1, true, true);
  ASSERT_GE(untilPosted(Notifications::kEndEvolution, 4 * story_test::kFramesPerSecond), 0);
  EvolutionLayer* evolution = scene()->evolutionLayer();
  // The popup must be visible together with its parents before its captions can be found in a
  // drawn frame.
  ASSERT_GE(until([&] { return evolution->popupLayer()->isVisibleInHierarchy(); },
                  10 * story_test::kFramesPerSecond),
            0);
  int checked = 0;
  for (const auto& item : evolution->shareMenu()->getChildren()) {
    for (const auto& child : item->getChildren()) {
      if (auto* caption = dynamic_cast<engine::Label*>(child.get())) {
        check(*caption, "share caption " + caption->getString());
        ++checked;
      }
    }
  }
  // The exact count keeps the test from passing when the captions move elsewhere in the tree and
  // the loops find none.
  EXPECT_EQ(checked, 2);
}

// White captions on the coral buttons of the story pages, the question pages and the shop.
TEST_F(LabelContrast, TheCaptionsOfTheStoryAndShopButtonsRead) {
  startAt(1, false, false);
  StoryLayer& story = *scene()->storyLayer();
  // The story comes up by itself after this start; its close menu being enabled shows that it is
  // ready. The group with the button to the next page is then shown by hand.
  ASSERT_GE(until([&] { return story.isVisible() && story.closeMenu()->isEnabled(); },
                  10 * story_test::kFramesPerSecond),
            0);
  story.nextGroup()->setVisible(true);
  EXPECT_GT(checkAllUnder(*story.nextGroup(), "story page"), 0);
  // A finished screen is hidden before the next is measured, because whatever is drawn over a
  // label would be read as its surroundings.
  story.setVisible(false);

  SelectLayer& select = *scene()->selectLayer();
  select.setVisible(true);
  select.pageGroup()->setVisible(true);
  select.questionGroup()->setVisible(false);
  EXPECT_GT(checkAllUnder(*select.pageGroup(), "question page"), 0);
  select.setVisible(false);

  // The host gets its product answers before the shop is opened, so that the packs have a product
  // to name. They share one name and price, as the test is about colours.
  for (int i = 0; i < ShopLayer::kPacks; ++i) {
    const std::string id = ShopLayer::kProductIds[static_cast<std::size_t>(i)];
    h().host().setProduct(
        id, AppBase::Host::StringMap{
                {"Result", "1"}, {"ProductId", id}, {"Name", "100coin"}, {"Price", "¥120"}});
  }
  h().engine().notificationCenter().post(Notifications::kOpenShop);
  frames(2);
  ShopLayer& shop = *scene()->shopLayer();
  for (int row = 0; row < ShopLayer::kPacks; ++row)
    check(*shop.caption(row), "shop pack " + std::to_string(row));
}

TEST_F(LabelContrast, TheShopAndVideoPopupTextsReadOnTheirFrames) {
  startAt(1, true, false);
  h().engine().notificationCenter().post(Notifications::kOpenShop);
  frames(2);
  ShopLayer& shop = *scene()->shopLayer();
  check(*shop.titleLabel(5), "shop row title");
  check(*shop.coinLabel(), "shop balance");
  check(*shop.caption(5), "shop button caption");
  shop.setVisible(false);

  scene()->showMovieAdPopfromButton();
  h().advanceSeconds(0.2);
  MovieAdPop* offer = nullptr;
  // The offer is looked up by type after the 0.2 seconds it is given to appear.
  for (const auto& child : scene()->getChildren()) {
    if (auto* pop = dynamic_cast<MovieAdPop*>(child.get())) offer = pop;
  }
  ASSERT_NE(offer, nullptr);
  for (int tag : {MovieAdPop::kMessageTag, MovieAdPop::kNoteTag}) {
    check(*offer->frame()->getChildByTag<engine::Label>(tag), "video offer " + std::to_string(tag));
  }
}

TEST_F(LabelContrast, EveryTextOfTheSideScreensReadsOnItsFrame) {
  startAt(4, true, false);
  // Marks stages 1 to 4 as reached, in line with the start at stage 4 and the share screen opened
  // for 4 below.
  for (int stage = 1; stage <= 4; ++stage) {
    store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage), true);
  }
  // An item of the limited shop open at this stage. (A locked row is greyed on purpose: an
  // inactive control, which the contrast rule leaves out.)
  VcManager::sharedInstance()->SetServerParams({{"BtnCaption1", "壁紙プレゼント"},
                                                {"ItemScore1", "1"},
                                                {"ItemUrl1", "https://example.org/1"}});
  auto& centre = h().engine().notificationCenter();
  // Each row pairs a way to open a screen with a way to find it. Both are functions, so the screen
  // is looked up after it has been opened.
  const struct {
    const char* name;
    std::function<void()> open;
    std::function<engine::Node*()> screen;
  } screens[] = {
      {"limited shop", [&] { centre.post(Notifications::kOpenHiddenShop); },
       [&] { return scene()->hiddenShopLayer(); }},
      {"menu", [&] { scene()->menuLayer()->open(); }, [&] { return scene()->menuLayer(); }},
      {"diary", [&] { centre.post(Notifications::kOpenBook); },
       [&] { return scene()->bookLayer(); }},
      {"share", [&] { scene()->shareLayer()->open(4); }, [&] { return scene()->shareLayer(); }},
      {"review", [&] { centre.post(Notifications::kOpenReview, std::string("1")); },
       [&] { return scene()->reviewLayer(); }},
  };
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    s.open();
    // One second lets opening movements end before positions and pixels are read.
    h().advanceSeconds(1.0);
    engine::Node* screen = s.screen();
    ASSERT_TRUE(screen->isVisible());
    // At least one label must be fully in view, since clipped ones do not count. The screen is
    // then hidden so that it does not cover the next.
    EXPECT_GT(checkAllUnder(*screen, s.name), 0);
    screen->setVisible(false);
  }
}

// The EXP tank's level must read on every stage: the liquid against the empty glass above it,
// and the first point of EXP already as a line of liquid over the frame's lower rim.
TEST_F(LabelContrast, TheTanksLevelReadsOnEveryStageFromTheFirstPoint) {
  startAt(12, true, false);
  BackgroundLayer* background = nullptr;
  for (const auto& child : scene()->getChildren()) {
    if (auto* b = dynamic_cast<BackgroundLayer*>(child.get())) background = b;
  }
  ASSERT_NE(background, nullptr);
  const float goal = static_cast<float>(exp(12));
  // The tank in frame pixels, y down, one pixel per design unit.
  auto render = [&](float eaten, std::vector<std::uint8_t>& frame, int& fw, int& fh) {
    store().setFloat(SaveKeys::kExp, eaten);
    frames(1);
    const engine::Director& d = h().director();
    engine::SdlOffscreen offscreen;
    ASSERT_TRUE(offscreen.isReady());
    offscreen.renderer().drawFrame(d.lastFrame(), d.getWinSize());
    ASSERT_TRUE(offscreen.renderer().readFrame(frame, fw, fh));
  };
  const engine::Rect box = scene()->expBar()->getWorldBoundingBox();
  // Leaves out 30 columns at either side of the bar. The medians and the count of changed pixels
  // use the same columns.
  const int left = static_cast<int>(box.origin.x) + 30;
  const int right = static_cast<int>(box.maxX()) - 30;
  for (int stage = 1; stage <= 12; ++stage) {
    SCOPED_TRACE(stage);
    background->changeBackground("haikei" + std::to_string(stage) + ".jpg");
    std::vector<std::uint8_t> empty, one, half;
    int fw = 0, fh = 0;
    // Three fills on the same background: empty, one point and half the goal. Comparing them shows
    // what the level itself changes.
    render(0, empty, fw, fh);
    render(1, one, fw, fh);
    render(goal / 2, half, fw, fh);
    // Design coordinates count upwards and frame rows downwards, hence the subtraction: in a frame
    // 1136 high, a bar starting at 200 ends at row 936. The loops below stop just before this row.
    const int bottom = fh - static_cast<int>(box.origin.y);  // the tank's lowest row
    const int height = static_cast<int>(box.size.height);
    auto at = [&](const std::vector<std::uint8_t>& f, int x, int y) {
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(fw) +
                             static_cast<std::size_t>(x)) *
                            4;
      return luminance(f[i], f[i + 1], f[i + 2]);
    };
    // The middle value of the band, so that a few very bright or dark pixels do not shift it as
    // they would a mean. With an even count the upper of the two middle values is taken.
    auto median = [&](const std::vector<std::uint8_t>& f, int fromRow, int toRow) {
      std::vector<double> seen;
      for (int y = fromRow; y < toRow; ++y) {
        for (int x = left; x < right; ++x) seen.push_back(at(f, x, y));
      }
      std::sort(seen.begin(), seen.end());
      return seen[seen.size() / 2];
    };
    // Half full: the lower quarter is liquid, the band under the highlight is glass.
    const double liquid = median(half, bottom - height / 3, bottom - height / 6);
    // For a tank 120 high, the liquid is sampled 20 to 40 rows above the bottom and the glass 75
    // to 90 rows above it, on either side of the half-full level at 60.
    const double glass = median(half, bottom - height * 3 / 4, bottom - height * 5 / 8);
    // Graphics need 3:1 under the common contrast rule, less than the 4.5:1 for text. Liquid and
    // glass may be either way round, lighter or darker.
    EXPECT_GE(contrast(liquid, glass), 3.0) << "liquid " << liquid << ", glass " << glass;
    int changed = 0;
    for (int y = bottom - height / 4; y < bottom; ++y) {
      for (int x = left; x < right; ++x) changed += at(one, x, y) != at(empty, x, y);
    }
    // The changed pixels in the lowest quarter must at least equal one full row of the measured
    // width: 480 for columns 80 to 560. The exact comparison works because equal bytes give equal
    // luminance.
    EXPECT_GE(changed, right - left) << "one point of " << goal << " shows";
  }
}

}  // namespace

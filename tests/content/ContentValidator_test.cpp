/*
 * Tests the content validator, mostly by running it on packs written to disk. A pack test starts
 * from a fresh ContentFixture, which passes as it stands, spoils something in its maps, writes it
 * and looks for the expected problem by file, key and words of the message. A table of breakages
 * drives one parameterised test; separate tests cover exact problem counts and the paths between
 * stages. The sound and look-alike functions are given computed samples and pixels directly, so
 * that levels, seams, colours and outlines can be set exactly.
 */
#include "tools/content/ContentValidator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tests/content/ContentFixture.h"

namespace content {
namespace {

using testing::ContentFixture;
using testing::Node;

struct Rgbf {
  double r, g, b;
};

std::string listing(const Report& r) {
  std::string out;
  for (const auto& p : r.problems()) out += "  " + describe(p) + "\n";
  return out.empty() ? "  (none)\n" : out;
}

// File and key must match exactly, the message only in part. An empty key therefore finds just the
// problems reported without a key, such as a whole file that is missing.
bool has(const Report& r, const std::string& file, const std::string& key,
         const std::string& words) {
  for (const auto& p : r.problems()) {
    if (p.file == file && p.key == key && p.message.find(words) != std::string::npos) return true;
  }
  return false;
}

// The base for the other pack tests: as the untouched pack has no problems, a problem found after
// an edit comes from that edit.
TEST(ContentValidator, ASoundPackHasNoProblems) {
  ContentFixture pack;
  const auto report = ContentValidator(pack.write()).run();
  EXPECT_TRUE(report.empty()) << listing(report);
}

// Sends stage 3 to a question whose answers both lead to stage 5, so nothing leads to stage 4.
void questionSkippingStage4(ContentFixture& pack) {
  // Next 2 makes stage 3 a question stage. Its records in Selects and Questions have to be added
  // as well, or a list such as Selects is reported as missing.
  pack.stage(3)["Next"] = Node::integer(2);
  auto select = Node::dict();
  select["Icon"] = Node::str("");
  select["Texts"] = Node::array({Node::str("どうする？")});
  pack.lists["Selects.plist"]["3"] = select;
  auto answer = Node::dict();
  answer["Answer"] = Node::str("海へ");
  answer["Story"] = Node::str("5");
  auto q = Node::dict();
  q["Question"] = Node::str("どこへ行く？");
  q["Answers"]["1"] = answer;
  q["Answers"]["2"] = answer;
  pack.lists["Questions.plist"]["3"] = q;
}

// Adds food 1 as a branch food with the given param to a stage.
void addBranchFood(ContentFixture& pack, int stage, long param) {
  // Goes behind the fixture's ordinary food, so its problems are keyed Items/1. Food 1 with a Tap
  // of 1 uses pictures the pack already has, which leaves `param` as the only new thing to judge.
  auto i = Node::dict();
  i["Item"] = Node::integer(1);
  i["Param"] = Node::integer(param);
  i["Tap"] = Node::integer(1);
  pack.stage(stage)["Items"].items.push_back(i);
}

// `breakIt` spoils a fresh pack; `file`, `key` and `words` say which problem must follow, in the
// form `has` takes. `name` becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct Breakage {
  const char* name;
  std::function<void(ContentFixture&)> breakIt;
  const char* file;
  const char* key;
  const char* words;
};

void PrintTo(const Breakage& b, std::ostream* os) {
  *os << b.name;
}

class ContentValidatorFinds : public ::testing::TestWithParam<Breakage> {};

TEST_P(ContentValidatorFinds, TheBrokenItemWithItsFileAndKey) {
  ContentFixture pack;
  GetParam().breakIt(pack);
  const auto report = ContentValidator(pack.write()).run();
  // Asks only that the wanted problem is among those found, as one edit may cause several.
  EXPECT_TRUE(has(report, GetParam().file, GetParam().key, GetParam().words))
      << "wanted " << GetParam().file << ": " << GetParam().key << ": …" << GetParam().words
      << "…\ngot:\n"
      << listing(report);
}

// Erasing from `files` makes a picture or sound vanish from disk while the lists still name it,
// and the problem is then keyed by the list entry that needs it. A missing file that no list calls
// for, such as a help page, is reported under its own path with an empty key.
const Breakage kBreakages[] = {
    {"MissingEatingPicture", [](auto& p) { p.files.erase("character/tap_05_01_1.png"); },
     "Lists/Storys.plist", "5/Items/0/Tap", "picture character/tap_05_01_1.png is missing"},
    {"MissingCharacterFrame", [](auto& p) { p.files.erase("character/character_07_3.png"); },
     "Lists/Storys.plist", "7/Character", "character/character_07_3.png is missing"},
    {"MissingFoodFrame", [](auto& p) { p.files.erase("item/item_01_2.png"); }, "Lists/Storys.plist",
     "1/Items/0/Item", "item/item_01_2.png is missing"},
    {"EveryVariantIsNeeded",
     [](auto& p) { p.stage(2)["Items"].items[0]["Tap"] = Node::integer(2); }, "Lists/Storys.plist",
     "2/Items/0/Tap", "character/tap_02_01_2.png is missing"},
    {"UnreachableStage", questionSkippingStage4, "Lists/Storys.plist", "4",
     "stage 4 cannot be reached from stage 1"},
    {"AnswerWithLeadingZero",
     [](auto& p) {
       questionSkippingStage4(p);
       // Must come after the helper, which replaces the whole question record. Answer 2 still
       // holds a good number, so the key has to name answer 1.
       p.lists["Questions.plist"]["3"]["Answers"]["1"]["Story"] = Node::str("04");
     },
     "Lists/Questions.plist", "3/Answers/1/Story", "plain digits"},
    {"QuestionStageWithoutQuestion", [](auto& p) { p.stage(6)["Next"] = Node::integer(2); },
     "Lists/Selects.plist", "", "is missing"},
    {"ZeroVariants", [](auto& p) { p.stage(2)["Items"].items[0]["Tap"] = Node::integer(0); },
     "Lists/Storys.plist", "2/Items/0/Tap", "whole number from 1"},
    {"TextWhereANumberBelongs", [](auto& p) { p.stage(8)["Exp"] = Node::str("lots"); },
     "Lists/Storys.plist", "8/Exp", "whole number"},
    {"ZeroExp", [](auto& p) { p.stage(8)["Exp"] = Node::integer(0); }, "Lists/Storys.plist",
     "8/Exp", "whole number from 1"},
    {"FoodIdOutOfRange", [](auto& p) { p.stage(4)["Items"].items[0]["Item"] = Node::integer(256); },
     "Lists/Storys.plist", "4/Items/0/Item", "from 1 to 255"},
    {"OnlyBranchFood", [](auto& p) { p.stage(6)["Items"].items[0]["Param"] = Node::integer(1); },
     "Lists/Storys.plist", "6/Items", "at least one ordinary food"},
    {"BranchPastTheLastStage", [](auto& p) { addBranchFood(p, 11, 3); }, "Lists/Storys.plist",
     "11/Items/1/Param", "leads to stage 14"},
    {"MissingStageKey", [](auto& p) { p.stage(9).entries.erase("EvolutionTitle"); },
     "Lists/Storys.plist", "9/EvolutionTitle", "is missing"},
    {"MissingBonusRecord", [](auto& p) { p.lists["Storys.plist"].entries.erase("Bonus"); },
     "Lists/Storys.plist", "Bonus", "is missing"},
    {"ItemsNotAnArray", [](auto& p) { p.stage(3)["Items"] = Node::str("rice"); },
     "Lists/Storys.plist", "3/Items", "must be an array"},
    {"BackgroundOfAnotherSize",
     [](auto& p) {
       p.stage(7)["Background"] = Node::str("wide.jpg");
       // The picture is added as well, or it would be reported as missing instead. Its sides are
       // those of haikei1.jpg swapped, 1136 x 852 against 852 x 1136.
       p.files["background/wide.jpg"] = testing::jpegBytes(1136, 852);
     },
     "Lists/Storys.plist", "7/Background", "must be the size of background/haikei1.jpg"},
    {"MissingMusic", [](auto& p) { p.files.erase("Sounds/bgm/stage.mp3"); }, "Lists/Storys.plist",
     "1/Bgm", "sound Sounds/bgm/stage.mp3 is missing"},
    {"SoundThatIsNotMp3", [](auto& p) { p.files["Sounds/se/bite.mp3"] = "RIFF....WAVE"; },
     "Lists/Storys.plist", "1/Se", "is not an MP3"},
    {"MissingIcon", [](auto& p) { p.stage(5)["Icon"] = Node::str("icon_who.png"); },
     "Lists/Storys.plist", "5/Icon", "picture icon/icon_who.png is missing"},
    {"IconTooWide",
     [](auto& p) {
       p.stage(5)["Icon"] = Node::str("icon_big.png");
       p.files["icon/icon_big.png"] = testing::pngBytes(160, 160);
     },
     "Lists/Storys.plist", "5/Icon", "runs into the text"},
    {"IconPageRunsUnderTheButton",
     [](auto& p) {
       p.stage(5)["Icon"] = Node::str("icon_ok.png");
       p.files["icon/icon_ok.png"] = testing::pngBytes(112, 112);
       p.lists["News.plist"]["5"]["Texts"].items[1] =
           Node::str("ながいながい\nさいごのぎょうが、ボタンの下へ");
     },
     "Lists/News.plist", "5/Texts/1", "runs under the button"},
    {"PageWithTooManyLines",
     [](auto& p) {
       p.lists["News.plist"]["2"]["Texts"].items[0] = Node::str("一\n二\n三\n四\n五\n六");
     },
     "Lists/News.plist", "2/Texts/0", "has 6 lines; 5 fit"},
    {"StoryWithoutPages", [](auto& p) { p.lists["News.plist"]["10"]["Texts"] = Node::array({}); },
     "Lists/News.plist", "10/Texts", "at least one page"},
    {"MissingListFile", [](auto& p) { p.lists.erase("News.plist"); }, "Lists/News.plist", "",
     "is missing"},
    {"BrokenListFile",
     [](auto& p) {
       p.lists.erase("Words.plist");
       // Raw text has to go in through `files`, as `toPlistXml` closes every element it opens.
       p.files["Lists/Words.plist"] = "<plist><dict><key>DefName</key>";
     },
     "Lists/Words.plist", "", "cannot be read"},
    {"NameInComeBackReminder",
     [](auto& p) {
       p.lists["Words.plist"]["Push3s"] = Node::array({Node::str("[name]がまってるよ")});
     },
     "Lists/Words.plist", "Push3s/0", "must not contain [name]"},
    {"NameInSharedText",
     [](auto& p) { p.lists["Words.plist"]["Twitter"] = Node::str("[name]です"); },
     "Lists/Words.plist", "Twitter", "post it unreplaced"},
    {"LongComeBackReminder",
     [](auto& p) {
       p.lists["Words.plist"]["Push3s"] =
           Node::array({Node::str("潮だまりで、ごはんが行列をつくって、いまかいまかと首を長くして、"
                                  "あなたの帰りを待っています。")});
     },
     "Lists/Words.plist", "Push3s/0", "does not fit"},
    {"NoComeBackReminder", [](auto& p) { p.lists["Words.plist"]["Push3s"] = Node::array({}); },
     "Lists/Words.plist", "Push3s", "at least one"},
    {"BlankPreFilledName",
     [](auto& p) { p.lists["Words.plist"]["DefName"] = Node::str(" \u3000"); }, "Lists/Words.plist",
     "DefName", "only spaces"},
    {"PreFilledNameOnTwoLines",
     [](auto& p) { p.lists["Words.plist"]["DefName"] = Node::str("ル\nメ"); }, "Lists/Words.plist",
     "DefName", "one line"},
    {"PreFilledNameWiderThanTheStoryBoxesAllow",
     [](auto& p) { p.lists["Words.plist"]["DefName"] = Node::str("ルメルメル"); },
     "Lists/Words.plist", "DefName", "4 columns"},
    {"NameInputPromptOverOneLine",
     [](auto& p) {
       p.lists["Words.plist"]["InputName"] = Node::str("この子に、名前をつけてあげてね");
     },
     "Lists/Words.plist", "InputName", "12 fit"},
    {"MissingEnding", [](auto& p) { p.lists["Endings.plist"].entries.erase("12-2"); },
     "Lists/Endings.plist", "12-2", "is missing"},
    {"EndingOfAnotherStage",
     [](auto& p) {
       // With Next 4 the ending is looked up by the stage number alone, here "9", where Next 3
       // needs the two keys "12-1" and "12-2".
       p.stage(12)["Next"] = Node::integer(4);
       p.stage(9)["Next"] = Node::integer(4);
     },
     "Lists/Endings.plist", "9", "is missing"},
    {"MissingEndingPicture", [](auto& p) { p.files.erase("ending_scene/end.png"); },
     "Lists/Endings.plist", "12-1/Background1", "ending_scene/end.png is missing"},
    {"MissingIntermission", [](auto& p) { p.lists["Narrations.plist"].entries.erase("Evolute_6"); },
     "Lists/Narrations.plist", "Evolute_6", "is missing"},
    {"ShortOpening",
     [](auto& p) { p.lists["Narrations.plist"]["Opening"]["Text"] = Node::str("みじかい"); },
     "Lists/Narrations.plist", "Opening/Text", "at least 20"},
    {"MissingNarrationMusic", [](auto& p) { p.files.erase("Sounds/bgm/story.mp3"); },
     "Lists/Narrations.plist", "Opening/Bgm", "Sounds/bgm/story.mp3 is missing"},
    {"MissingSheetFrame", [](auto& p) { p.sheetFrames.erase("skip.png"); }, "image.plist",
     "frames/skip.png", "frame is missing"},
    {"PopupFrameOfTheWrongSize",
     [](auto& p) {
       p.sheetFrames["popup_s.png"] = {560, 300};
     },
     "image.plist", "frames/popup_s.png", "needs 580 x 300"},
    {"PressedButtonOfAnotherSize",
     [](auto& p) {
       // One column more than the 40 x 40 of the frame it is paired with, so even the smallest
       // difference counts.
       p.sheetFrames["btn_l_off.png"] = {41, 40};
     },
     "image.plist", "frames/btn_l_off.png", "must be the size of btn_l_on.png"},
    {"TooSmallFadeSprite",
     [](auto& p) {
       p.sheetFrames["fadein.png"] = {64, 64};
     },
     "image.plist", "frames/fadein.png", "cover"},
    {"SheetTextureOfAnotherSize", [](auto& p) { p.files["image.png"] = testing::pngBytes(64, 64); },
     "image.plist", "metadata/size", "is not the texture's size"},
    {"MissingHelpPage", [](auto& p) { p.files.erase("help/help_3.png"); }, "help/help_3.png", "",
     "is missing"},
    {"MissingPostcard", [](auto& p) { p.files.erase("sns/sns_11.jpg"); }, "sns/sns_11.jpg", "",
     "is missing"},
    {"MissingSharePicture", [](auto& p) { p.files.erase("share/pb_line.png"); },
     "share/pb_line.png", "", "is missing"},
    {"MissingLimitedShopPicture", [](auto& p) { p.files.erase("hiddenshop/close_button.png"); },
     "hiddenshop/close_button.png", "", "is missing"},
    {"LockPictureOfAnotherSize",
     [](auto& p) {
       p.files["hiddenshop/hidden_shop_button_locked.png"] = testing::pngBytes(500, 120);
     },
     "hiddenshop/hidden_shop_button_locked.png", "", "size of the button"},
    {"StageMusicThatCannotBeDecoded",
     [](auto& p) { p.files["Sounds/bgm/stage.mp3"] = testing::mp3Bytes(); }, "Lists/Storys.plist",
     "1/Bgm", "Sounds/bgm/stage.mp3 cannot be decoded"},
    {"BonusMusicThatCannotBeDecoded",
     [](auto& p) { p.files["Sounds/bgm/bonus.mp3"] = testing::mp3Bytes(); }, "Lists/Storys.plist",
     "Bonus/Bgm", "cannot be decoded"},
    {"AStageWithTheMusicOfTheStageBefore",
     [](auto& p) { p.stage(7)["Bgm"] = Node::str(testing::stageMusic(6)); }, "Lists/Storys.plist",
     "7/Bgm", "plays stage6.mp3 as stage 6 does"},
    {"MissingFixedEffect", [](auto& p) { p.files.erase("Sounds/se/evolution_end.mp3"); },
     "Sounds/se/evolution_end.mp3", "", "is missing"},
    {"MissingBonusFood", [](auto& p) { p.files.erase("item/item_bonus.png"); },
     "Lists/Storys.plist", "Bonus", "item/item_bonus.png is missing"},
    {"MissingTitleBackground", [](auto& p) { p.files.erase("background/title.jpg"); },
     "background/title.jpg", "", "is missing"},
    // A form walking lowest stands its middle 84 above the buttons' tops.
    {"AFormDrawnIntoTheButtonRow",
     [](auto& p) {
       // Row 214 lies 84 below the middle, 130, of a picture 260 high, so it just reaches the
       // buttons; the fixture's row 200 lies 70 below and stays clear. Only the second frame is
       // changed, so a check of the first alone would miss it.
       p.files["character/character_04_2.png"] = testing::drawnPngBytes(260, 260, 214);
     },
     "Lists/Storys.plist", "4/Character", "draws down to row 214"},
    // The bonus treat drawn as food 1 is: a player could not tell them apart.
    {"AFoodLikeAnother",
     [](auto& p) {
       // Size, colour, lowest row and the default share of 0.5 all equal those of item_01.png. The
       // fixture keeps the two apart by colour and by a share of 0.8.
       p.files["item/item_bonus.png"] = testing::drawnPngBytes(96, 96, 80, {0xf0, 0xd0, 0x40});
     },
     "item/item_01.png", "", "looks like item/item_bonus.png at the size drawn in play"},
    // Form 5 drawn as form 4 but a shade darker is still form 4 to a player.
    {"AFormLikeAnother",
     [](auto& p) {
       // Share 0.4 is what the fixture gives forms 4 to 6, so only the colour kept form 5 apart
       // from form 4. This moves it from the second colour to one near form 4's 0xd0, 0x40, 0x40.
       p.files["character/character_05_1.png"] =
           testing::drawnPngBytes(260, 260, 200, {0xc0, 0x38, 0x38}, 0.4);
     },
     "character/character_04_1.png", "", "looks like character/character_05_1.png"},
    {"AFoodThatCannotBeDecoded",
     [](auto& p) { p.files["item/item_01.png"] = testing::pngBytes(96, 96); }, "item/item_01.png",
     "", "cannot be decoded"},
    {"AnEatingPictureDrawnIntoTheButtonRow",
     [](auto& p) { p.files["character/tap_06_01_1.png"] = testing::drawnPngBytes(260, 260, 250); },
     "Lists/Storys.plist", "6/Items/0/Tap", "covers the button row"},
};

INSTANTIATE_TEST_SUITE_P(Breakages, ContentValidatorFinds, ::testing::ValuesIn(kBreakages),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ContentValidator, EveryStageHasItsOwnMusicAndALongStageALongLoop) {
  ContentFixture pack;
  // Stages 2 and 9 are not neighbours, so finding this takes a comparison with earlier stages and
  // not just with the one before.
  pack.stage(9)["Bgm"] = Node::str(testing::stageMusic(2));
  // 600 EXP at 1.5 a food: about 40 minutes, longer than the 190 s loop may repeat.
  pack.stage(11)["Exp"] = Node::integer(600);
  const auto report = ContentValidator(pack.write()).run();
  EXPECT_TRUE(has(report, "Lists/Storys.plist", "9/Bgm", "as stage 2 does")) << listing(report);
  EXPECT_TRUE(has(report, "Lists/Storys.plist", "11/Bgm", "must last 300.0 to")) << listing(report);
  // Exactly two: the repeated track and the short loop are each reported once, and the long stage
  // upsets nothing else.
  EXPECT_EQ(report.problems().size(), 2u) << listing(report);
}

// A tone at a quarter of the rate, sampled 45 degrees off its crests: every sample is 3 dB
// under the wave's true peak.
TEST(ContentValidator, TruePeakSeesBetweenTheSamples) {
  DecodedSound sound;
  sound.rate = 8000;
  sound.channels = 1;
  for (int f = 0; f < 8000; ++f) {
    // Each sample is 0.95 * sin 45 degrees in size, about 0.67 or -3.5 dB, while the wave itself
    // reaches 0.95, about -0.45 dB.
    sound.samples.push_back(static_cast<float>(0.95 * std::sin(M_PI / 2 * f + M_PI / 4)));
  }
  EXPECT_NEAR(truePeakDb(sound), 20 * std::log10(0.95), 0.2);
  float samplePeak = 0;
  for (float v : sound.samples) samplePeak = std::max(samplePeak, std::abs(v));
  // The samples alone stay under the limit, so a check that read only them would let this tone
  // through.
  EXPECT_LT(20 * std::log10(samplePeak), ContentValidator::kTruePeakDb);
}

// A tone of whole cycles that loops seamlessly, `seconds` long, stereo at a low rate.
DecodedSound tone(double seconds) {
  DecodedSound sound;
  sound.rate = 4000;
  sound.channels = 2;
  // The cast drops part of a frame, so whole seconds are the lengths sure to end on a full cycle:
  // 200 s is 800000 frames, or 20000 cycles.
  const auto frames = static_cast<std::size_t>(seconds * 4000);
  for (std::size_t f = 0; f < frames; ++f) {
    // 100 Hz: 40 frames a cycle, so every whole second ends where it began.
    const auto v = static_cast<float>(0.3 * std::sin(2 * M_PI * static_cast<double>(f % 40) / 40));
    // Left and right get the same value, so `samples` holds two entries a frame and 8000 a second.
    // The edits in the loop cases count in these entries.
    sound.samples.push_back(v);
    sound.samples.push_back(v);
  }
  return sound;
}

TEST(ContentValidator, LoopProblems) {
  // Each case changes a fresh `tone` in place and lists the words expected in its problems; an
  // empty list means the loop must pass.
  struct Case {
    const char* name;
    double seconds;
    std::function<void(DecodedSound&)> change;
    std::vector<std::string> words;  // one per problem, in order
  };
  // The two silence cases blank 8000 entries, one second, at one end. The length stays at 200 s,
  // which passes, so the seam is all that can fail.
  const std::vector<Case> cases = {
      {"seamless", 200, [](DecodedSound&) {}, {}},
      {"at the shortest", ContentValidator::kLoopMinSeconds, [](DecodedSound&) {}, {}},
      {"too short", 150, [](DecodedSound&) {}, {"lasts 150.0 s"}},
      {"too long", 500, [](DecodedSound&) {}, {"lasts 500.0 s"}},
      {"ends in silence",
       200,
       [](DecodedSound& s) { std::fill(s.samples.end() - 8000, s.samples.end(), 0.0f); },
       {"does not loop smoothly"}},
      {"starts from silence",
       200,
       [](DecodedSound& s) { std::fill(s.samples.begin(), s.samples.begin() + 8000, 0.0f); },
       {"does not loop smoothly"}},
      // A downbeat 4 dB over the tail before it, heard within 50 ms of the seam.
      {"starts louder than it ends",
       200,
       [](DecodedSound& s) {
         // 800 entries are 400 frames, or 0.1 s, which covers the 50 ms with room to spare. The
         // factor 1.6 is about 4.1 dB and lifts the crest from 0.3 to 0.48.
         for (std::size_t i = 0; i < 800; ++i) s.samples[i] *= 1.6f;
       },
       {"does not loop smoothly"}},
      {"a step at the seam",
       200,
       [](DecodedSound& s) {
         // Shifts the second half up, starting on a whole frame as half of 1600000 is even. The
         // end then sits 0.15 too high beside the untouched start, which makes the jump at the
         // seam. The equal jump in the middle must add no problem, since just one is expected.
         for (auto it = s.samples.begin() + static_cast<long>(s.samples.size() / 2);
              it != s.samples.end(); ++it) {
           *it += 0.15f;
         }
       },
       {"clicks where it loops"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedSound sound = tone(c.seconds);
    c.change(sound);
    const auto problems = loopProblems(sound);
    // The counts must match before the loop below may index `words` by problem. `front()` needs a
    // non-empty list, hence the test before it.
    ASSERT_EQ(problems.size(), c.words.size()) << (problems.empty() ? "" : problems.front());
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_NE(problems[i].find(c.words[i]), std::string::npos) << problems[i];
    }
  }
}

TEST(ContentValidator, ARealLoopDecodesToItsLength) {
  ContentFixture pack;
  const auto images = pack.write();
  const auto sound = decodeMp3(images / "Sounds/bgm/stage.mp3");
  ASSERT_TRUE(sound);
  // 190 s of tone at 24 kbit/s: enough room in the first frame for the encoder's gapless tag,
  // so its delay and padding are left out and the seam is measured where a player hears it.
  EXPECT_NEAR(sound->seconds(), 190.0, 0.25);
  EXPECT_TRUE(loopProblems(*sound).empty());
  // The other side of the test: a file with the first bytes of an MP3 but nothing to decode must
  // give an empty result, not a sound of no length.
  EXPECT_FALSE(decodeMp3(images / "Sounds/bgm/story.mp3")) << "a stand-in header only";
}

TEST(ContentValidator, ABranchStageReachesEveryBranch) {
  // Stage 2 branches to 3, 4 or 5 by food; 3 and 4 then skip ahead to 6, so only the branch
  // foods lead to 4 and 5.
  ContentFixture pack;
  // Next 1 lets the food decide. The ordinary food leads to 3, and the two added ones, with params
  // 2 and 3, to 2 + 2 = 4 and 2 + 3 = 5.
  pack.stage(2)["Next"] = Node::integer(1);
  addBranchFood(pack, 2, 2);
  addBranchFood(pack, 2, 3);
  questionSkippingStage4(pack);  // 3 -> 5 only
  // Must follow the helper, which writes the whole question. Stage 3 now goes to 6 or 5, so the
  // food with param 2 is the one way to stage 4; were branch foods ignored, stage 4 would be
  // reported as unreachable.
  pack.lists["Questions.plist"]["3"]["Answers"]["1"]["Story"] = Node::str("6");
  const auto report = ContentValidator(pack.write()).run();
  EXPECT_TRUE(report.empty()) << listing(report);
}

TEST(ContentValidator, ReportsEveryProblemNotJustTheFirst) {
  ContentFixture pack;
  pack.files.erase("character/tap_03_01_1.png");
  pack.files.erase("character/tap_04_01_1.png");
  pack.sheetFrames.erase("pb_close.png");
  const auto report = ContentValidator(pack.write()).run();
  // Two faults in Storys and one in the sheet: the run must go on after the first within a list,
  // and from one file to the next.
  EXPECT_EQ(report.problems().size(), 3u) << listing(report);
}

// A w x h picture in `rgb`, opaque where `inside(x, y)` holds (x and y from 0 to 1), with an
// ink outline `ink` pixels wide round it.
std::vector<std::uint8_t> picture(int w, int h, Rgbf rgb,
                                  const std::function<bool(double, double)>& inside, int ink = 0,
                                  bool shaded = false) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  // Tests the pixel's centre, scaled to 0 to 1, so one shape function serves any size: at width
  // 96, x = 0 is tested at about 0.005. A point off the picture counts as outside, so a shape cut
  // by the border gets its outline there too.
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && inside((x + 0.5) / w, (y + 0.5) / h);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!in(x, y)) continue;
      bool edge = false;
      // A pixel is outline when a step of up to `ink` pixels left, right, up or down leaves the
      // shape, so the outline grows inwards and the shape keeps its size. With `ink` 0 the loop
      // does not run.
      for (int d = 1; d <= ink && !edge; ++d) {
        edge = !in(x - d, y) || !in(x + d, y) || !in(x, y - d) || !in(x, y + d);
      }
      // A shaded picture darkens towards its foot, as the drawings' soft light does.
      const double light = shaded ? 1.15 - 0.3 * y / h : 1.0;
      // The clamp is needed: at the top 255 * 1.15 is about 293, and converting a double too large
      // for a byte is undefined. The light falls to about 0.85 at the foot.
      auto channel = [&](double c) {
        return static_cast<std::uint8_t>(std::clamp(c * light, 0.0, 255.0));
      };
      auto* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                     static_cast<std::size_t>(x)) *
                    4];
      if (edge) {
        p[0] = 0x3b, p[1] = 0x2b, p[2] = 0x4f;
      } else {
        p[0] = channel(rgb.r), p[1] = channel(rgb.g), p[2] = channel(rgb.b);
      }
      p[3] = 0xff;
    }
  }
  return px;
}

// Measured in sides of the picture, so it spans 80 % of any size: about 77 pixels at 96.
bool disc(double x, double y) {
  return std::hypot(x - 0.5, y - 0.5) < 0.4;
}

Glance glance(int size, Rgbf rgb, const std::function<bool(double, double)>& inside, int ink = 0,
              bool shaded = false) {
  // Fails the calling test if the picture shows nothing, but goes on with an empty Glance, so the
  // caller has a value to compare in either case.
  const auto g = glanceAt(size, size, picture(size, size, rgb, inside, ink, shaded));
  EXPECT_TRUE(g.has_value());
  return g.value_or(Glance{});
}

TEST(LookAlikes, APictureIsTakenForOneOfItsShapeAndColourAtItsSize) {
  constexpr Rgbf gold{255, 210, 63}, blue{80, 120, 230};
  const Glance goldDisc = glance(96, gold, disc);
  // Outlined in ink and shaded, or a little smaller, it is the same disc to a player.
  EXPECT_TRUE(likeness(goldDisc, glance(96, gold, disc, 3, true)).tooAlike());
  EXPECT_TRUE(likeness(goldDisc, glance(96, gold,
                                        [](double x, double y) {
                                          return std::hypot(x - 0.5, y - 0.5) < 0.34;
                                        }))
                  .tooAlike());
  // Another colour, another outline or another size tells it apart.
  EXPECT_FALSE(likeness(goldDisc, glance(96, blue, disc)).tooAlike());
  // A gold bar, 0.24 of the side wide and the full height: colour and picture size equal the
  // disc's, so the outline alone must tell them apart.
  EXPECT_FALSE(
      likeness(goldDisc,
               glance(96, gold, [](double x, double) { return std::fabs(x - 0.5) < 0.12; }))
          .tooAlike());
  EXPECT_FALSE(likeness(goldDisc, glance(260, gold, disc)).tooAlike());
}

TEST(LookAlikes, AnIntendedPairIsLeftAloneAndEveryOtherPairNamed) {
  constexpr Rgbf gold{255, 210, 63}, pink{255, 180, 210};
  // a and b are gold discs, c and d pink ones; outline and shading vary so that each pair is alike
  // but not equal. The four pairs of a gold with a pink disc must stay out of the result.
  const std::vector<std::pair<std::string, Glance>> pictures = {
      {"a.png", glance(96, gold, disc)},
      {"b.png", glance(96, gold, disc, 3)},
      {"c.png", glance(96, pink, disc)},
      {"d.png", glance(96, pink, disc, 2, true)},
  };
  // The intended pair is named d, c while the pictures come as c, d, so its order must not matter.
  const auto found = lookAlikes(pictures, {{"d.png", "c.png"}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, "a.png");
  EXPECT_EQ(found[0].second, "b.png");
  EXPECT_EQ(lookAlikes(pictures, {}).size(), 2u);
}

TEST(LookAlikes, APictureOfOnlyAFaintShadowShowsNothing) {
  auto px = picture(96, 96, {40, 40, 60}, disc);
  // Every fourth byte is alpha: 255 becomes 63 and 0 stays 0. The disc keeps its shape and colour,
  // so faintness alone must make it count as nothing.
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = static_cast<std::uint8_t>(px[i] / 4);
  EXPECT_FALSE(glanceAt(96, 96, px).has_value());
  EXPECT_FALSE(glanceAt(96, 96, {}).has_value());
}

TEST(ContentValidator, AMissingFolderIsOneProblem) {
  const auto report = ContentValidator("/nonexistent/lumetide/Images").run();
  // Stops before `problems()[0]` is read if the report is empty. A folder that is not there must
  // give this one problem, and not one more for each file expected in it.
  ASSERT_EQ(report.problems().size(), 1u);
  EXPECT_EQ(report.problems()[0].message, "is not a folder");
}

}  // namespace
}  // namespace content

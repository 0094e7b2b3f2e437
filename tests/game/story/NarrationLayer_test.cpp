/*
 * Runs a NarrationLayer alone in a scene and checks a narration from the notification that opens
 * it to the one that closes it. A test builds the scene once, posts kOpenNarration with a key of
 * the narration list, then lets frames pass or taps the skip menu. Expected texts and tracks are
 * read from Lists/Narrations.plist, while durations and opacities are fixed numbers here. How a
 * narration ended is read from the count of kCloseNarration posts and from the state of the
 * recording audio engine.
 */
#include "story/NarrationLayer.h"

#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "core/SoundManager.h"
#include "engine/content/FileUtils.h"
#include "tests/game/story/StoryTestSupport.h"

using engine::RecordingAudioEngine;
using story_test::kFramesPerSecond;
using story_test::StoryGame;

namespace {

struct NarrationLayerTest : ::testing::Test, StoryGame {
  // The list is loaded on the first call and kept for the whole process, so the returned reference
  // outlives the test. The key has to be in the list.
  const engine::PlistValue& narration(const std::string& key) {
    static const auto list = engine::loadPlist("Lists/Narrations.plist");
    return *list.find(key);
  }
  // The game's content and pictures loaded, and a scene that holds nothing but a narration
  // layer, as the title scene holds one.
  NarrationLayer* narrationScene() {
    startAt(1, true, false);
    auto scene = engine::Scene::create();
    auto layer = NarrationLayer::create();
    // After the return only the scene holds the layer, so the raw pointer is good as long as the
    // scene keeps its child.
    NarrationLayer* raw = layer.get();
    scene->addChild(layer);
    h().runScene(scene);
    return raw;
  }
  // Going through the notification also covers the layer's subscription. Delivery is immediate:
  // the tests look at the layer right after this call, without a frame in between.
  void open(const std::string& key) {
    h().engine().notificationCenter().post(Notifications::kOpenNarration, key);
  }
};

// One layer plays all four cases in turn, so a state left behind by one would fail the next.
// Ending_12-2, for instance, has to start at opacity 160 although Ending_9 has just faded the same
// backdrop to 0.
TEST_F(NarrationLayerTest, KindsDecideNameSkipBackdropAndEnd) {
  struct Case {
    std::string key;
    bool opening, intermission, nameReplaced, skippable;
    std::uint8_t backdrop;
  };
  NarrationLayer* n = narrationScene();
  for (const Case& c : {Case{"Opening", true, false, false, true, 255},
                        Case{"Evolute_2", false, true, true, true, 255},
                        Case{"Ending_9", false, false, true, false, 160},
                        Case{"Ending_12-2", false, false, true, false, 160}}) {
    SCOPED_TRACE(c.key);
    open(c.key);
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->isOpening(), c.opening);
    EXPECT_EQ(n->isIntermission(), c.intermission);
    const std::string text = Tables::textOf(narration(c.key), "Text");
    EXPECT_EQ(n->scrollLabel()->getString(),
              c.nameReplaced ? GameManager::RepraceCharacterName(text) : text);
    EXPECT_EQ(n->skipMenu()->isVisible(), c.skippable);
    EXPECT_EQ(n->backdrop()->getOpacity(), c.backdrop);
    EXPECT_EQ(game.audio().musicFile(), "Sounds/bgm/" + Tables::textOf(narration(c.key), "Bgm"));
    EXPECT_EQ(game.audio().musicState(), RecordingAudioEngine::MusicState::Playing);
    // Its end: at once for the opening and the intermissions, after a fade for the endings.
    const int scrolled = untilPosted(Notifications::kCloseNarration, 40 * kFramesPerSecond);
    // Both kinds scroll for 30 seconds and the endings take two more before they post, which makes
    // 32. The limit of 40 leaves room for a late close to show up as a wrong frame count.
    EXPECT_EQ(scrolled, c.skippable ? 30 * kFramesPerSecond : 32 * kFramesPerSecond);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(game.audio().musicState(), RecordingAudioEngine::MusicState::Stopped);
    if (!c.skippable) {
      EXPECT_EQ(n->backdrop()->getOpacity(), 0) << "faded out";
    }
  }
}

TEST_F(NarrationLayerTest, ASkipClosesTheOpeningAndTheIntermissionAtOnce) {
  NarrationLayer* n = narrationScene();
  for (const char* key : {"Opening", "Evolute_5"}) {
    SCOPED_TRACE(key);
    open(key);
    seconds(3);
    // The log keeps the closes of earlier passes, so the second key starts from 1 and must reach
    // 2; a fixed number would fit only the first.
    const std::size_t closes = h().posted().count(Notifications::kCloseNarration);
    // Drops the events of the opening, so that the list below holds the button's sound alone.
    game.audio().clearEvents();
    tapMenu(*n->skipMenu());
    EXPECT_EQ(h().posted().count(Notifications::kCloseNarration), closes + 1);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(game.audio().effectsPlayed(), std::vector<std::string>{"Sounds/se/btn.mp3"});
    EXPECT_EQ(game.audio().musicState(), RecordingAudioEngine::MusicState::Stopped);
    // Runs past the point where the scroll would have ended by itself, 30 seconds after the
    // opening. A scroll still running after the skip would post its close in this time.
    seconds(30);
    EXPECT_EQ(h().posted().count(Notifications::kCloseNarration), closes + 1) << "no second close";
  }
}

TEST_F(NarrationLayerTest, AnEndingCannotBeSkipped) {
  NarrationLayer* n = narrationScene();
  open("Ending_10");
  seconds(1);
  // An ending hides this menu; a tap aimed at it must still leave the narration running.
  tapMenu(*n->skipMenu());
  EXPECT_TRUE(n->isVisible());
  EXPECT_EQ(h().posted().count(Notifications::kCloseNarration), 0u);
}

TEST_F(NarrationLayerTest, ATextTallerThanTheScreenScrollsThroughCompletely) {
  NarrationLayer* n = narrationScene();
  open("Opening");
  engine::Label* label = n->scrollLabel();
  const float H = GameManager::height();
  const float tall = label->getContentSize().height;
  ASSERT_GT(tall, H) << "the opening is longer than the window";
  EXPECT_FLOAT_EQ(label->getDimensions().height, tall) << "boxed to its own height";
  EXPECT_FLOAT_EQ(label->getDimensions().width, GameManager::width() * 0.8f);
  EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.5f, 1.0f));
  EXPECT_FLOAT_EQ(label->getPosition().x, GameManager::center().x);
  EXPECT_FLOAT_EQ(label->getPosition().y, 0) << "its top edge starts at the bottom";

  seconds(15);
  // The label is anchored at its top edge, which travels from 0 to H + tall at constant speed, so
  // half the time gives half the way. With H at 1000 and tall at 1400 it would stand at 1200.
  EXPECT_NEAR(label->getPosition().y, (H + tall) / 2, 0.5);
  // Stops one frame short of 30 seconds. Together with the single frame below, this ties the close
  // to the very frame in which the bottom edge, y - tall, reaches H.
  frames(15 * kFramesPerSecond - 1);
  EXPECT_LT(label->getPosition().y - tall, H) << "the last line is still on screen";
  EXPECT_EQ(h().posted().count(Notifications::kCloseNarration), 0u);
  frames(1);
  EXPECT_FLOAT_EQ(label->getPosition().y - tall, H) << "the last line has left the top";
  EXPECT_EQ(h().posted().count(Notifications::kCloseNarration), 1u);
}

TEST_F(NarrationLayerTest, EveryNarrationStartsBelowTheScreenAgain) {
  NarrationLayer* n = narrationScene();
  open("Evolute_3");
  seconds(10);
  tapMenu(*n->skipMenu());
  // No frame runs between the skip and this opening, so the label's position has to be reset by
  // the opening itself and not by a later update.
  open("Evolute_4");
  EXPECT_FLOAT_EQ(n->scrollLabel()->getPosition().y, 0);
  EXPECT_EQ(n->scrollLabel()->getString(),
            GameManager::RepraceCharacterName(Tables::textOf(narration("Evolute_4"), "Text")));
}

TEST_F(NarrationLayerTest, ANarrationsMusicIsSilentInTheBackgroundAndComesBackAfter) {
  NarrationLayer* n = narrationScene();
  auto& audio = game.audio();
  for (const char* key : {"Opening", "Evolute_2", "Ending_9"}) {
    SCOPED_TRACE(key);
    // The stage's music is held by the scene while a narration plays its own.
    GameManager::sharedInstance().SetBgmSuspended(true);
    open(key);
    seconds(2);
    const std::string track = "Sounds/bgm/" + Tables::textOf(narration(key), "Bgm");
    ASSERT_EQ(audio.musicFile(), track);
    game.app().applicationDidEnterBackground();
    EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Paused);
    game.app().applicationWillEnterForeground();
    EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Playing);
    EXPECT_EQ(audio.musicFile(), track) << "the narration's own track, from where it was";
    // The last event has to be a resume, since playing the track anew would start it from the
    // beginning.
    EXPECT_EQ(audio.events().back().kind, RecordingAudioEngine::Event::Kind::ResumeMusic);
    // Closed by a direct call because the ending has no visible skip menu. The three seconds cover
    // the two-second fade of an ending before the next key opens.
    n->actionClose();
    seconds(3);
  }
}

TEST_F(NarrationLayerTest, MusicAskedForInTheBackgroundWaitsForTheReturn) {
  narrationScene();
  auto& audio = game.audio();
  game.app().applicationDidEnterBackground();
  // A host callback may start a narration while the game is away.
  open("Evolute_3");
  // The track is already set but held, so nothing sounds until the game is back in front.
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Paused);
  game.app().applicationWillEnterForeground();
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Playing);
  EXPECT_EQ(audio.musicFile(), "Sounds/bgm/" + Tables::textOf(narration("Evolute_3"), "Bgm"));

  // Music a scene pauses while away stays paused on return.
  game.app().applicationDidEnterBackground();
  // This pause comes from the game and not from the change to the background, so the return must
  // not undo it.
  SoundManager::pauseMusic();
  game.app().applicationWillEnterForeground();
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Paused);
}

}  // namespace

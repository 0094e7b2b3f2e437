/*
 * Drives the main game scene with simulated frames and taps, then checks what it leaves in the
 * settings store, on the nodes and in the audio engine. Wall clock and frames advance separately:
 * food, charge and share times follow the clock but are acted on when a frame runs, while the
 * awake timer follows frames. All but the fresh-install test use GameSceneTest, which starts past
 * the opening and keeps a raw scene pointer. A restart builds another scene, so the pointer must
 * be fetched again before it is used. State is often set up by writing straight to the store,
 * which the running scene then has to honour.
 */
#include "scene/GameScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/Tables.h"
#include "engine/base/MessageBox.h"
#include "engine/director/Director.h"
#include "tests/game/support/GameFixture.h"

using engine::RecordingAudioEngine;
using engine::Vec2;
using testing_support::GameFixture;

namespace {

// The ASSERT in SetUp keeps a test body from running at all when no scene came up, so the tests
// use the pointer without checking it.
struct GameSceneTest : ::testing::Test {
  GameFixture game;
  GameScene* scene = nullptr;

  void SetUp() override {
    game.launchPastOpening();
    scene = game.gameScene();
    ASSERT_NE(scene, nullptr);
  }
  engine::SettingsStore& store() { return game.h().settings(); }
  // One second of wall clock and of frames.
  void passSeconds(int seconds) {
    // The clock moves before the frames, so the sixty frames of a second already see the new time.
    // Going second by second, rather than in one jump, lets items due at different seconds come
    // out in their turn.
    for (int i = 0; i < seconds; ++i) {
      game.h().advanceWallClock(1);
      game.h().advanceFrames(60);
    }
  }
  // Counts by the sprite's visibility, which a bite takes away, and not by the item id.
  int visibleFood() const {
    int n = 0;
    for (int i = 0; i < 15; ++i) n += scene->food(i)->foodSprite()->isVisible() ? 1 : 0;
    return n;
  }
  // Uses the world bounding box because taps are given in world positions, while a node's own
  // position is relative to its parent.
  Vec2 centreOf(const engine::Node& n) const {
    const engine::Rect r = n.getWorldBoundingBox();
    return {r.midX(), r.midY()};
  }
  // Taps the first visible food of the lowest slot; returns the slot or -1.
  int tapSomeFood() {
    // The slot is returned whether or not the scene accepted the tap, so a caller has to read the
    // EXP or the character's state to learn if anything was eaten.
    for (int i = 0; i < 15; ++i) {
      auto* sprite = scene->food(i)->foodSprite();
      if (sprite->isVisible()) {
        game.h().tap(centreOf(*sprite));
        return i;
      }
    }
    return -1;
  }
  // The gain of one ordinary food at that stage, before any doubling or awake bonus.
  float small(int stage) { return Tables::floatOf(game.stageRecord(stage), "Small"); }
};

}  // namespace

TEST(GameSceneFreshInstall, FillsTheSlotsOneByOneFourSecondsApart) {
  GameFixture game;
  game.launch();
  GameScene* scene = game.gameScene();
  ASSERT_NE(scene, nullptr);
  // The count check in the loop below keeps the first sighting of each slot; later passes leave it
  // alone.
  std::map<int, std::int64_t> appeared;  // slot -> wall time
  const std::int64_t start = game.h().wallClock();
  // Runs with the clock still at start, so slot 0 is recorded at offset 0.
  game.h().advanceFrames(2);
  // Slot 14 is due at 4 * 14 = 56 s, so 70 s leaves some room and still ends the loop if a slot
  // stays empty.
  for (int s = 0; s < 70 && appeared.size() < 15; ++s) {
    for (int i = 0; i < 15; ++i) {
      if (!appeared.count(i) && scene->food(i)->itemId() != 0) appeared[i] = game.h().wallClock();
    }
    game.h().advanceWallClock(1);
    game.h().advanceFrames(60);
  }
  ASSERT_EQ(appeared.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(appeared[i] - start, 4 * i) << "slot " << i;
  EXPECT_EQ(game.h().settings().getInt(SaveKeys::kMainSceneCount), 1);
  EXPECT_TRUE(game.h().settings().getBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1)))
      << "the first frame starts the stage-1 story";
}

// Each respawn is queued behind the latest one and not timed from its own bite. With the clock
// held at t, the first food eaten is due at t + 24, the second at t + 30 and the third at t + 36.
TEST_F(GameSceneTest, EatingSchedulesRespawnsSixSecondsApartAcrossARestart) {
  passSeconds(13);  // four foods out
  const std::int64_t t = game.h().wallClock();
  std::vector<int> eaten;
  for (int n = 0; n < 3; ++n) {
    const int slot = tapSomeFood();
    ASSERT_GE(slot, 0);
    eaten.push_back(slot);
    game.h().advanceFrames(40);  // past the bite; the wall clock stands
  }
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(store().getDouble(SaveKeys::numbered(SaveKeys::kFoodRespawnPrefix,
                                                   eaten[static_cast<std::size_t>(n)])),
              double(t + 24 + 6 * n));
  }
  // The latest queued time is saved apart from the slots, since the next bite continues from it:
  // 24 + 6 * 2 = 36.
  EXPECT_EQ(store().getDouble(SaveKeys::kLatestRespawn), double(t + 36));

  game.restart();
  // The restart replaced the scene, so the old pointer must not be used from here on.
  scene = game.gameScene();
  game.h().advanceFrames(2);
  EXPECT_EQ(GameManager::sharedInstance().lastRespawnAt, t + 36) << "loaded from the store";
  // Lets the new scene run on for a second, to show that it keeps the loaded times and does not
  // queue the slots afresh.
  passSeconds(1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(scene->food(eaten[static_cast<std::size_t>(i)])->respawnAt(), t + 24 + 6 * i);
}

// Goes through three states that refuse food: a bite in progress, the EXP-up feeding and a full
// EXP bar. A refused tap shows as an unchanged EXP value in the store.
TEST_F(GameSceneTest, TapsFeedOnlyWhenTheCharacterMayEat) {
  passSeconds(9);
  const float before = store().getFloat(SaveKeys::kExp);
  ASSERT_GE(tapSomeFood(), 0);
  EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), before + small(1))
      << "EXP added as the bite starts";
  EXPECT_EQ(scene->character()->state(), CharacterLayer::kEating);
  const float afterFirst = store().getFloat(SaveKeys::kExp);
  tapSomeFood();
  EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), afterFirst) << "refused until the bite sound";
  game.h().advanceFrames(60);

  // During the EXP-up feeding the character cannot be sent to food.
  game.h().tap(scene->buttonPosition(GameScene::kExpUp));
  EXPECT_EQ(scene->character()->state(), CharacterLayer::kExpUp);
  // Read after the button tap, because the EXP-up gain itself is stored as soon as the feeding
  // starts.
  const float duringExpUp = store().getFloat(SaveKeys::kExp);
  tapSomeFood();
  EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), duringExpUp);
  EXPECT_FALSE(scene->isMenuEnabled());
  game.h().advanceSeconds(3);
  EXPECT_TRUE(scene->isMenuEnabled()) << "ENDEXPBIG gives the buttons back";

  // Full EXP stops all eating until the evolution.
  store().setFloat(SaveKeys::kExp, float(Tables::intOf(game.stageRecord(1), "Exp")));
  // Taken from the store after the write, so the later comparison is with exactly what was saved
  // at the goal.
  const float full = store().getFloat(SaveKeys::kExp);
  passSeconds(5);
  tapSomeFood();
  EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), full);
}

// Two foods are put on the same spot and tapped once. One tap eats one food, and the slots are
// tried from the lowest, so slot 1 goes and slot 2 stays.
TEST_F(GameSceneTest, TheLowerSlotWinsWhereFoodOverlaps) {
  passSeconds(9);  // slots 0, 1 and 2 out
  auto* a = scene->food(1)->foodSprite();
  auto* b = scene->food(2)->foodSprite();
  ASSERT_TRUE(a->isVisible() && b->isVisible());
  // A running action could move a sprite off the shared spot before the tap lands.
  a->stopAllActions();
  b->stopAllActions();
  a->setPosition(400, 500);
  b->setPosition(400, 500);
  game.h().tap({400, 500});
  EXPECT_FALSE(a->isVisible());
  EXPECT_TRUE(b->isVisible());
}

// The two bonuses multiply: 2 for the rebirth, 1.5 for being awake, 3 for both. Nothing is rounded
// here, unlike the EXP-up gain in the next test.
TEST_F(GameSceneTest, GainsAreDoubledAfterARebirthAndRaisedByHalfWhileAwake) {
  struct Case {
    bool doubled;
    bool awake;
    float factor;
  };
  // All fifteen slots are filled by 56 s, so each of the four cases finds a food to eat.
  passSeconds(60);
  for (const Case c : {Case{false, false, 1}, Case{true, false, 2}, Case{false, true, 1.5f},
                       Case{true, true, 3}}) {
    // Written while the scene runs, so the flag has to take effect on the next bite without a
    // restart.
    store().setBool(SaveKeys::kExpDoubled, c.doubled);
    // Starting from zero makes the stored value after the bite equal to the gain alone.
    store().setFloat(SaveKeys::kExp, 0);
    while (scene->isAwake() != c.awake) game.h().advanceFrames(60);
    game.h().advanceFrames(40);
    ASSERT_GE(tapSomeFood(), 0);
    EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), small(1) * c.factor)
        << "doubled " << c.doubled << " awake " << c.awake;
    passSeconds(1);
  }
}

// The order of the steps matters. With a Big of 5, awake and doubled, 7.5 is cut to 7 and doubled
// to 14; doubling before the cut would give 15.
TEST_F(GameSceneTest, TheExpUpGainIsRaisedByHalfWhileAwakeTruncatedAndThenDoubled) {
  struct Case {
    bool doubled;
    bool awake;
  };
  const float big = Tables::floatOf(game.stageRecord(1), "Big");
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    store().setBool(SaveKeys::kExpDoubled, c.doubled);
    store().setFloat(SaveKeys::kExp, 0);
    for (int j = 0; j < 3; ++j) {
      // A ready time of zero lies far in the past, so all three charges are usable again for each
      // case.
      store().setDouble(SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j), 0.0);
    }
    while (scene->isAwake() != c.awake) game.h().advanceFrames(60);
    // The scene needs a frame to notice the new ready times before the button is tapped.
    game.h().advanceFrames(1);
    ASSERT_TRUE(scene->isExpUpReady());
    game.h().tap(scene->buttonPosition(GameScene::kExpUp));
    ASSERT_EQ(scene->character()->state(), CharacterLayer::kExpUp);
    // The cut applies asleep too, where the factor is 1, so the gain is a whole number in all four
    // cases.
    const float whole = std::floor(big * (c.awake ? 1.5f : 1.0f));
    EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), whole * (c.doubled ? 2.0f : 1.0f))
        << "doubled " << c.doubled << " awake " << c.awake;
    game.h().advanceSeconds(3);  // the feeding ends
  }
}

// 3 - 5 would leave -2; the stored value has to stop at zero. The feeding is called directly,
// without the button.
TEST_F(GameSceneTest, ANegativeExpUpFeedingNeverTakesTheExpBelowZero) {
  store().setFloat(SaveKeys::kExp, 3);
  scene->character()->exp(-5);
  EXPECT_FLOAT_EQ(store().getFloat(SaveKeys::kExp), 0.0f) << "as a negative food never does";
}

// The three charges are used five seconds apart, yet they come back at t + 3600, t + 7200 and t +
// 10800: each joins the queue an hour behind the one before, whatever the moment of its use.
TEST_F(GameSceneTest, ExpUpChargesQueueOneHourApartWithTheirCountdown) {
  game.h().advanceFrames(1);
  // The marks carry tags 2000 to 2002, one for each ready charge, so the last one showing means
  // all three are ready.
  EXPECT_TRUE(game.h().findByTag(2002)->isVisible()) << "three charges ready on a fresh install";
  const std::int64_t t = game.h().wallClock();
  for (int use = 0; use < 3; ++use) {
    game.h().tap(scene->buttonPosition(GameScene::kExpUp));
    game.h().advanceFrames(1);
    if (use == 0) {
      EXPECT_EQ(scene->recoveryLabel()->getString(), "回復まで60:00");
      passSeconds(1);
      EXPECT_EQ(scene->recoveryLabel()->getString(), "回復まで59:59");
      // With the second already passed, this makes the same five seconds the other uses wait,
      // which lets the feeding finish before the next tap.
      passSeconds(4);
    } else {
      passSeconds(5);
    }
  }
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(store().getDouble(SaveKeys::numbered(SaveKeys::kExpUpReadyPrefix, j)),
              double(t + 3600 * (j + 1)));
  }
  // The end of the queue, 3 * 3600 s after the first use, is where a further charge would be added
  // on.
  EXPECT_EQ(store().getDouble(SaveKeys::kExpUpLatest), double(t + 10800));
  EXPECT_FALSE(scene->isExpUpReady());
  // With no charge left the button is dimmed but stays on screen.
  EXPECT_EQ(scene->expUpMenu()->getOpacity(), 100);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(game.h().findByTag(2000 + k)->isVisible());

  // A charge whose time is this very second is not ready yet.
  game.h().setWallClock(t + 3600);
  game.h().advanceFrames(1);
  EXPECT_FALSE(scene->isExpUpReady());
  game.h().setWallClock(t + 3601);
  game.h().advanceFrames(1);
  EXPECT_TRUE(scene->isExpUpReady());
  // One charge back lights the first mark again.
  EXPECT_TRUE(game.h().findByTag(2000)->isVisible());
}

TEST_F(GameSceneTest, TheShareWindowOpensTenSecondsAMinuteUnlessABonusJustRan) {
  game.h().advanceFrames(1);
  std::vector<int> shownAt;
  // The countdown has a sprite for each digit: tags 4000 and up for the tens, 5000 and up for the
  // units. So 10 shows 4001 with 5000, and 9 shows 4000 with 5009.
  auto digitShown = [&](int tag) { return scene->shareGroup()->getChildByTag(tag)->isVisible(); };
  // 130 s take in two whole windows, seconds 50 to 59 and 110 to 119, which give the twenty
  // entries checked below. Entries 0, 9 and 10 are the first window's ends and the second's start.
  for (int s = 1; s <= 130; ++s) {
    passSeconds(1);
    if (scene->shareGroup()->isVisible()) shownAt.push_back(s);
    if (s == 50) {
      EXPECT_TRUE(digitShown(4001) && digitShown(5000)) << "reads 10";
    }
    if (s == 51) {
      EXPECT_TRUE(digitShown(4000) && digitShown(5009) && !digitShown(4001)) << "reads 9";
    }
  }
  // Opens 50 s after the scene was built, for 10 s of every minute.
  ASSERT_EQ(shownAt.size(), 20u);
  EXPECT_EQ(shownAt.front(), 50);
  EXPECT_EQ(shownAt[9], 59);
  EXPECT_EQ(shownAt[10], 110);

  // Without the bonus, the next 120 s would hold two more windows, so a scene that ignored the
  // saved time would be caught.
  store().setDouble(SaveKeys::kBonusStartTime, double(game.h().wallClock()));
  for (int s = 0; s < 120; ++s) {
    passSeconds(1);
    EXPECT_FALSE(scene->shareGroup()->isVisible()) << "blocked for 900 s after a bonus";
  }
}

// Branch food p leads to stage p + 2, so stage 4 reached earlier withholds the food with Param 2.
// Once stages 3, 4 and 5 are all reached, nothing would be left to offer, and all three return.
TEST_F(GameSceneTest, BranchFoodTowardReachedStagesIsWithheldUntilAllAreReached) {
  // Stage 2 leads to 3, 4 or 5 by the branch food eaten most.
  const auto* items = game.stageRecord(2).find("Items");
  ASSERT_NE(items, nullptr);
  std::map<int, int> branchFood;  // param -> id
  for (const auto& item : items->asArray()) {
    const int p = Tables::intOf(item, "Param");
    // Other Param values belong to ordinary food. The size check below then makes sure that each
    // of the three branches has an item.
    if (p >= 1 && p <= 3) branchFood[p] = Tables::intOf(item, "Item");
  }
  ASSERT_EQ(branchFood.size(), 3u);
  // Reads the list anew at each call, because a restart rebuilds it.
  auto offered = [&] {
    const auto& ids = GameManager::sharedInstance().itemIds();
    return std::set<int>(ids.begin(), ids.end());
  };
  store().setInt(SaveKeys::kStage, 2);
  store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 4),
                  true);  // the branch-2 stage was reached in an earlier life
  // The restart reads the save file, so the values have to be written out first.
  ASSERT_TRUE(store().flush());
  game.restart();
  EXPECT_TRUE(offered().count(branchFood[1]));
  EXPECT_FALSE(offered().count(branchFood[2]));
  EXPECT_TRUE(offered().count(branchFood[3]));

  store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 3), true);
  store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, 5), true);
  ASSERT_TRUE(store().flush());
  game.restart();
  const auto& ids = GameManager::sharedInstance().itemIds();
  const auto& params = GameManager::sharedInstance().itemParams();
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(std::vector<int>(params.end() - 3, params.end()), (std::vector<int>{1, 2, 3}))
      << "all three offered again, at the end";
  // Ids and params run in parallel, so the last id must be the food whose Param is 3.
  EXPECT_EQ(ids.back(), branchFood[3]);
}

// Tells a resume, which carries on where the track was paused, from a play, which begins it again.
// The last state alone would not do, as both end in Playing.
TEST_F(GameSceneTest, MusicComesBackAfterAPauseAndRestartsAfterAStageChange) {
  game.h().advanceFrames(2);
  auto& audio = game.audio();
  const std::string bgm1 = "Sounds/bgm/" + Tables::textOf(game.stageRecord(1), "Bgm");
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Playing);
  EXPECT_EQ(audio.musicFile(), bgm1);

  scene->CtrlBgm(GameScene::kBgmPause);
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Paused);
  // With the list emptied, the front event is what the next frame itself caused.
  audio.clearEvents();
  game.h().advanceFrames(1);  // a frame without a popup keeps the stage music
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Playing);
  ASSERT_FALSE(audio.events().empty());
  EXPECT_EQ(audio.events().front().kind, RecordingAudioEngine::Event::Kind::ResumeMusic);

  // A stage change always stops the music first, then starts the new track from its start.
  store().setInt(SaveKeys::kStage, 2);
  scene->CtrlBgm(GameScene::kBgmStop);
  // Closing the evolution starts the track of the stage now in the store, which was set to 2 above
  // without playing an evolution.
  game.h().engine().notificationCenter().post(Notifications::kCloseEvolution);
  EXPECT_EQ(audio.musicFile(), "Sounds/bgm/" + Tables::textOf(game.stageRecord(2), "Bgm"));
  EXPECT_EQ(audio.events().back().kind, RecordingAudioEngine::Event::Kind::PlayMusic);
}

// Going to the background pauses playing music and coming back resumes it. Music that a scene has
// stopped must bring no audio event in either direction, or the foreground would start it under
// that scene.
TEST_F(GameSceneTest, BackgroundAndForegroundLeaveMusicHeldByASceneAlone) {
  game.h().advanceFrames(2);
  auto& audio = game.audio();
  game.app().applicationDidEnterBackground();
  EXPECT_FALSE(game.h().director().isAnimating());
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Paused);
  EXPECT_EQ(game.h().host().count("appEnterBackground"), 1u);
  game.app().applicationWillEnterForeground();
  EXPECT_EQ(game.h().host().count("appEnterForeground"), 1u);
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Playing);
  EXPECT_EQ(audio.events().back().kind, RecordingAudioEngine::Event::Kind::ResumeMusic);

  scene->CtrlBgm(GameScene::kBgmStop);  // a scene holds the music (the story, say)
  audio.clearEvents();
  game.app().applicationDidEnterBackground();
  game.app().applicationWillEnterForeground();
  EXPECT_TRUE(audio.events().empty());
  EXPECT_EQ(audio.musicState(), RecordingAudioEngine::MusicState::Stopped);
}

TEST_F(GameSceneTest, FrameTimersStandStillInTheBackgroundWallClockTimersDoNot) {
  game.h().advanceFrames(60);
  // Kept to compare after the stay in the background: 600 frames are asked for there, but a
  // stopped director must not add them to the timer.
  const float awake = scene->awakeTimer();
  // The first food is out; the next one waits for the wall clock, however many frames pass.
  const int before = visibleFood();
  ASSERT_EQ(before, 1);
  game.app().applicationDidEnterBackground();
  game.h().advanceWallClock(30);
  game.h().advanceFrames(600);
  EXPECT_FLOAT_EQ(scene->awakeTimer(), awake);
  EXPECT_EQ(visibleFood(), before) << "nothing moves while the frame loop is stopped";
  game.app().applicationWillEnterForeground();
  // Thirty seconds cover several four-second steps, yet a single frame brings out one food and not
  // all that are overdue.
  game.h().advanceFrames(1);
  // The thirty wall seconds spent away made the next slot due: it comes out on the first frame.
  EXPECT_EQ(visibleFood(), before + 1);
}

TEST_F(GameSceneTest, BackKeyAsksTheHostToExit) {
  struct Recorder : engine::MessageBox {
    std::string message, title;
    void showMessageBox(std::string_view m, std::string_view t) override {
      message = m;
      title = t;
    }
  } box;
  // The message box is global to the engine, so the previous one is kept and put back.
  engine::MessageBox* previous = engine::installMessageBox(&box);
  game.h().pressBack();
  // Put back before box goes out of scope, or the engine would keep a pointer to a dead object.
  engine::installMessageBox(previous);
  EXPECT_EQ(box.message, "EXIT");
  EXPECT_EQ(box.title, "command");
}

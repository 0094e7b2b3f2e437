#pragma once

// The game on the shipped content with a scripted host, and the moves a player makes on the
// story screens: read a story, skip an intermission, answer a question, close the evolution
// popup, start life over.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedStatePasses.h"
#include "core/Tables.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "scene/GameScene.h"
#include "tests/game/support/GameFixture.h"
#include "tests/support/ScriptedHostFixture.h"

namespace story_test {

using engine::Vec2;

inline constexpr int kFramesPerSecond = 60;
inline constexpr const char* kName = "ルメ";

struct StoryGame {
  testing_support::GameFixture game;
  // The harness's scripted host, written as `host->...`.
  struct HostRef {
    testing_support::GameFixture* game;
    AppBase::ScriptedHost* operator->() const { return &game->h().host(); }
  } host{&game};

  testing_support::GameHarness& h() { return game.h(); }
  engine::SettingsStore& store() { return game.h().settings(); }
  GameScene* scene() const { return game.gameScene(); }
  const engine::PlistValue& record(int stage) const { return game.stageRecord(stage); }
  int exp(int stage) const { return Tables::intOf(record(stage), "Exp"); }

  // An installation that has run before, named, standing in `stage`: its story seen or not, its
  // EXP full or not. Launches the game.
  void startAt(int stage, bool storySeen, bool expFull) {
    SavedStatePasses::runFirstRunPass();
    SavedStatePasses::runUpdatePass();
    auto& s = store();
    s.setString(SaveKeys::kCharacterName, kName);
    s.setInt(SaveKeys::kMainSceneCount, 1);
    s.setInt(SaveKeys::kOpeningFlags, 0);
    s.setInt(SaveKeys::kStage, stage);
    s.setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage), true);
    s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, stage), storySeen);
    s.setFloat(SaveKeys::kExp, expFull ? static_cast<float>(exp(stage)) : 0.0f);
    ASSERT_TRUE(s.flush());
    game.launch();
    ASSERT_NE(scene(), nullptr);
    game.passEntryInterstitial();
  }

  void frames(int n) { h().advanceFrames(static_cast<std::uint64_t>(n)); }
  // Seconds of frames and of wall clock together.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      h().advanceWallClock(1);
      h().advanceFrames(kFramesPerSecond);
    }
  }
  // Runs frames until `done` holds; the frames run, or -1 when it never did.
  int until(const std::function<bool()>& done, int maxFrames) {
    for (int f = 0; f <= maxFrames; ++f) {
      if (done()) return f;
      h().advanceFrames(1);
    }
    return -1;
  }
  // As `until`, a second of frames and wall clock at a time; the seconds run, or -1.
  int untilSeconds(const std::function<bool()>& done, int maxSeconds) {
    for (int t = 0; t <= maxSeconds; ++t) {
      if (done()) return t;
      seconds(1);
    }
    return -1;
  }
  int untilPosted(const char* name, int maxFrames) {
    const std::size_t before = h().posted().count(name);
    return until([&] { return h().posted().count(name) > before; }, maxFrames);
  }

  // The picture file a sprite shows; "" for none.
  static std::string pictureOf(const engine::Sprite& sprite) {
    return sprite.getTexture() ? sprite.getTexture()->key() : std::string();
  }
  static Vec2 centreOf(const engine::Node& node) {
    const engine::Rect r = node.getWorldBoundingBox();
    return {r.midX(), r.midY()};
  }
  void tap(const engine::Node& node) { h().tap(centreOf(node)); }
  // The one item of a menu that holds one.
  static engine::MenuItem& itemOf(const engine::Menu& menu) {
    return static_cast<engine::MenuItem&>(*menu.getChildren().front());
  }
  void tapMenu(const engine::Menu& menu) { tap(itemOf(menu)); }

  // --- the player's moves

  // Reads the open story to its last page and closes it.
  void readStory() {
    StoryLayer* story = scene()->storyLayer();
    ASSERT_GE(until([&] { return story->isVisible() && story->closeMenu()->isEnabled(); }, 5), 0);
    for (int page = 0; page + 1 < story->pageCount(); ++page) {
      ASSERT_TRUE(story->nextGroup()->isVisible());
      tapMenu(*static_cast<engine::Menu*>(story->nextGroup()->getChildren().front().get()));
      frames(1);
    }
    ASSERT_TRUE(story->closeMenu()->isVisible());
    tapMenu(*story->closeMenu());
    ASSERT_GE(untilPosted(Notifications::kCloseStory, 5), 0);
    frames(1);
  }

  // Skips the intermission narration that is playing.
  void skipIntermission() {
    NarrationLayer* narration = scene()->endingLayer()->narrationLayer();
    ASSERT_GE(until([&] { return narration->isVisibleInHierarchy(); }, 5), 0);
    ASSERT_TRUE(narration->isIntermission());
    tapMenu(*narration->skipMenu());
    ASSERT_FALSE(narration->isVisible());
    frames(1);
  }

  // Waits for the evolution popup and closes it.
  void closeEvolution() {
    EvolutionLayer* evolution = scene()->evolutionLayer();
    ASSERT_GE(until([&] { return evolution->popupLayer()->isVisibleInHierarchy(); },
                    10 * kFramesPerSecond),
              0);
    tapMenu(*evolution->closeMenu());
    ASSERT_GE(untilPosted(Notifications::kCloseEvolution, 5), 0);
  }

  // Pages through the question and picks answer n (1 or 2).
  void answer(int n) {
    SelectLayer* select = scene()->selectLayer();
    ASSERT_GE(until([&] { return select->isVisible() && select->nextMenu()->isEnabled(); }, 5), 0);
    while (!select->questionGroup()->isVisible()) {
      tapMenu(*select->nextMenu());
      frames(1);
    }
    tap(*select->answerButton(n));
    ASSERT_GE(untilPosted(Notifications::kCloseSelect, kFramesPerSecond), 0);
  }

  // Feeds some food within the seconds given; true when the character went for one.
  bool feedWithin(int maxSeconds, int id = 0) {
    return untilSeconds([&] { return feed(id); }, maxSeconds) >= 0;
  }
  bool feedWithin(int maxSeconds, const std::function<bool(int id)>& accept) {
    return untilSeconds([&] { return feed(accept); }, maxSeconds) >= 0;
  }

  // Feeds the first visible food of the play field with `id` (any food when 0); true when the
  // character went for it.
  bool feed(int id = 0) {
    return feed([id](int food) { return id == 0 || food == id; });
  }
  bool feed(const std::function<bool(int id)>& accept) {
    GameScene* s = scene();
    for (int i = 0; i < FoodLayer::kSlots; ++i) {
      FoodLayer* slot = s->food(i);
      auto* sprite = slot->foodSprite();
      if (!sprite->isVisible() || !accept(slot->itemId())) continue;
      const Vec2 at = centreOf(*sprite);
      if (at.x < 0 || at.x > GameManager::width() || at.y < 0 || at.y > GameManager::height()) {
        continue;
      }
      const float before = store().getFloat(SaveKeys::kExp);
      h().tap(at);
      if (store().getFloat(SaveKeys::kExp) > before) return true;
    }
    return false;
  }

  // The food id of a stage's branch toward stage + p; 0 when it has none.
  int branchFood(int stage, int p) const {
    const engine::PlistValue* items = record(stage).find("Items");
    if (!items || !items->isArray()) return 0;
    for (const auto& item : items->asArray()) {
      if (Tables::intOf(item, "Param") == p) return Tables::intOf(item, "Item");
    }
    return 0;
  }
  bool isBranchFood(int stage, int id) const {
    for (int p = 1; p <= SaveKeys::kBranches; ++p) {
      if (id != 0 && branchFood(stage, p) == id) return true;
    }
    return false;
  }
};

}  // namespace story_test

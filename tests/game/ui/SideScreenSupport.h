#pragma once

// The main screen's side screens (menu, diary, share) on the real game: a later start standing
// in a stage with its story read, a scripted Tapjoy SDK for the tracked events, and the moves
// a player makes on them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/story/StoryTestSupport.h"
#include "tests/game/support/ScriptedTapjoy.h"

namespace side_screen_test {

struct SideScreenGame : story_test::StoryGame {
  testing_support::ScriptedTapjoyFixture tapjoy;
  std::size_t eventsBefore = 0;

  // Stands in `stage` past the entry interstitial, its story read and the scene free.
  void standIn(int stage) {
    startAt(stage, true, false);
    frames(2);
    ASSERT_FALSE(scene()->popupOpen());
    eventsBefore = tapjoy.sdk().trackedEvents().size();
  }
  // The events tracked since standIn.
  std::vector<std::string> events() {
    const auto& all = tapjoy.sdk().trackedEvents();
    return {all.begin() + static_cast<std::ptrdiff_t>(eventsBefore), all.end()};
  }
  void tapButton(int tag) { h().tap(scene()->buttonPosition(tag)); }
  void setReached(std::initializer_list<int> stages) {
    for (int n : stages)
      store().setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n), true);
    ASSERT_TRUE(store().flush());
  }
  // The item of the menu with the tag given; null when the menu has none.
  static engine::MenuItem* itemTagged(const engine::Menu& menu, int tag) {
    return dynamic_cast<engine::MenuItem*>(menu.getChildByTag(tag));
  }
  static std::vector<int> tagsOf(const engine::Menu& menu) {
    std::vector<int> tags;
    for (const auto& child : menu.getChildren()) tags.push_back(child->getTag());
    return tags;
  }
  // The last value the host was given by a one-flag method ("showRectangleAd"); -1 for none.
  int lastFlag(const char* method) {
    const auto* call = game.h().host().lastCall(method);
    return call ? (call->flag(0) ? 1 : 0) : -1;
  }
  std::string word(const char* key) const {
    return GameManager::RepraceCharacterName(Tables::textOf(Tables::loadWordTable(), key));
  }
};

}  // namespace side_screen_test

#pragma once

// The title scene on the real game, and the moves a player makes through the opening: skip the
// narration, answer the host's name input, page through the help and close it.

#include <gtest/gtest.h>

#include <string>

#include "app/TitleScene.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/nodes/Menu.h"
#include "tests/game/support/GameFixture.h"

namespace opening_test {

struct OpeningGame {
  testing_support::GameFixture game;

  testing_support::GameHarness& h() { return game.h(); }
  engine::SettingsStore& store() { return game.h().settings(); }
  TitleScene* title() const { return game.titleScene(); }
  int savedFlags() { return store().getInt(SaveKeys::kOpeningFlags, -1); }
  // Past the title's 0.2 s between an answer and its next step.
  void stepDelay() { h().advanceSeconds(0.25); }
  std::size_t posted(const char* name) { return h().posted().count(name); }
  std::string postedText(const char* name) {
    const engine::NotificationObject* object = h().posted().last(name);
    const auto* text = object ? std::get_if<std::string>(object) : nullptr;
    return text ? *text : "(no text)";
  }

  void tapMenu(const engine::Menu& menu) {
    const engine::Rect r = menu.getChildren().front()->getWorldBoundingBox();
    h().tap({r.midX(), r.midY()});
  }
  void skipNarration() {
    NarrationLayer* narration = title()->narrationLayer();
    ASSERT_TRUE(narration->isVisible());
    tapMenu(*narration->skipMenu());
  }
  void answerName(const char* name) {
    ASSERT_EQ(h().host().count("showNameInput"), 1u);
    h().host().answerText("showNameInput", name);
    stepDelay();
  }
  // One page on: a drag of 300 points to the left, then the snap.
  void dragOnePage() {
    const engine::Vec2 c = GameManager::center();
    h().drag({c.x + 150, c.y}, {c.x - 150, c.y});
    h().advanceSeconds(0.25);
  }
  void readHelpAndClose() {
    HelpLayer* help = title()->helpLayer();
    h().advanceFrames(1);  // shown, and its close button live
    ASSERT_TRUE(help->isVisible());
    for (int page = 1; page < HelpLayer::kPages; ++page) dragOnePage();
    ASSERT_EQ(help->pageIndex(), HelpLayer::kPages - 1);
    tapMenu(*help->closeMenu());
    h().advanceFrames(1);
  }
};

}  // namespace opening_test

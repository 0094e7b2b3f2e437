#pragma once

// The title scene on the real game, and the moves a player makes through the opening: skip the
// narration, answer the host's name input, page through the help and close it.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "app/TitleScene.h"
#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/nodes/Menu.h"
#include "protocol/Protocol.h"
#include "server/TimeEncrypter.h"
#include "server/VcManager.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/game/support/GameFixture.h"

namespace opening_test {

struct OpeningGame {
  testing_support::GameFixture game;
  // The title waits for the launch's server steps, so the game talks to a real coin server.
  coin::testing::CoinServerProcess server;

  OpeningGame() {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    game.h().setWallClock(now);
    const std::string base = TimeEncrypter::encBaseDateAt(now);
    h().host().setText("getEncBaseDate", base);
    h().host().setText("getEncryptDate", protocol::encryptDate(base));
    h().host().setText("getCurrentDate", TimeEncrypter::currentDateAt(now));
    h().host().setAnswer("queryProducts", AppBase::ScriptedHost::Answer::later(0));
    if (server.start()) {
      VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
    } else {
      ADD_FAILURE() << "the coin server did not start: " << server.log();
    }
  }
  ~OpeningGame() {
    VcManager::purgeSharedInstance();
    VcManager::SetServerBaseUrl(std::string(protocol::kDefaultBaseUrl));
  }

  // Launches the game and runs frames in real time until the server steps posted "GAMESTART".
  void launchToTitle() {
    const std::size_t before = posted(Notifications::kGameStart);
    game.launchToTitle();
    waitForGameStart(before);
  }
  // A second start on the same saved state, through the same server steps.
  void restartToTitle() {
    const std::size_t before = posted(Notifications::kGameStart);
    VcManager::purgeSharedInstance();
    game.restartToTitle();
    waitForGameStart(before);
  }
  void waitForGameStart(std::size_t before) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (posted(Notifications::kGameStart) == before && std::chrono::steady_clock::now() < end) {
      h().host().pump();
      h().advanceFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(posted(Notifications::kGameStart), before + 1) << server.log();
  }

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

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/NativeBridge.h"
#include "core/ShareBonus.h"
#include "engine/base/Log.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedHostFixture.h"

namespace bridge_tests {

// The log lines written while it lives, as "tag: message".
class LogCapture {
 public:
  LogCapture() {
    previous_ = engine::setLogSink(
        [this](engine::LogLevel, std::string_view tag, std::string_view message) {
          lines_.push_back(std::string(tag) + ": " + std::string(message));
        });
  }
  ~LogCapture() { engine::setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view line) const {
    for (const auto& l : lines_) {
      if (l == line) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> lines_;
  engine::LogSink previous_;
};

// The game's rule for a finished bonus share, installed while it lives as the application
// installs it at launch.
class GameShareBonusRule {
 public:
  GameShareBonusRule() { AppBase::NativeBridge::SetShareBonusRule(ShareBonus::earn); }
  ~GameShareBonusRule() { AppBase::NativeBridge::SetShareBonusRule({}); }
  GameShareBonusRule(const GameShareBonusRule&) = delete;
  GameShareBonusRule& operator=(const GameShareBonusRule&) = delete;
};

// A call as one line: showConfirmAlert(null, "本文", 3, true, ["a", "b"], {k: "v"}).
std::string describe(const AppBase::ScriptedHost::Call& call);

// A headless engine with its settings store, and a scripted host under a fresh bridge that
// has the game's share-bonus rule.
class BridgeTest {
 protected:
  testing_support::GameHarness game;
  testing_support::ScriptedHostFixture scripted;
  GameShareBonusRule shareBonusRule;

  AppBase::ScriptedHost& host() { return scripted.host(); }
  AppBase::NativeBridge& bridge() { return scripted.bridge(); }
  // The calls made after the bridge was built (its six device getters left out).
  std::vector<std::string> callsSinceStart() {
    std::vector<std::string> lines;
    for (const auto& call : host().calls()) lines.push_back(describe(call));
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min<std::size_t>(
                                                   startCalls_, lines.size())));
    return lines;
  }
  // Builds the bridge now and forgets its construction's calls.
  void startBridge() {
    bridge();
    startCalls_ = host().calls().size();
  }

 private:
  std::size_t startCalls_ = 0;
};

}  // namespace bridge_tests

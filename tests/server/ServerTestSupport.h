#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "server/HttpConnection.h"
#include "server/VcManager.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ScriptedHost.h"

namespace server_test {

inline constexpr const char* kCannotConnect =
    "サーバーに接続できません。\nしばらく経ってからお試しください。";
inline constexpr const char* kUnavailable =
    "現在ご利用できません。\nしばらく経ってから再度お試し下さい。";
inline constexpr const char* kBasicPack = "com.quorvane.lumetide.basicpack";
inline constexpr const char* kEconomyPack = "com.quorvane.lumetide.economypack";
inline constexpr const char* kMegaPack = "com.quorvane.lumetide.megapack";

// The headless game with a scripted host whose clock and time texts are the real ones (the coin
// server checks them against its own clock), and a fresh VcManager. Frames run in real time
// while a test waits for the server.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest();
  ~ServerTest() override;

  testing_support::GameHarness& h() { return harness_; }
  AppBase::ScriptedHost& host() { return harness_.host(); }
  VcManager& vc() { return *VcManager::sharedInstance(); }
  const std::string& did() const { return did_; }

  // Fresh time texts one second on, so that two requests are never the same request.
  void nextTimeTexts();
  // Runs frames (about 1/60 s of real time each) until `done` holds; false after `limit`.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the next notification alert and returns its message ("" if none came).
  std::string waitForAlert(std::size_t before,
                           std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::size_t alerts();
  std::string lastAlertTitle();
  std::string lastAlertMessage();
  void dismissAlert() { host().answer("showNotifyAlert", 1); }

  // QueryCurrency, waited for; nullopt when the completion never came.
  std::optional<int> queryCurrency(int amount, const char* event);
  // QueryServerParam, waited for.
  bool queryServerParam();

  // A product the host's store sells.
  void sellProduct(const std::string& productId, const std::string& name, int yen);
  // The host's report of a charged purchase, with a receipt signed by the desktop store's
  // development key.
  AppBase::Host::StringMap signedPurchase(const std::string& productId, const std::string& seqId,
                                          const std::string& transactionId) const;

 private:
  testing_support::GameHarness harness_;
  std::string did_;
  std::int64_t timeTextsAt_ = 0;
};

}  // namespace server_test

/*
 * Gives the server tests their common ground: a manager created afresh, time texts that move on by
 * a second, and waits that run frames until a condition holds. The waits all end in runUntil,
 * which lets the scripted host answer and advances the game. The two query helpers renew the time
 * texts before they send. The manager, the base URL and the timeouts are static state shared by
 * the whole process, so the destructor resets them for the next test.
 */
#include "tests/server/ServerTestSupport.h"

#include <ctime>
#include <thread>

#include "protocol/Protocol.h"
#include "server/TimeEncrypter.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace server_test {

// Drops a manager left over from before, and creates the new one only after the clock and the
// texts are set.
ServerTest::ServerTest() {
  VcManager::purgeSharedInstance();
  HttpConnection::setTimeouts({});
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  harness_.setWallClock(now);
  timeTextsAt_ = now;
  did_ = harness_.host().getDeviceIdentifire().value_or("");
  // Forgets the device id query above along with the harness's own calls, so a test's counts start
  // at zero.
  harness_.host().clearCalls();
  nextTimeTexts();
  // As at launch: the manager listens for purchase reports from the start.
  VcManager::sharedInstance();
}

ServerTest::~ServerTest() {
  VcManager::purgeSharedInstance();
  VcManager::SetServerBaseUrl(std::string(protocol::kDefaultBaseUrl));
  HttpConnection::setTimeouts({});
}

void ServerTest::nextTimeTexts() {
  // Only the texts move on, not the harness's wall clock. With a start at second 1000 the
  // constructor leaves them at 1001 and the first query sends 1002.
  ++timeTextsAt_;
  const std::string base = TimeEncrypter::encBaseDateAt(timeTextsAt_);
  host().setText("getEncBaseDate", base);
  host().setText("getEncryptDate", protocol::encryptDate(base));
  host().setText("getCurrentDate", TimeEncrypter::currentDateAt(timeTextsAt_));
}

bool ServerTest::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds costs no frame, and one
  // met in the last round still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    host().pump();
    harness_.advanceFrames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::size_t ServerTest::alerts() {
  return harness_.host().count("showNotifyAlert");
}

std::string ServerTest::lastAlertMessage() {
  const auto* call = harness_.host().lastCall("showNotifyAlert");
  return call ? call->text(1) : std::string();
}

std::string ServerTest::lastAlertTitle() {
  const auto* call = harness_.host().lastCall("showNotifyAlert");
  return call ? call->text(0) : std::string();
}

std::string ServerTest::waitForAlert(std::size_t before, std::chrono::milliseconds limit) {
  // `before` is the alert count taken ahead of the action: with 1, the wait ends at the second
  // alert. If several have come by then, the latest message is returned.
  if (!runUntil([&] { return alerts() > before; }, limit)) return "";
  return lastAlertMessage();
}

std::optional<int> ServerTest::queryCurrency(int amount, const char* event) {
  nextTimeTexts();
  std::optional<int> change;
  vc().QueryCurrency(amount, event, [&](int c) { change = c; });
  // The result can be ignored, since an empty `change` already tells the caller that the
  // completion never ran.
  runUntil([&] { return change.has_value(); });
  return change;
}

bool ServerTest::queryServerParam() {
  nextTimeTexts();
  bool done = false;
  // The completion's argument is not looked at; true means only that it was called in time.
  vc().QueryServerParam([&](bool) { done = true; });
  return runUntil([&] { return done; });
}

void ServerTest::sellProduct(const std::string& productId, const std::string& name, int yen) {
  host().setProduct(productId, AppBase::Host::StringMap{{"Result", "1"},
                                                        {"ProductId", productId},
                                                        {"Name", name},
                                                        {"Price", "¥" + std::to_string(yen)},
                                                        {"PriceVal", std::to_string(yen)},
                                                        {"Currency", "JPY"}});
}

AppBase::Host::StringMap ServerTest::signedPurchase(const std::string& productId,
                                                    const std::string& seqId,
                                                    const std::string& transactionId) const {
  // Uses the second of the latest time texts, so the receipt's date moves on with nextTimeTexts
  // and not with the real clock.
  const std::string date = TimeEncrypter::currentDateAt(timeTextsAt_);
  const std::string receipt = protocol::writeReceipt({productId, transactionId, date, seqId, did_});
  const std::string key =
      coin::testing::readFile(LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-private.pem");
  const std::string signature = protocol::signReceipt(key, receipt).value_or("");
  // A product id other than the basic and economy packs gets the name of the 1200 coin pack.
  return {{"Result", "0"},
          {"Type", "0"},
          {"ProductId", productId},
          {"Name", productId == kBasicPack     ? "コイン100枚"
                   : productId == kEconomyPack ? "コイン550枚"
                                               : "コイン1200枚"},
          {"SeqId", seqId},
          {"TransId", transactionId},
          {"Date", date},
          {"Receipt", receipt},
          {"Verifire", signature},
          {"Error", "zzz"}};
}

}  // namespace server_test

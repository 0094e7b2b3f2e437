#pragma once

// The main scene on the real game, talking to the real coin server on loopback: the shop's and
// the video's coins move on the server, and the tests read them back from it.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "core/SaveKeys.h"
#include "engine/nodes/Menu.h"
#include "engine/notifications/NotificationCenter.h"
#include "protocol/Protocol.h"
#include "scene/GameScene.h"
#include "server/TimeEncrypter.h"
#include "server/VcManager.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/game/support/GameFixture.h"

namespace shop_test {

inline constexpr const char* kCannotConnect =
    "サーバーに接続できません。\nしばらく経ってからお試しください。";

struct CoinGame {
  testing_support::GameFixture game;
  coin::testing::CoinServerProcess server;
  std::int64_t textsAt = 0;
  long deviceTick = 0;

  CoinGame() {
    textsAt = static_cast<std::int64_t>(std::time(nullptr));
    game.h().setWallClock(textsAt);
    nextTimeTexts();
    host().setAnswer("queryProducts", AppBase::ScriptedHost::Answer::later(1));
    if (!server.start()) {
      ADD_FAILURE() << "the coin server did not start: " << server.log();
      return;
    }
    VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  }
  ~CoinGame() {
    VcManager::purgeSharedInstance();
    VcManager::SetServerBaseUrl(std::string(protocol::kDefaultBaseUrl));
  }

  // The title hands over once the server's parameters are in, as it does on "GAMESTART".
  void launch() {
    game.finishOpening();
    store().setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, 1), true);
    store().setInt(SaveKeys::kMainSceneCount, 1);
    (void)store().flush();
    game.launchToTitle();
    ASSERT_TRUE(runUntil([] {
      return !VcManager::sharedInstance()->GetServerParam("BonusPrice").empty();
    })) << server.log();
    game.startFromTitle();
    game.passEntryInterstitial();
    frames(2);
  }

  AppBase::ScriptedHost& host() { return game.h().host(); }
  GameScene& scene() { return *game.gameScene(); }
  engine::SettingsStore& store() { return game.h().settings(); }
  VcManager& vc() { return *VcManager::sharedInstance(); }
  void frames(int n) { game.h().advanceFrames(static_cast<std::uint64_t>(n)); }
  void tap(engine::Vec2 at) { game.h().tap(at); }
  void post(const char* name) { game.h().engine().notificationCenter().post(name); }

  // Fresh time texts a second on: two requests are never taken for one replayed.
  void nextTimeTexts() {
    ++textsAt;
    const std::string base = TimeEncrypter::encBaseDateAt(textsAt);
    host().setText("getEncBaseDate", base);
    host().setText("getEncryptDate", protocol::encryptDate(base));
    host().setText("getCurrentDate", TimeEncrypter::currentDateAt(textsAt));
  }

  // Frames in real time (the server answers on its own clock) until `done` holds.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      host().pump();
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  coin::testing::Device device() {
    coin::testing::Device d;
    d.did = host().getDeviceIdentifire().value_or("");
    d.afdi = host().getAdvertisingId().value_or("");
    return d;
  }
  // A change reported to the server behind the game's back (another session of the device).
  coin::testing::Answer spendOnTheServer(int amount, const std::string& event) {
    const coin::testing::Device d = device();
    const std::string a = std::to_string(amount);
    const std::map<std::string, std::string> form = {
        {"amount", a}, {"event", event}, {"r-valid", protocol::requestSignature(d.did, a)}};
    return coin::testing::post(server.port(), std::string(protocol::kQueryPointPath),
                               d.headers(coin::testing::Device::tStr(++deviceTick)),
                               protocol::formBody(form));
  }
  // The operator changes a server parameter in the configuration and restarts the server; the
  // game keeps the parameters it read at launch.
  void changeServerParameter(const std::string& name, int from, int to) {
    std::string config = coin::testing::readFile(server.configPath());
    const std::string was = "\"" + name + "\": " + std::to_string(from);
    const auto at = config.find(was);
    ASSERT_NE(at, std::string::npos) << was;
    config.replace(at, was.size(), "\"" + name + "\": " + std::to_string(to));
    std::ofstream(server.configPath()) << config;
    server.terminate();
    ASSERT_TRUE(server.start()) << server.log();
    VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  }

  // The balance the server holds for the game's device.
  long long serverBalance() {
    return spendOnTheServer(0, "")
        .balance(protocol::requestSignature(device().did, "0"))
        .value_or(-1);
  }

  // A store that sells the three packs.
  void sellPacks() {
    const char* names[] = {"100coin", "550coin", "1200coin"};
    const int yen[] = {120, 480, 960};
    for (int i = 0; i < ShopLayer::kPacks; ++i) {
      const std::string id = ShopLayer::kProductIds[static_cast<std::size_t>(i)];
      host().setProduct(id, AppBase::Host::StringMap{{"Result", "1"},
                                                     {"ProductId", id},
                                                     {"Name", names[i]},
                                                     {"Price", "¥" + std::to_string(yen[i])},
                                                     {"PriceVal", std::to_string(yen[i])},
                                                     {"Currency", "JPY"}});
    }
  }
  // The store's report of a charged purchase, signed with the desktop store's development key.
  AppBase::Host::StringMap signedPurchase(const std::string& productId, const std::string& seqId,
                                          const std::string& transactionId) {
    const std::string date = TimeEncrypter::currentDateAt(textsAt);
    const std::string did = device().did;
    const std::string receipt =
        protocol::writeReceipt({productId, transactionId, date, seqId, did});
    const std::string key =
        coin::testing::readFile(LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-private.pem");
    return {{"Result", "0"},
            {"Type", "0"},
            {"ProductId", productId},
            {"Name", "100coin"},
            {"SeqId", seqId},
            {"TransId", transactionId},
            {"Date", date},
            {"Receipt", receipt},
            {"Verifire", protocol::signReceipt(key, receipt).value_or("")},
            {"Error", "zzz"}};
  }

  void openShop() {
    tap(scene().buttonPosition(GameScene::kShop));
    frames(1);
  }
  ShopLayer& shop() { return *scene().shopLayer(); }
  void tapShop(int id) { tap(shop().buttonPosition(id)); }

  // Buys the basic pack through the shop: the store charges and the server credits it.
  void buyBasicPack() {
    const std::size_t before = host().count("beginPurchase");
    nextTimeTexts();
    tapShop(ShopLayer::kFirstPack);
    ASSERT_TRUE(runUntil([&] { return host().count("beginPurchase") > before; })) << server.log();
    const std::string seq = host().lastCall("beginPurchase")->text(1);
    const std::size_t completed = host().count("completePurchase");
    nextTimeTexts();
    host().reportPurchase(
        0, signedPurchase(ShopLayer::kProductIds[0], seq, "T-" + std::to_string(textsAt)));
    ASSERT_TRUE(runUntil([&] { return host().count("completePurchase") > completed; }))
        << server.log();
    // The purchase's alert, answered.
    host().answer("showNotifyAlert", 1);
    frames(1);
  }
};

}  // namespace shop_test

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>
#include <vector>

#include "protocol/Protocol.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

const std::string kConfirm(protocol::kConfirmPath);
const std::string kQuery(protocol::kQueryPointPath);
const std::string kBegin(protocol::kBeginIapPath);
const std::string kResult(protocol::kResultIapPath);
const std::string kBasic = "com.quorvane.lumetide.basicpack";

class CoinServer : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    CoinServerProcess::Options options{GetParam(), {}, {}};
    if (GetParam() == "postgresql") {
      bool skip = false;
      std::string why;
      options.url = freshPgDatabase(skip, why);
      if (skip) GTEST_SKIP() << why;
      ASSERT_FALSE(options.url.empty()) << why;
    }
    server_ = std::make_unique<CoinServerProcess>(options);
    ASSERT_TRUE(server_->start()) << server_->log();
  }

  // Each request a second apart on the device's clock, so none is taken for a replay.
  Answer query(const Device& d, int amount, const std::string& event) {
    const std::string a = std::to_string(amount);
    const std::map<std::string, std::string> form = {
        {"amount", a}, {"event", event}, {"r-valid", protocol::requestSignature(d.did, a)}};
    return post(server_->port(), kQuery, d.headers(Device::tStr(++tick_)),
                protocol::formBody(form));
  }
  long long balance(const Device& d) {
    const Answer a = query(d, 0, "");
    return a.balance(protocol::requestSignature(d.did, "0")).value_or(-1);
  }
  // A purchase as the desktop store makes it: a sequence id, then a signed receipt.
  std::map<std::string, std::string> purchase(const Device& d, const std::string& product,
                                              const std::string& transaction) {
    const Answer begun = postForm(
        server_->port(), kBegin, d,
        {{"product-id", product}, {"r-valid", protocol::requestSignature(d.did, product)}});
    EXPECT_EQ(begun.integers.at("result-code"), 0) << begun.body;
    const std::string seq = begun.texts.at("seq-id");
    const std::string receipt =
        protocol::writeReceipt({product, transaction, "2024-05-01 12:00:00", seq, d.did});
    const std::string key =
        readFile(LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-private.pem");
    return {{"error-code", "zzz"},
            {"type", "0"},
            {"receive-dt", "2024-05-01 12:00:00"},
            {"seq-id", seq},
            {"product-id", product},
            {"receipt", receipt},
            {"ts-id", transaction},
            {"r-valid", *protocol::signReceipt(key, receipt)}};
  }

  std::unique_ptr<CoinServerProcess> server_;
  Device device_;
  long tick_ = 0;
};

TEST_P(CoinServer, ConfirmAnswersTheParametersAndTheBalanceRecord) {
  const Answer a = postForm(
      server_->port(), kConfirm, device_,
      {{"afdi", device_.afdi}, {"r-valid", protocol::requestSignature(device_.did, device_.afdi)}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.integers.at("BonusPrice"), 100);
  EXPECT_EQ(a.integers.at("MovieIncentive"), 10);
  EXPECT_EQ(a.integers.at("Aux1"), 1);
  EXPECT_EQ(a.integers.at("ShopLink"), 0);
  EXPECT_FALSE(a.texts.at("ItemUrl1").empty());
  const std::string pem =
      readFile(LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-public.pem");
  EXPECT_EQ(protocol::base64Decode(a.texts.at("pkey")).value_or(""), pem);
  EXPECT_EQ(a.texts.at("phash"), protocol::sha1Hex(pem));
  EXPECT_EQ(a.balance(protocol::requestSignature(device_.did, device_.afdi)), 0);
}

TEST_P(CoinServer, RequestsFailingACheckAreRefusedAndChangeNothing) {
  const std::string t = Device::tStr();
  const std::string rValid = protocol::requestSignature(device_.did, "10");
  const std::string body = protocol::formBody(std::map<std::string, std::string>{
      {"amount", "10"}, {"event", "動画視聴完了"}, {"r-valid", rValid}});
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string body;
  };
  std::vector<Case> cases;
  for (std::string_view name : protocol::kCommonHeaders) {
    httplib::Headers h = device_.headers(t);
    h.erase(std::string(name));
    cases.push_back({"a header missing", h, body});
  }
  auto with = [&](const std::string& name, const std::string& value) {
    httplib::Headers h = device_.headers(t);
    h.erase(name);
    h.emplace(name, value);
    return h;
  };
  cases.push_back(
      {"t-enc of another time", with("t-enc", protocol::encryptDate(Device::tStr(-60))), body});
  const std::string late = Device::tStr(400);
  httplib::Headers lateHeaders = device_.headers(late);
  cases.push_back({"t-str outside the window", lateHeaders, body});
  const std::string odd = "2024-1-1 1:2:3 0";
  cases.push_back({"t-str not in the client's form",
                   [&] {
                     auto h = with("t-str", odd);
                     h.erase("t-enc");
                     h.emplace("t-enc", protocol::encryptDate(odd));
                     return h;
                   }(),
                   body});
  cases.push_back({"empty did", with("did", ""), body});
  cases.push_back({"r-valid for another amount", device_.headers(t),
                   protocol::formBody(std::map<std::string, std::string>{
                       {"amount", "10"},
                       {"event", "動画視聴完了"},
                       {"r-valid", protocol::requestSignature(device_.did, "11")}})});
  for (const Case& c : cases) {
    const Answer a = post(server_->port(), kQuery, c.headers, c.body);
    EXPECT_EQ(a.status, 403) << c.what << ": " << a.body;
    EXPECT_FALSE(a.texts.count("value")) << c.what;
  }
  EXPECT_EQ(balance(device_), 0);
}

TEST_P(CoinServer, MovieRewardIsCreditedOncePerGateAndAReplayOnce) {
  const std::string t = Device::tStr();
  const std::string rValid = protocol::requestSignature(device_.did, "10");
  const std::string body = protocol::formBody(std::map<std::string, std::string>{
      {"amount", "10"}, {"event", "動画視聴完了"}, {"r-valid", rValid}});
  const Answer first = post(server_->port(), kQuery, device_.headers(t), body);
  EXPECT_EQ(first.balance(rValid), 10) << first.body;
  const Answer replayed = post(server_->port(), kQuery, device_.headers(t), body);
  EXPECT_EQ(replayed.balance(rValid), 10) << replayed.body;  // answered, not credited again
  // The bonus end's video beside the button's.
  EXPECT_EQ(query(device_, 10, "動画視聴完了").balance(rValid), 20);
  const Answer again = query(device_, 10, "動画視聴完了");  // a third, through neither gate
  EXPECT_EQ(again.integers.at("result-code"), protocol::kPointRefused);
  EXPECT_FALSE(again.texts.count("value"));
  EXPECT_EQ(balance(device_), 20);
}

TEST_P(CoinServer, EarningsAreTheGamesOwnAtTheServersAmounts) {
  EXPECT_EQ(query(device_, 500, "動画視聴完了").integers.at("result-code"),
            protocol::kPointPriceChanged);
  EXPECT_EQ(query(device_, 10, "ただ").integers.at("result-code"), protocol::kPointRefused);
  EXPECT_EQ(query(device_, 100, "レビューで 50 coin 獲得").integers.at("result-code"),
            protocol::kPointRefused);
  EXPECT_EQ(query(device_, -100, "ボーナス使用").integers.at("result-code"),
            protocol::kPointInsufficient);
  const Answer review = query(device_, 100, "レビューで 100 coin 獲得");
  EXPECT_EQ(review.balance(protocol::requestSignature(device_.did, "100")), 100) << review.body;
  EXPECT_EQ(query(device_, 100, "レビューで 100 coin 獲得").integers.at("result-code"),
            protocol::kPointRefused);  // once per device
  const Answer spent = query(device_, -100, "ボーナス使用");
  EXPECT_EQ(spent.balance(protocol::requestSignature(device_.did, "-100")), 0) << spent.body;
  EXPECT_EQ(query(device_, 30, "アプリのインストール")
                .balance(protocol::requestSignature(device_.did, "30")),
            30);
  // Once per device: asked again, it is confirmed with the balance and not paid again.
  EXPECT_EQ(query(device_, 30, "アプリのインストール")
                .balance(protocol::requestSignature(device_.did, "30")),
            30);
  EXPECT_EQ(balance(device_), 30);
}

TEST_P(CoinServer, BodiesWithAndWithoutClosingDelimiterTruncatedAndOversized) {
  const std::string rValid = protocol::requestSignature(device_.did, "0");
  const std::string game = protocol::formBody(
      std::map<std::string, std::string>{{"amount", "0"}, {"event", ""}, {"r-valid", rValid}});
  struct Case {
    const char* what;
    std::string body;
    std::string contentType;
    int status;
  };
  const std::string multipart = "multipart/form-data; boundary=xcc2009";
  const std::vector<Case> cases = {
      {"the game's form", game, multipart, 200},
      {"closing delimiter", game + "\r\n--xcc2009--\r\n", multipart, 200},
      {"closing delimiter and epilogue", game + "\r\n--xcc2009--\r\nbye", multipart, 200},
      {"no leading line break", game.substr(2), multipart, 200},
      {"quoted boundary", game, "multipart/form-data; boundary=\"xcc2009\"", 200},
      {"cut inside a part's headers", game.substr(0, game.rfind("Content-Type")), multipart, 400},
      {"cut before the last value", game.substr(0, game.size() - rValid.size()), multipart, 403},
      {"no parts", "", multipart, 400},
      {"not a form", game, "text/plain", 400},
      {"other boundary", game, "multipart/form-data; boundary=other", 400},
      {"oversized", game + std::string(20000, 'x'), multipart, 413},
  };
  for (const Case& c : cases) {
    const Answer a = post(server_->port(), kQuery, device_.headers(), c.body, c.contentType);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    if (c.status == 200) {
      EXPECT_EQ(a.balance(rValid), 0) << c.what;
    }
  }
}

TEST_P(CoinServer, APurchaseIsCreditedOnceAndTheStoreTextsAreEchoed) {
  const auto form = purchase(device_, kBasic, "DESKTOP.1");
  const Answer a = postForm(server_->port(), kResult, device_, form);
  ASSERT_EQ(a.integers.at("result-code"), protocol::kResultCredited) << a.body;
  EXPECT_EQ(a.texts.at("receipt"), form.at("receipt"));
  EXPECT_EQ(a.texts.at("signeture"), form.at("r-valid"));
  EXPECT_EQ(a.balance(form.at("r-valid")), 100);
  // Sent again after a crash, with the sequence id missing: answered, not credited again.
  auto resent = form;
  resent["seq-id"] = "";
  const Answer again = postForm(server_->port(), kResult, device_, resent);
  EXPECT_EQ(again.integers.at("result-code"), protocol::kResultCredited) << again.body;
  EXPECT_EQ(again.balance(form.at("r-valid")), 100);
  EXPECT_EQ(balance(device_), 100);
}

TEST_P(CoinServer, ForgedOrFailedPurchasesCreditNothing) {
  auto form = purchase(device_, kBasic, "DESKTOP.2");
  auto forged = form;
  forged["receipt"].replace(forged["receipt"].find("basicpack"), 9, "megapack");
  forged["product-id"] = "com.quorvane.lumetide.megapack";
  EXPECT_EQ(postForm(server_->port(), kResult, device_, forged).integers.at("result-code"),
            protocol::kResultRefused);
  Device other;
  other.did = "someone-else";
  EXPECT_EQ(postForm(server_->port(), kResult, other, form).integers.at("result-code"),
            protocol::kResultRefused);
  auto failed = form;
  failed["error-code"] = "1";
  failed["receipt"] = failed["ts-id"] = failed["r-valid"] = "zzz";
  const Answer f = postForm(server_->port(), kResult, device_, failed);
  EXPECT_EQ(f.integers.at("result-code"), protocol::kResultStoreFailed);
  EXPECT_FALSE(f.texts.count("receipt"));
  EXPECT_FALSE(f.texts.count("value"));
  const Answer unknown = postForm(
      server_->port(), kBegin, device_,
      {{"product-id", "com.quorvane.lumetide.nopack"},
       {"r-valid", protocol::requestSignature(device_.did, "com.quorvane.lumetide.nopack")}});
  EXPECT_EQ(unknown.integers.at("result-code"), protocol::kBeginUnknownProduct);
  EXPECT_EQ(balance(device_), 0);
  EXPECT_EQ(balance(other), 0);
}

TEST_P(CoinServer, SixtyFourConcurrentCopiesOfOneReportCreditOnce) {
  const auto form = purchase(device_, kBasic, "DESKTOP.64");
  std::atomic<int> credited{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    threads.emplace_back([&] {
      const Answer a = postForm(server_->port(), kResult, device_, form);
      if (a.integers.count("result-code") && a.integers.at("result-code") == 101 &&
          a.balance(form.at("r-valid")) == 100) {
        ++credited;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(credited.load(), 64);  // every copy is answered as done
  EXPECT_EQ(balance(device_), 100);
}

TEST_P(CoinServer, AnEarningSentSixtyFourTimesAtOnceCreditsOnce) {
  const std::string t = Device::tStr();
  const std::string rValid = protocol::requestSignature(device_.did, "100");
  const std::string body = protocol::formBody(std::map<std::string, std::string>{
      {"amount", "100"}, {"event", "レビューで 100 coin 獲得"}, {"r-valid", rValid}});
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    threads.emplace_back([&] {
      if (post(server_->port(), kQuery, device_.headers(t), body).balance(rValid) == 100) {
        ++answered;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), 64);  // each copy sees the one credit
  EXPECT_EQ(balance(device_), 100);
}

TEST_P(CoinServer, HealthAndACleanStopOnSigterm) {
  httplib::Client client("127.0.0.1", server_->port());
  const auto res = client.Get(std::string(protocol::kHealthPath).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const int status = server_->terminate();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string log = server_->log();
  EXPECT_NE(log.find(R"("method":"GET","path":"/healthz","status":200)"), std::string::npos) << log;
  EXPECT_EQ(log.find(device_.did), std::string::npos) << "device ids are hashed in the log";
}

INSTANTIATE_TEST_SUITE_P(Engines, CoinServer, ::testing::Values("sqlite", "memory", "postgresql"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace coin::testing

namespace coin::testing {
namespace {

const std::string kQueryPath(protocol::kQueryPointPath);

class CoinServerAdmin : public ::testing::TestWithParam<std::string> {};

TEST_P(CoinServerAdmin, PrintsADevicesBalanceAndLedger) {
  CoinServerProcess::Options options{GetParam(), {}, {}};
  if (GetParam() == "postgresql") {
    bool skip = false;
    std::string why;
    options.url = freshPgDatabase(skip, why, true);
    if (skip) GTEST_SKIP() << why;
    ASSERT_FALSE(options.url.empty()) << why;
  }
  CoinServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.log();
  Device d;
  const std::map<std::string, std::string> form = {
      {"amount", "10"},
      {"event", "動画視聴完了"},
      {"r-valid", protocol::requestSignature(d.did, "10")}};
  ASSERT_EQ(postForm(server.port(), kQueryPath, d, form).status, 200);
  server.terminate();
  // Our own paths and addresses, none holding a quote.
  const std::string command = std::string(LUMETIDE_COIN_SERVER) + " admin --config '" +
                              server.configPath() + "' --db '" + server.dbUrl() + "' --device " +
                              d.did;
  FILE* out = popen(command.c_str(), "r");
  ASSERT_TRUE(out);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  EXPECT_EQ(pclose(out), 0);
  EXPECT_NE(text.find("balance 10\n"), std::string::npos) << text;
  EXPECT_NE(text.find("movie"), std::string::npos) << text;
  EXPECT_NE(text.find("動画視聴完了"), std::string::npos) << text;
  EXPECT_NE(text.find("ledger sum 10 over 1 rows"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Engines, CoinServerAdmin, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace coin::testing

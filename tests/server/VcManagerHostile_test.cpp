// VcManager against servers of the tests' own: odd but well-formed answers, and hostile ones.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "protocol/Protocol.h"
#include "tests/engine/net/LoopbackHttpServer.h"
#include "tests/server/ServerTestSupport.h"

namespace {

using namespace server_test;
using engine::testing::LoopbackHttpServer;
using namespace std::chrono_literals;

// Each test sets the next answer, then makes VcManager ask for it over real HTTP. The loopback
// server's handler returns whatever `reply` holds when a request arrives, so the answer has to be
// in place before the query that should receive it.
struct VcManagerHostileTest : ServerTest {
  LoopbackHttpServer server{[this](const LoopbackHttpServer::Request&) { return reply; }};
  LoopbackHttpServer::Reply reply{200, {}, "{}"};

  void SetUp() override {
    VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
    // Short limits: a server that holds its answer back for 10 s must fail a query well inside the
    // 5 s that the timeout test allows.
    HttpConnection::setTimeouts({300ms, 300ms, 2000ms});
  }
  // Some tests expect a balance of 0 at their start, so nothing the shared manager learnt may
  // carry over from the test before.
  void TearDown() override { VcManager::purgeSharedInstance(); }
  // Replaces the whole reply, not just its body: a `delay` set earlier goes too.
  void answer(std::string body) { reply = {200, {}, std::move(body)}; }
  // The "r-valid" a QueryCurrency of `amount` sends.
  std::string signatureOf(const std::string& value) {
    return protocol::requestSignature(did(), value);
  }
  // The quotes are part of the result, so it can be spliced in as a JSON value. Nothing is
  // escaped, so the echo must hold no quote or backslash.
  std::string record(const std::string& echo, int balance) {
    return "\"" + protocol::composeBalanceRecord(echo, balance) + "\"";
  }
  // Sends a begin_iap for the basic pack and waits for its outcome.
  void beginPurchase() {
    sellProduct(kBasicPack, "コイン100枚", 120);
    // Tests call this more than once, so the wait compares with the counts from before the tap.
    // Either a new alert (refused) or a new store call (accepted) ends it. A wait that runs out is
    // not reported here; the caller's own checks have to catch it.
    const std::size_t alertsBefore = alerts(), storeBefore = host().count("beginPurchase");
    vc().SelectPurchaseItem(kBasicPack);
    runUntil(
        [&] { return alerts() > alertsBefore || host().count("beginPurchase") > storeBefore; });
  }
};

TEST_F(VcManagerHostileTest, ReadsTheParametersAsTextsAndNumbers) {
  answer(R"({"BonusPrice": 30, "MovieIncentive": "5", "Half": 1.5, "Big": 1e3, "On": true,
             "Off": null, "List": [1], "Nested": {"a": 1}, "Negative": -7, "Aux1": 2})");
  ASSERT_TRUE(queryServerParam());
  EXPECT_EQ(vc().GetServerParam("BonusPrice"), "30");
  EXPECT_EQ(vc().GetServerParam("MovieIncentive"), "5");
  EXPECT_EQ(vc().GetServerParamInt("MovieIncentive"), 5);
  // Integers keep their plain form, while numbers written with a fraction or an exponent get three
  // decimals, even a whole one such as 1e3.
  EXPECT_EQ(vc().GetServerParam("Half"), "1.500");
  EXPECT_EQ(vc().GetServerParam("Big"), "1000.000");
  EXPECT_EQ(vc().GetServerParamInt("Negative"), -7);
  for (const char* skipped : {"On", "Off", "List", "Nested"}) {
    EXPECT_EQ(vc().GetServerParam(skipped), "") << skipped;
  }
  EXPECT_EQ(vc().GetServerParamInt("Aux1"), 2);
  // A second answer replaces the parameters as a whole.
  answer(R"({"BonusPrice": 30})");
  ASSERT_TRUE(queryServerParam());
  // Aux1 was 2 in the first answer and is missing from the second, so it reads as 0 instead of
  // keeping its old value.
  EXPECT_EQ(vc().GetServerParamInt("Aux1"), 0);
}

TEST_F(VcManagerHostileTest, TakesABalanceOnlyWithItsOwnEcho) {
  answer("{\"value\":" + record(signatureOf("10"), 150) + "}");
  // The query yields the change in the balance, not the balance: 0 to 150 gives 150, and the next
  // answer, 150 to 120, gives -30.
  EXPECT_EQ(queryCurrency(10, "動画視聴完了"), 150);
  EXPECT_EQ(vc().getCurrency(), 150);
  answer("{\"value\":" + record(signatureOf("-30"), 120) + "}");
  EXPECT_EQ(queryCurrency(-30, "ボーナス使用"), -30);
  EXPECT_EQ(vc().getCurrency(), 120);
  // An answer meant for another amount, another device, or a number in place of the record.
  answer("{\"value\":" + record(signatureOf("-30"), 999) + "}");
  // The record echoes -30 while the request was for -60. A refused record yields 0, the same as an
  // unchanged balance, so the check for 120 below is what proves that 999 was not taken.
  EXPECT_EQ(queryCurrency(-60, "ボーナス使用"), 0);
  answer("{\"value\":" + record(protocol::requestSignature("other-device", "0"), 999) + "}");
  EXPECT_EQ(queryCurrency(0, nullptr), 0);
  answer(R"({"value": 99999999})");
  EXPECT_EQ(queryCurrency(0, nullptr), 0);
  EXPECT_EQ(vc().getCurrency(), 120);
  // A refresh shows no busy indicator and sends "event" empty.
  const auto requests = server.requests();
  // The empty value shows as three line breaks in a row: two end the part's headers, the third
  // belongs to the boundary that follows.
  EXPECT_NE(requests.back().body.find("name=\"event\"\r\nContent-Type: text/plain;charset=utf8"
                                      "\r\n\r\n\r\n--xcc2009"),
            std::string::npos);
  // Five queries were made: 10, -30 and -60 with an event text, and two refreshes with null.
  EXPECT_EQ(host().count("showBusyIndicator"), 3u) << "only the three with an event";
}

// A record with the right echo whose balance characters are `balance`: the characters where a
// balance of 0 and one of 11111111 differ are the balance's. One fewer or one more character
// than eight is cut from or added at the last of them.
std::string recordWithBalance(const std::string& echo, std::string_view balance) {
  // Comparing two composed records finds the balance's place without this test knowing the
  // record's layout: 00000000 and 11111111 differ in each of the eight digits and, with the same
  // echo, nowhere else.
  const std::string zeros = protocol::composeBalanceRecord(echo, 0);
  const std::string ones = protocol::composeBalanceRecord(echo, 11111111);
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < zeros.size(); ++i) {
    if (zeros[i] != ones[i]) at.push_back(i);
  }
  std::string out = zeros;
  for (std::size_t d = 0; d < at.size() && d < balance.size(); ++d) out[at[d]] = balance[d];
  // "0000150" fills seven places and the eighth is removed. "000000150" fills all eight with
  // "00000015" and its last 0 goes in right behind them. Only one character is ever removed, so a
  // text shorter than seven would leave zeros of the template behind.
  if (balance.size() < at.size()) out.erase(at.back(), 1);
  if (balance.size() > at.size()) out.insert(at.back() + 1, balance.substr(at.size()));
  return out;
}

TEST_F(VcManagerHostileTest, ABalanceThatIsNotEightDigitsTakesTheFailurePath) {
  // Starts from 120 so that a bad record read as 0 or 150 would visibly change the balance.
  answer("{\"value\":" + record(signatureOf("0"), 120) + "}");
  ASSERT_EQ(queryCurrency(0, nullptr), 120);
  struct Case {
    const char* what;
    std::string balance;
  };
  // All but the seven and nine digit cases are exactly eight bytes long, so a length check alone
  // would let them through. The sign, the blanks and the letters after digits are forms that
  // atoi-style parsing accepts. The full-width literal is split because "50" would otherwise be
  // read as part of the hex escape before it.
  const Case cases[] = {
      {"a sign", "-9999999"},
      {"letters after digits", "0000+abc"},
      {"seven digits", "0000150"},
      {"nine digits", "000000150"},
      {"full-width digits",
       "\xEF\xBC\x90\xEF\xBC\x91"
       "50"},  // "０１50"
      {"blanks", "     150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string value = recordWithBalance(signatureOf("10"), c.balance);
    answer("{\"value\":\"" + value + "\"}");
    EXPECT_EQ(queryCurrency(10, "動画視聴完了"), 0) << value;
    EXPECT_EQ(vc().getCurrency(), 120) << "the balance shown stays";
  }
  // The same record with eight digits is taken: the cases differ only in their digits.
  answer("{\"value\":\"" + recordWithBalance(signatureOf("10"), "00000130") + "\"}");
  // From 120 to 130, hence 10.
  EXPECT_EQ(queryCurrency(10, "動画視聴完了"), 10);
  EXPECT_EQ(vc().getCurrency(), 130);
}

// The two parts of an answer are judged apart: the query succeeds and BonusPrice is stored, while
// the 500 with the wrong echo leaves the balance at 0.
TEST_F(VcManagerHostileTest, AParameterAnswerWithAForeignRecordStillStoresItsParameters) {
  answer("{\"BonusPrice\": 30, \"value\":" + record("not-ours", 500) + "}");
  ASSERT_TRUE(queryServerParam());
  EXPECT_EQ(vc().GetServerParamInt("BonusPrice"), 30);
  EXPECT_EQ(vc().getCurrency(), 0);
}

TEST_F(VcManagerHostileTest, RejectsBalanceRecordsOfTheWrongShape) {
  const std::string echo = signatureOf("0");
  const std::string good = protocol::composeBalanceRecord(echo, 42);
  struct Case {
    const char* what;
    std::string value;
    int change;
  };
  // The match comes last: its change is 42 only if none of the cases before it moved the balance
  // from 0.
  const Case cases[] = {
      {"empty", "", 0},
      {"shorter than the pattern", "abc", 0},
      {"one character short", good.substr(0, good.size() - 1), 0},
      {"one character long", good + "x", 0},
      {"the pattern's overhead only", std::string(protocol::kRecordOverhead, '0'), 0},
      {"a match", good, 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vc().ProcesServerStatus(c.value.c_str(), echo.c_str()), c.change) << c.what;
  }
  EXPECT_EQ(vc().getCurrency(), 42);
  EXPECT_EQ(vc().ProcesServerStatus(nullptr, nullptr), 0);
}

TEST_F(VcManagerHostileTest, NonJsonAnswersTakeTheFailurePaths) {
  struct Case {
    const char* what;
    std::string body;
  };
  // The explicit length of 10 keeps the bytes behind the NUL; without it the string would end
  // there and be "{}", a valid object.
  const Case cases[] = {
      {"HTML", "<html>busy</html>"},
      {"NUL bytes", std::string(64, '\0')},
      {"an object followed by a NUL", std::string("{}\0{\"x\":1}", 10)},
      {"invalid UTF-8", "{\"BonusPrice\": \"\xff\xfe\"}"},
      {"truncated", "{\"BonusPrice\": 3"},
  };
  for (const Case& c : cases) {
    answer(c.body);
    const std::size_t before = alerts();
    bool done = false;
    nextTimeTexts();
    vc().QueryServerParam([&](bool) { done = true; });
    // An answer that arrives but cannot be read gives a different alert from a failed connection.
    // The callback is then not called at all, not even with false, so callers cannot count on it
    // to end a wait.
    EXPECT_EQ(waitForAlert(before), kUnavailable) << c.what;
    EXPECT_FALSE(done) << c.what;
    EXPECT_EQ(queryCurrency(10, "動画視聴完了"), 0) << c.what;
  }
}

TEST_F(VcManagerHostileTest, DeepNestingIsParsedWithoutRecursion) {
  // 400,000 bytes, well below the size that the cap test has refused, so the depth is what is
  // tested here. A parser making one call per level could run out of stack.
  answer(std::string(200000, '[') + std::string(200000, ']'));
  ASSERT_TRUE(queryServerParam()) << "valid JSON, but no object: no parameters";
  EXPECT_EQ(vc().GetServerParam("BonusPrice"), "");
}

TEST_F(VcManagerHostileTest, ABodyOverTheCapIsAConnectionFailure) {
  // Well-formed JSON with a parameter name the other tests read, so only its size, just over 2
  // MiB, can be the reason it is refused. The query is also made without a callback.
  answer("{\"BonusPrice\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}");
  vc().QueryServerParam({});
  EXPECT_EQ(waitForAlert(0), kCannotConnect);
  EXPECT_EQ(vc().GetServerParam("BonusPrice"), "");
}

TEST_F(VcManagerHostileTest, AServerThatNeverAnswersTimesOut) {
  reply.delay = 10s;
  // The upper bound matters as much as the alert: the answer is due only after 10 s, so finishing
  // within 5 s shows that the client gave up by itself.
  const auto start = std::chrono::steady_clock::now();
  vc().QueryServerParam({});
  EXPECT_EQ(waitForAlert(0, 5s), kCannotConnect);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  engine::testing::UnansweredPort silent;
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(silent.port()));
  EXPECT_EQ(queryCurrency(10, "動画視聴完了"), 0);
}

TEST_F(VcManagerHostileTest, BeginIapAnswersReadEitherKeyAndTheHyphenatedOneWins) {
  answer(R"({"result_code": "0", "seq_id": "S-1", "product_id": "P-1"})");
  beginPurchase();
  ASSERT_EQ(host().count("beginPurchase"), 1u);
  // The store is asked for the product id from the server's answer, not for the id of the pack
  // that was tapped.
  EXPECT_EQ(host().lastCall("beginPurchase")->text(0), "P-1");
  EXPECT_EQ(host().lastCall("beginPurchase")->text(1), "S-1");
  // Each underscored key carries a wrong value here. Were `result_code` read first, its 5 would
  // not be the 0 that lets the purchase go on to the store.
  answer(R"({"result-code": 0, "seq-id": "S-2", "seq_id": "x", "product-id": "P-2",
             "product_id": "y", "result_code": 5})");
  beginPurchase();
  ASSERT_EQ(host().count("beginPurchase"), 2u);
  EXPECT_EQ(host().lastCall("beginPurchase")->text(0), "P-2");
  EXPECT_EQ(host().lastCall("beginPurchase")->text(1), "S-2");
}

TEST_F(VcManagerHostileTest, ABeginIapRefusalShowsTheServersTextOrTheDefault) {
  // An empty text counts as none, so the default message is shown. The code is accepted as a
  // number here and as a text in the next answer.
  answer(R"({"result-code": 3, "dialog-msg": ""})");
  beginPurchase();
  EXPECT_EQ(lastAlertMessage(), kUnavailable);
  EXPECT_EQ(lastAlertTitle(), "コイン100枚");
  answer(R"({"result-code": "3", "dialog-msg": "ただいまメンテナンス中です。"})");
  beginPurchase();
  EXPECT_EQ(lastAlertMessage(), "ただいまメンテナンス中です。");
  answer("not json");
  beginPurchase();
  EXPECT_EQ(lastAlertMessage(), kUnavailable);
  EXPECT_EQ(host().count("beginPurchase"), 0u);
  // The purchase is saved although it never reached the store, so a saved record does not mean
  // that a payment was started.
  auto saved = vc().GetCurrentPurchase();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->ProductId, kBasicPack) << "kept, without a sequence id";
  EXPECT_EQ(saved->SeqId, "");
}

TEST_F(VcManagerHostileTest, AResultAnswerWithoutATextSaysWhatItsCodeMeans) {
  struct Case {
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {R"({"result-code": 101})", "購入処理が完了しました。"},
      {R"({"result-code": 100})", "購入できません。"},
      {R"({"result_code": "101"})", "購入処理が完了しました。"},
      {R"({"result-code": 101, "dialog-msg": "ありがとうございました。"})",
       "ありがとうございました。"},
  };
  for (const Case& c : cases) {
    answer(c.body);
    const std::size_t before = alerts();
    // The alert's title comes from the report's Name, as no purchase was begun in this test.
    AppBase::Host::StringMap report = {{"ProductId", kBasicPack},
                                       {"Name", "コイン100枚"},
                                       {"Receipt", "r"},
                                       {"Verifire", "v"},
                                       {"Error", "zzz"}};
    host().reportPurchase(0, report);
    EXPECT_EQ(waitForAlert(before), c.message) << c.body;
    EXPECT_EQ(lastAlertTitle(), "コイン100枚");
  }
  // "zzz" is no error: the report went as a purchase, with its receipt and signature.
  const auto requests = server.requests();
  const std::string& body = requests.back().body;
  EXPECT_NE(body.find("name=\"r-valid\"\r\nContent-Type: text/plain;charset=utf8\r\n\r\nv"),
            std::string::npos);
  EXPECT_NE(body.find("name=\"error-code\"\r\nContent-Type: text/plain;charset=utf8\r\n\r\nzzz"),
            std::string::npos);
}

TEST_F(VcManagerHostileTest, AFailedStorePurchaseIsReportedWithItsErrorAndNoSignature) {
  answer(R"({"result-code": 102})");
  host().reportPurchase(
      1, AppBase::Host::StringMap{
             {"ProductId", kBasicPack}, {"Error", "USER_CANCELED"}, {"Receipt", "r"}});
  ASSERT_TRUE(runUntil([&] { return alerts() == 1; }));
  const auto requests = server.requests();
  const std::string& body = requests.back().body;
  // The report does hold a receipt, "r", yet it goes out as "zzz", the filler for a field with
  // nothing to send.
  for (const char* field : {"receipt", "ts-id", "r-valid"}) {
    EXPECT_NE(body.find(std::string("name=\"") + field +
                        "\"\r\nContent-Type: text/plain;charset=utf8\r\n\r\nzzz"),
              std::string::npos)
        << field;
  }
}

TEST_F(VcManagerHostileTest, ARestoreCountsOnlyTheAnswersWithABalanceRecord) {
  // Declared before the server because its handler counts through a reference to it.
  int served = 0;
  reply.body.clear();
  LoopbackHttpServer counting([&](const LoopbackHttpServer::Request&) {
    ++served;
    // The second answer has code 100 and no value; the other two have code 101 and a value, so
    // three items make a total of 2. The value "x" is no usable balance record, and its answer
    // still counts.
    return LoopbackHttpServer::Reply{
        200, {}, served == 2 ? R"({"result-code": 100})" : R"({"result-code": 101, "value": "x"})"};
  });
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(counting.port()));
  for (int i = 0; i < 3; ++i) {
    host().reportPurchase(3, AppBase::Host::StringMap{{"ProductId", kBasicPack},
                                                      {"Verifire", "v" + std::to_string(i)}});
  }
  // Sent right behind the three items without a wait, so the total must hold back until their
  // answers are in. That `served` is 3 once the alert shows confirms it.
  host().reportPurchase(4, std::nullopt);
  EXPECT_EQ(waitForAlert(0), "2 個のアイテムをリストアしました。");
  EXPECT_EQ(served, 3);
  EXPECT_EQ(alerts(), 1u) << "one alert for the whole restore";

  answer(R"({"result-code": 100})");
  VcManager::SetServerBaseUrl("http://127.0.0.1:" + std::to_string(server.port()));
  host().reportPurchase(3, AppBase::Host::StringMap{{"ProductId", kBasicPack}});
  host().reportPurchase(5, std::nullopt);
  // The first restore's 2 must not carry over: this one has a single answer without a value, so it
  // ends with nothing restored.
  EXPECT_EQ(waitForAlert(1), "リストア可能なアイテムはありません。");
}

TEST_F(VcManagerHostileTest, ReportSixRefreshesTheShopAndSevenDoesNothing) {
  host().reportPurchase(6, std::nullopt);
  host().reportPurchase(7, std::nullopt);
  // The frame gives anything that either report put off a chance to happen before the checks. One
  // post after two reports means that 7 added none.
  h().advanceFrames(1);
  EXPECT_EQ(h().posted().count(Notifications::kUpdateShop), 1u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(VcManagerHostileTest, TheInProgressRecordIsNoneUntilSavedAndEmptyOnceCleared) {
  EXPECT_EQ(vc().GetCurrentPurchase(), nullptr);
  AppBase::IapPayload record;
  record.ProductId = kBasicPack;
  // The quotes in the name have to survive being written as JSON and read back.
  record.Name = "コイン100枚 \"特別\"";
  record.Type = 3;
  vc().SaveCurrentPurchase(record);
  // Reopening makes the next read come from the file, not from what the store held in memory.
  h().reopenSettings();
  auto back = vc().GetCurrentPurchase();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, record);
  // Clearing stores an empty record instead of removing the entry, so callers have to handle both
  // null (never saved) and a record without a product.
  vc().SaveCurrentPurchase(AppBase::IapPayload::forReport(0));
  back = vc().GetCurrentPurchase();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, AppBase::IapPayload::forReport(0));
  // The record is kept under the host's SHA-1 of "inprogress_item", as Base64 of compact JSON.
  EXPECT_TRUE(h().settings().contains(protocol::sha1Hex("inprogress_item")));
}

// --- TLS: a server whose certificate nobody trusts

struct UntrustedTlsServer {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  // Atomic because the test's thread sets it while the accept loop reads it.
  std::atomic<bool> stopping{false};
  std::thread thread;

  UntrustedTlsServer() {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now, so the dates give the client no reason to
    // refuse it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same and the certificate is signed with its own key, so no
    // authority vouches for it. The signature covers the fields set above, so signing comes last.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address leaves the port at 0, so the system picks a free one and getsockname reads it
    // back. Listening starts before the thread, so a client can connect as soon as the constructor
    // returns.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    listen(fd, 8);
    thread = std::thread([this] {
      while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // Waiting 20 ms at a time lets an idle loop notice `stopping`; a blocking accept would
        // hold up the join in the destructor.
        if (poll(&p, 1, 20) <= 0) continue;
        const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // A client that connects and then stays silent holds up the loop for about 2 s per read,
        // not for good.
        timeval timeout{2, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, client);
        SSL_accept(ssl);  // the client gives up on the certificate
        // A failed handshake leaves entries in this thread's OpenSSL error queue, which could be
        // mistaken for errors of the next connection.
        ERR_clear_error();
        SSL_free(ssl);
        // SSL_free does not close a socket given through SSL_set_fd, so it is closed here.
        close(client);
      }
    });
  }
  ~UntrustedTlsServer() {
    // The loop uses both `fd` and `ctx`, so the thread has to be finished before either is
    // released.
    stopping = true;
    thread.join();
    close(fd);
    X509_free(cert);
    EVP_PKEY_free(key);
    SSL_CTX_free(ctx);
  }
};

TEST_F(VcManagerHostileTest, AServerWithAnUntrustedCertificateIsAConnectionFailure) {
  UntrustedTlsServer tls;
  VcManager::SetServerBaseUrl("https://127.0.0.1:" + std::to_string(tls.port));
  vc().QueryServerParam({});
  // A refused certificate ends in the same alert as a server that never answers, and a balance
  // query yields 0 as in its other failures.
  EXPECT_EQ(waitForAlert(0), kCannotConnect);
  EXPECT_EQ(queryCurrency(10, "動画視聴完了"), 0);
}

}  // namespace

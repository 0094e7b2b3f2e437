// The earning rules of the shipped configuration on a clock of the test's own: every coin the
// game offers is paid, through each of its gates, and nothing beyond.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "coin-server/CoinService.h"
#include "coin-server/Config.h"
#include "coin-server/MemoryStore.h"
#include "protocol/Protocol.h"

namespace coin {
namespace {

constexpr std::int64_t kStart = 1'800'000'000;

Config shipped() {
  std::string error;
  auto config =
      loadConfig(LUMETIDE_SOURCE_DIR "/coin-server/config/lumetide-coin-server.json", error);
  EXPECT_TRUE(config) << error;
  return config ? *config : Config{};
}

struct Rules {
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  CoinService service{shipped(), *ClockCheck::make("utc", 300), store};
  std::string did = "device-a";
  std::int64_t now = kStart;

  static std::string tStr(std::int64_t at) {
    const auto t = static_cast<std::time_t>(at);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S 0", &utc);
    return text;
  }
  // The result code of one querypnt request at `now`; -1 for a refusal of the request itself.
  int query(std::int64_t amount, const std::string& event) {
    ServiceRequest r;
    r.path = std::string(protocol::kQueryPointPath);
    const std::string t = tStr(now);
    const std::string a = std::to_string(amount);
    r.headers = {{"version", "1"},
                 {"platform", "Linux"},
                 {"os-version", "1"},
                 {"device", "pc"},
                 {"did", did},
                 {"t-str", t},
                 {"t-enc", protocol::encryptDate(t)},
                 {"device-time", t},
                 {"accept-language", "ja"}};
    r.contentType = "multipart/form-data; boundary=xcc2009";
    r.body = protocol::formBody(std::map<std::string, std::string>{
        {"amount", a}, {"event", event}, {"r-valid", protocol::requestSignature(did, a)}});
    const ServiceReply reply = service.handle(r, now);
    if (reply.status != 200) return -1;
    const auto at = reply.body.find("\"result-code\":");
    return at == std::string::npos ? -1 : std::atoi(reply.body.c_str() + at + 14);
  }
  std::int64_t balance() { return store->balance(did); }
};

constexpr int kPaid = protocol::kPointApplied;
constexpr int kNo = protocol::kPointRefused;
const std::string kMovie(protocol::kMovieEvent);

TEST(EarningRules, EveryVideoTheTwoGatesLetThroughIsPaidAndNoOther) {
  // Seconds after the previous credit, and whether the server pays it. The videos end up to a
  // minute after they start; the button lets one start every 600 s, a bonus end one every
  // more than 14,400 s.
  struct Step {
    std::int64_t after;
    int code;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"button, then a bonus end two minutes later", {{0, kPaid}, {120, kPaid}}},
      {"bonus end, then the button a minute later", {{0, kPaid}, {60, kPaid}}},
      {"both within a second, a third refused", {{0, kPaid}, {1, kPaid}, {5, kNo}}},
      {"button videos every 600 s, the longest and the shortest",
       {{0, kPaid}, {540, kPaid}, {660, kPaid}, {540, kPaid}}},
      {"a button video each 600 s and one bonus end among them",
       {{0, kPaid}, {300, kPaid}, {300, kPaid}, {300, kNo}, {300, kPaid}}},
      // The gates a video went through are told from the videos around it: the first pair's
      // bonus video is the first, though the button's gate was open for it.
      {"bonus end, button, and both again four hours later",
       {{0, kPaid}, {300, kPaid}, {14'120, kPaid}, {60, kPaid}, {30, kNo}}},
      {"a pair, and a pair just inside four hours: its second refused",
       {{0, kPaid}, {10, kPaid}, {14'290, kPaid}, {10, kNo}}},
      {"a pair, and a pair just past four hours",
       {{0, kPaid}, {10, kPaid}, {14'331, kPaid}, {10, kPaid}}},
      {"the bonus gate opens again after four hours",
       {{0, kPaid}, {10, kPaid}, {10, kNo}, {14'400 - 20, kPaid}, {10, kPaid}, {10, kNo}}},
  };
  for (const Case& c : cases) {
    Rules r;
    r.did = c.what;
    std::int64_t paid = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      r.now += c.steps[i].after;
      EXPECT_EQ(r.query(10, kMovie), c.steps[i].code) << c.what << ", video " << i + 1;
      if (c.steps[i].code == kPaid) paid += 10;
    }
    EXPECT_EQ(r.balance(), paid) << c.what;
  }
}

TEST(EarningRules, EachEarningOfTheGameAtItsDescribedAmountAndLimit) {
  struct Case {
    const char* what;
    std::int64_t amount;
    std::string event;
    int code;
    bool paidBefore = false;  // answered as paid, with the balance, and not paid again
  };
  std::vector<Case> cases = {
      {"the review", 100, protocol::reviewEvent(100), kPaid},
      {"the review again", 100, protocol::reviewEvent(100), kNo},
      {"the review at an old price", 50, protocol::reviewEvent(50), protocol::kPointPriceChanged},
      {"a review whose text names another amount", 100, protocol::reviewEvent(50), kNo},
      {"a video at an old reward", 5, kMovie, protocol::kPointPriceChanged},
      {"a bonus at an old price", -50, std::string(protocol::kSpendEvent),
       protocol::kPointPriceChanged},
      {"a bonus", -100, std::string(protocol::kSpendEvent), kPaid},
      {"a bonus the balance cannot cover", -100, std::string(protocol::kSpendEvent),
       protocol::kPointInsufficient},
      {"an unknown event", 10, "ただ", kNo},
      {"the old wall's item", 10, "coin", kNo},
  };
  for (const protocol::OfferWallItem& offer : protocol::kOfferWallItems) {
    const std::string item(offer.item);
    cases.push_back({"a wall offer", offer.quantity, item, kPaid});
    cases.push_back({"a wall offer twice", offer.quantity, item, kPaid, true});
    cases.push_back({"a wall offer at another quantity", offer.quantity + 1, item, kNo});
  }
  Rules r;
  std::int64_t expected = 0;
  for (const Case& c : cases) {
    r.now += 2;
    EXPECT_EQ(r.query(c.amount, c.event), c.code) << c.what << " (" << c.event << ")";
    if (c.code == kPaid && !c.paidBefore) expected += c.amount;
    EXPECT_EQ(r.balance(), expected) << c.what;
  }
}

TEST(EarningRules, AConfigurationCannotLeaveAnOfferedEarningUnpayable) {
  const std::string params = R"("parameters": {"BonusPrice": 100, "MovieIncentive": 10})";
  struct Case {
    const char* what;
    std::string json;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"the game's earnings", "{" + params + "}", true},
      {"no video reward", R"({"parameters": {"BonusPrice": 100}})", false},
      {"a zero bonus price", R"({"parameters": {"BonusPrice": 0, "MovieIncentive": 10}})", false},
      {"a cap under the wall's offers", "{" + params + R"(, "offer_wall_daily_cap": 59})", false},
      {"a cap that holds them", "{" + params + R"(, "offer_wall_daily_cap": 60})", true},
      {"a pack without coins",
       "{" + params + R"(, "packs": {"com.quorvane.lumetide.megapack": 0}})", false},
      {"a pack tuned", "{" + params + R"(, "packs": {"com.quorvane.lumetide.megapack": 1500}})",
       true},
      {"videos as long as the button's gate", "{" + params + R"(, "movie_longest_seconds": 600})",
       false},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto config = parseConfig(c.json, error);
    EXPECT_EQ(config.has_value(), c.loads) << c.what << ": " << error;
    if (!c.loads) {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
  std::string error;
  const auto tuned =
      parseConfig("{" + params + R"(, "packs": {"com.quorvane.lumetide.megapack": 1500}})", error);
  ASSERT_TRUE(tuned);
  EXPECT_EQ(tuned->packs.at("com.quorvane.lumetide.megapack"), 1500);
  EXPECT_EQ(tuned->packs.at("com.quorvane.lumetide.basicpack"), 100) << "described by default";
}

}  // namespace
}  // namespace coin

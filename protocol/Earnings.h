#pragma once

// What earns coins, read by the coin server's rules and by the game's screens that offer the
// coins. The server's configuration may tune the amounts and the limits, never so far that a
// coin the game offers cannot be paid (the server refuses to start with such a configuration).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace protocol {

// Server parameters that give the amounts of the earnings and of the spending.
inline constexpr std::string_view kMovieRewardParameter = "MovieIncentive";
inline constexpr std::string_view kBonusPriceParameter = "BonusPrice";

// --- the rewarded video: "MovieIncentive" coins, event "動画視聴完了"
inline constexpr std::string_view kMovieEvent = "動画視聴完了";
// The game offers a video through two gates, each timed from the start of the video it let
// through: the main screen's button at least this long after its last video...
inline constexpr std::int64_t kMovieButtonGateSeconds = 600;
// ... and the end of a bonus feeding more than this long after its last video.
inline constexpr std::int64_t kMovieBonusGateSeconds = 14400;
// The server sees a video when it ends: the gates' spacing less the longest a video and its
// report may take (configurable as "movie_longest_seconds").
inline constexpr std::int64_t kLongestMovieSeconds = 60;

// --- the store review: "BonusPrice" coins once per device, its event names the amount
inline constexpr std::string_view kReviewEventFormat = "レビューで %d coin 獲得";
std::string reviewEvent(std::int64_t price);

// --- a bonus feeding bought with coins: minus "BonusPrice", event "ボーナス使用"
inline constexpr std::string_view kSpendEvent = "ボーナス使用";

// --- the offer wall: each offer once per device, its item id as the event; all offer-wall
// earnings of a device together at most a daily cap (configurable as "offer_wall_daily_cap").
struct OfferWallItem {
  std::string_view item;
  std::string_view description;
  std::int64_t quantity;
  bool video;
};
inline constexpr std::array<OfferWallItem, 3> kOfferWallItems = {{
    {"アプリのインストール", "おすすめアプリを入れて起動する", 30, false},
    {"アンケートへの回答", "かんたんなアンケートに答える", 20, false},
    {"動画の視聴", "5秒の動画を最後まで見る", 10, true},
}};
inline constexpr std::int64_t kOfferWallDailyCap = 300;
const OfferWallItem* findOfferWallItem(std::string_view item);

// --- coin packs bought in the store (configurable as "packs")
struct CoinPack {
  std::string_view productId;
  std::int64_t coins;
};
inline constexpr std::array<CoinPack, 3> kCoinPacks = {{
    {"com.quorvane.lumetide.basicpack", 100},
    {"com.quorvane.lumetide.economypack", 550},
    {"com.quorvane.lumetide.megapack", 1200},
}};

// querypnt's "result-code" when the change is not applied (the answer then has no "value").
inline constexpr int kPointApplied = 0;
inline constexpr int kPointRefused = 1;       // not an earning the game makes, or over a limit
inline constexpr int kPointInsufficient = 2;  // the spending would make the balance negative
// The amount is not the one the server's parameters give now: the game reads them again.
inline constexpr int kPointPriceChanged = 3;

}  // namespace protocol

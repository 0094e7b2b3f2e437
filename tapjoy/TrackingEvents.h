/*
 * Gives each tracked action its event text as a string literal, whose static lifetime matters
 * because TrackEvent queues the bare pointer, not a copy, until a connection attempt ends.
 */
#pragma once

// The names of the analytics events the game tracks (TapjoyCtrl::TrackEvent).
namespace TrackingEvents {

inline constexpr const char* kFirstLaunch = "初回起動";
inline constexpr const char* kLaunch = "通常起動";
inline constexpr const char* kBackground = "バックグラウンド";
inline constexpr const char* kForeground = "フォアグラウンド";

// Main screen buttons.
inline constexpr const char* kMenu = "メニュー";
// This text also begins the shop screen's events further down, so tell events apart by the whole
// text, not by its beginning.
inline constexpr const char* kShop = "ショップ";
inline constexpr const char* kShare = "シェア";
inline constexpr const char* kOfferWall = "オファーウォール";
inline constexpr const char* kExpUp = "経験値大";
inline constexpr const char* kMovie = "動画視聴";

// Menu entries.
inline constexpr const char* kMenuDiary = "メニュー・日記";
// Menu entries join the menu button's text and the entry with a middle dot, where the share,
// review and video offer events use a colon.
inline constexpr const char* kMenuRecommendedApps = "メニュー・おすすめアプリ";
inline constexpr const char* kMenuHelp = "メニュー・ヘルプ";
inline constexpr const char* kMenuHiddenShop = "メニュー・限定ショップ";

// Share screen.
inline constexpr const char* kShareLine = "シェア:Line";
inline constexpr const char* kShareTwitter = "シェア:Twitter";
inline constexpr const char* kShareFacebook = "シェア:Facebook";
inline constexpr const char* kShareClose = "シェア:閉じる";

// Review screen.
inline constexpr const char* kReviewWrite = "レビュー:実行";
inline constexpr const char* kReviewClose = "レビュー:閉じる";

// Shop screen.
inline constexpr const char* kShopOpened = "ショップ画面";
inline constexpr const char* kShopItem1 = "ショップ:アイテム1";
inline constexpr const char* kShopItem2 = "ショップ:アイテム2";
inline constexpr const char* kShopItem3 = "ショップ:アイテム3";
inline constexpr const char* kShopBonus = "ショップ:ボーナス使用";
inline constexpr const char* kShopPromotion = "ショップ:プロモーション";
inline constexpr const char* kShopInquiry = "ショップ:問い合わせ";

// Video offer.
inline constexpr const char* kMovieWatch = "動画視聴:視聴";
inline constexpr const char* kMovieClose = "動画視聴:閉じる";

}  // namespace TrackingEvents

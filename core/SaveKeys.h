#pragma once

// The saved-state keys: the literal texts are the stored format of every installation, so they
// never change. Keys with a number are the prefix followed by the decimal number ("OTYR_3").

#include <string>
#include <string_view>

namespace SaveKeys {

inline constexpr const char* kFirstRunDone = "N789";
inline constexpr const char* kReservedNHJK = "NHJK";
inline constexpr const char* kReservedSVV6I = "SVV6I";
inline constexpr const char* kReservedPNMB = "PNMB";
inline constexpr const char* kUpdate01Done = "ISUPDATE01";
inline constexpr const char* kOpeningFlags = "OPENNINGFLAG";
inline constexpr int kOpeningFlagsDefault = 7;
inline constexpr const char* kCharacterName = "CHARANAME";
inline constexpr const char* kMainSceneCount = "NNNA";
inline constexpr const char* kStage = "O7ES";
inline constexpr const char* kStageReachedPrefix = "OTYR_";
// Formed with "%sXX" from the reached prefix: which stage-12 ending shows next.
inline constexpr const char* kEnding12Switch = "OTYR_XX";
inline constexpr const char* kStoryStartedPrefix = "OR12_";
inline constexpr const char* kChosenAnswerStage = "O67X";
inline constexpr const char* kExp = "OUIK";
inline constexpr const char* kExpDoubled = "OXXX";
inline constexpr const char* kBonusPending = "OEDS";
inline constexpr const char* kBonusStartTime = "O344";
inline constexpr const char* kExpUpReadyPrefix = "QXCF";
inline constexpr const char* kExpUpLatest = "QA2W";
inline constexpr const char* kFoodRespawnPrefix = "R8YU_";
inline constexpr const char* kBonusFoodRespawnPrefix = "S34K";
inline constexpr const char* kLatestRespawn = "RTYI";
inline constexpr const char* kFoodLastBorn = "FOODLASTBORN";
inline constexpr const char* kBranchEatenPrefix = "PREYITEM";
inline constexpr const char* kReviewRequested = "P89W";
inline constexpr const char* kReviewHeldBack = "OSFX";
inline constexpr const char* kMovieAdEnabled01 = "MOVIE_AD_ENABLED01";
inline constexpr const char* kMovieAdEnabled03 = "MOVIE_AD_ENABLED03";
inline constexpr const char* kMovieAdTime02 = "MOVIE_AD_TIME02";
inline constexpr const char* kTimerStartPrefix = "TimeNo";
inline constexpr const char* kComeBackReminderTime = "N12U";
// Hashed through the host at each use (the key of the purchase in progress).
inline constexpr const char* kInProgressItemSeed = "inprogress_item";

inline constexpr int kStages = 12;
inline constexpr int kFoodSlots = 15;
inline constexpr int kExpUpCharges = 3;
inline constexpr int kBranches = 3;

// "%s%d": a prefix followed by the decimal number, no separator.
inline std::string numbered(std::string_view prefix, int n) {
  std::string key(prefix);
  key += std::to_string(n);
  return key;
}

}  // namespace SaveKeys

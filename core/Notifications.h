#pragma once

// The names of the game's notifications, for posters and observers alike. The texts are the
// system's own (spellings included); popups announce their closing with "CLOSE..." and are
// opened by "OPEN...". Some are observed before anything posts them: their posters come with
// the menus, the shop, the bonus scene, the rewarded video and the offer wall.

namespace Notifications {

// Start and opening.
inline constexpr const char* kGameStart = "GAMESTART";
inline constexpr const char* kCloseInputName = "CLOSEINPUTNAME";  // text: the entered name

// The character.
inline constexpr const char* kEndPrey = "ENDPREY";
inline constexpr const char* kEndExpBig = "ENDEXPBIG";
inline constexpr const char* kEndEvolution = "ENDEVOLUTION";
inline constexpr const char* kEndBonusPrey = "ENDBONUSPREY";

// The bonus scene.
inline constexpr const char* kEndBonus = "ENDBONUS";

// Story progression.
inline constexpr const char* kCloseEvolution = "CLOSEEVOLUTION";
inline constexpr const char* kCloseStory = "CLOSESTORY";
inline constexpr const char* kCloseSelect = "CLOSESELECT";
inline constexpr const char* kCloseIntermission = "CLOSEINTERMISSION";
inline constexpr const char* kStartReborn = "STARTREBORN";
inline constexpr const char* kCloseEnding = "CLOSEENDING";
inline constexpr const char* kFinishReborn = "FINISHREBORN";
inline constexpr const char* kOpenNarration = "OPENNARRATION";  // text: the narration key
inline constexpr const char* kCloseNarration = "CLOSENARRATION";

// The diary.
inline constexpr const char* kOpenBook = "OPENBOOK";
inline constexpr const char* kOpenBookWithEvo = "OPENBOOKWITHEVO";  // text: the stage number
inline constexpr const char* kCloseBook = "CLOSEBOOK";
inline constexpr const char* kCloseBookWithEvo = "CLOSEBOOKWITHEVO";

// Menus and side screens.
inline constexpr const char* kCloseMenu = "CLOSEMENU";
inline constexpr const char* kOpenHelp = "OPENHELP";
inline constexpr const char* kCloseHelp = "CLOSEHELP";
inline constexpr const char* kCloseShare = "CLOSESHARE";
inline constexpr const char* kEndShare = "ENDSHARE";
inline constexpr const char* kOpenReview = "OPENREVIEW";  // text "1"
inline constexpr const char* kCloseReview = "CLOSEREVIEW";
inline constexpr const char* kOpenEndReview = "OPENENDREVIEW";
inline constexpr const char* kCloseEndReview = "CLOSEENDREVIEW";
inline constexpr const char* kOpenHiddenShop = "OPENHIDDENSHOP";
inline constexpr const char* kCloseHiddenShop = "CLOSEHIDDENSHOP";

// The shop and the rewarded video.
inline constexpr const char* kOpenShop = "OPENSHOP";
inline constexpr const char* kCloseShop = "CLOSESHOP";
inline constexpr const char* kUpdateShop = "UPDATESHOP";
// The coin server's parameters were read again (a price or a reward may have changed).
inline constexpr const char* kServerParamsRead = "SERVERPARAMSREAD";
inline constexpr const char* kShowMovieAdPopFromButton = "OBSHOWMOVIEADPOPFROMBUTTON";
inline constexpr const char* kMovieAdEnabledToButton = "OBMOVIEADENABLEDTOBUTTON";
inline constexpr const char* kMovieAdEnabledToSubLayer = "OBMOVIEADENABLEDTOSUBLAYER";
inline constexpr const char* kCloseMovieAdPop = "OBCLOSEMOVIEADPOP";
// The video button's timer; integer objects.
inline constexpr const char* kMovieAdButtonTimer = "movieAdBtntimerCallback";
inline constexpr const char* kMovieAdButtonEvent = "movieAdBtnEventCallback";

// Posted by the bridge for the host's answers (boxed bool objects).
inline constexpr const char* kMovieAdCompleted = "AppBaseMovieAdCompleted";
inline constexpr const char* kMovieAdEnabled = "AppBaseMovieAdEnabled";

// The offer wall.
inline constexpr const char* kRewordWallClosed = "REWORDWALLCLOSED";

}  // namespace Notifications

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/Host.h"
#include "engine/base/Geometry.h"
#include "engine/base/MessageBox.h"
#include "hosts/desktop/host/LocalNotificationLog.h"
#include "hosts/desktop/host/ProcessLauncher.h"
#include "hosts/desktop/host/StoreCatalog.h"

union SDL_Event;

namespace engine {
class Engine;
class Node;
}  // namespace engine

namespace desktop {

class AdvertAreas;
class NameInputView;

// The host of the desktop game: what the phone's host activity does, drawn in the game's
// window above the scenes (the director's overlay) with engine nodes. Alerts, the busy
// indicator, the name input, the browser view, the advert areas, full-window adverts, the
// store and the shares are dialogs that take every touch while shown; their answers reach the
// game on the main thread on the next frame, through the bridge's entry points. Device data
// are fixed texts. Main thread only.
class DesktopHost : public AppBase::Host, public engine::MessageBox {
 public:
  // How a due notification reaches the desktop: the freedesktop service over the session bus
  // (gdbus), libnotify's notify-send, or neither (the window shows it).
  enum class NotificationClient { None, Gdbus, NotifySend };
  // gdbus when a session bus is there, else notify-send when installed.
  static NotificationClient defaultNotificationClient();
  // The argument vector that shows `text` through the client (empty for None). The text stays
  // one argument, never read by a shell; for gdbus it is a quoted GVariant string.
  static std::vector<std::string> notificationCommand(NotificationClient client,
                                                      const std::string& text);
  static constexpr double kToastSeconds = 6;

  struct Options {
    // How programs (the browser, the notification service) are started: argv, never a shell.
    ProcessLauncher launcher = spawnDetached;
    // Whether due local notifications also go to the desktop's notification service, and
    // which client reaches it; without one they are shown in the window.
    bool systemNotifications = true;
    std::function<NotificationClient()> notificationClient = defaultNotificationClient;
    // Starts the notification client; one that fails (no service answers) leaves the
    // notification to the window.
    WatchedLauncher notifier = spawnWatched;
    // Where the pending local notifications are kept between runs; empty: only for this run.
    std::filesystem::path notificationFile;
    // Where this install's device id is kept (made at the first start); empty: the fixed
    // development id.
    std::filesystem::path deviceIdFile;
    double interstitialSeconds = 3;
    double videoSeconds = 5;
    // Whether the advertising network has a rewarded video to offer.
    bool videoAvailable = true;
    // The page the app promotion shows in the browser view (the maker's apps); none: a panel
    // that says the desktop cannot show it.
    std::string promotionUrl;
    // Starts (true, the field's rectangle in design units) and stops the platform's text
    // input; empty: SDL's.
    std::function<void(bool active, engine::Rect field)> textInputControl;
    // Puts a share's text on the desktop's clipboard; empty: SDL's.
    std::function<void(const std::string& text)> copyText;
    // The store's signing key and purchase file (see StoreCatalog); the device defaults to the
    // desktop's own.
    StoreCatalog::Options store = {kDefaultStoreKeyFile, {}, {}};
    // The store charges and then closes the game before the game hears of the purchase, so that
    // the recovery on the next start can be played by hand.
    bool quitAfterCharge = false;
  };

#ifdef LUMETIDE_DESKTOP_STORE_KEY
  static constexpr const char* kDefaultStoreKeyFile = LUMETIDE_DESKTOP_STORE_KEY;
#else
  static constexpr const char* kDefaultStoreKeyFile = "";
#endif

  // The time texts of the server's headers (the game's TimeEncrypter answers them).
  struct TimeTexts {
    std::function<std::optional<std::string>()> currentDate;
    std::function<std::optional<std::string>()> encBaseDate;
    std::function<std::optional<std::string>(const char* text)> encryptDate;
  };

  enum class Key { Backspace, Return, Escape };

  // The fixed device description of the desktop.
  static constexpr const char* kAppVersion = "1.0.0";
  static constexpr const char* kOsVersion = "desktop";
  static constexpr const char* kDeviceType = "Lumetide Desktop";
  static constexpr const char* kDeviceIdentifier = "lumetide-desktop-0001";
  static constexpr const char* kDeviceIdFileName = "device-id";
  // The id kept in `file`, or a new one from the system's random source written there. Never
  // logged: it is the key to the player's coins.
  static std::string installDeviceId(const std::filesystem::path& file);
  static constexpr const char* kAdvertisingId = "00000000-0000-0000-0000-000000000000";
  static constexpr const char* kDeviceLocale = "ja_JP";

  explicit DesktopHost(engine::Engine& engine);
  DesktopHost(engine::Engine& engine, Options options);
  ~DesktopHost() override;
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Becomes the bridge's host, puts its overlay above the scenes and becomes the engine's
  // message box; detach (or destruction) undoes all three.
  void attach();
  void detach();

  // Replaces the time texts; by default the two dates are the local time of the engine's clock
  // and the encrypted date is not offered.
  void setTimeTexts(TimeTexts texts);

  // Platform input. Text and keys go to the name input while it is shown.
  void textInput(std::string_view utf8);
  void textEditing(std::string_view utf8);
  // True when the host used the key (it must not reach the game then). Escape is always used:
  // it closes what is on top, the host's dialogs first, as its close button would (see
  // engine::Director::escapeKeyPressed); with nothing to close the scene decides.
  bool keyPressed(Key key);
  bool isTextInputActive() const;
  // SDL's text, editing and key events; true when the host consumed the event.
  bool handleSdlEvent(const SDL_Event& event);

  // Opens one of the host's dialogs through the bridge, to look at it: "alert", "confirm",
  // "name", "busy", "browser", "store", "share", "video", "interstitial", "banner". False for
  // an unknown name.
  static bool showDemo(std::string_view which);

  // What is on screen and what happened, for tests and screenshots.
  engine::Node& overlay() const;
  AdvertAreas& adverts() const;
  // The dialog drawn on top of the others, if any.
  engine::Node* topDialog() const;
  std::size_t dialogCount() const;
  NameInputView* nameInput() const;
  const LocalNotificationLog& localNotifications() const {
    return notifications_;
  }
  const StoreCatalog& store() const {
    return store_;
  }

  // --- AppBase::Host
  LUMETIDE_HOST_OVERRIDES

  // --- engine::MessageBox: "EXIT" with the title "command" asks the player whether to leave;
  // any other message is a one-button alert.
  void showMessageBox(std::string_view message, std::string_view title) override;

 private:
  // Each kind of dialog is shown at most once; a new one of a kind replaces the old.
  enum class Dialog { Alert, Busy, NameInput, Browser, Store, Share, Advert, MessageBox };

  void present(Dialog kind, std::shared_ptr<engine::Node> dialog);
  // The dialog of that kind while it is on screen.
  engine::Node* dialogNode(Dialog kind) const;
  void dismiss(Dialog kind);
  // Runs the answer on the main thread at the next frame.
  void answerLater(std::function<void()> answer);
  // The confirmation of a share: its text and the stage's picture, as the phone's host posts
  // them; the text can be copied for posting by hand.
  void share(const char* service, const char* text, int stageNo);
  // True when the text is on the clipboard.
  bool copyToClipboard(const std::string& text);
  void showAdvert(int kind, const std::string& title, std::function<void(bool)> closed);
  // Hands a web address to the system browser; false when it is not one or none started.
  bool openInBrowser(const std::string& url);
  // The browser view: the title, a note, the address, a button that hands it to the system
  // browser, and a close button that calls `closed`.
  void presentBrowser(const std::string& address, const std::string& title,
                      const std::optional<std::string>& note, std::function<void()> closed);
  // The maker's other games: its pages in the browser view, or a card saying where they are.
  void showPromotion(std::function<void()> closed);
  void checkLocalNotifications();
  // A short notice at the foot of the window: a notification the desktop could not show, what
  // a button did.
  void showToast(const std::string& text);
  std::string localTimeText() const;
  void setTextInput(bool active);

  engine::Engine& engine_;
  Options options_;
  std::string deviceId_;
  TimeTexts timeTexts_;
  std::shared_ptr<engine::Node> overlay_;
  std::shared_ptr<AdvertAreas> adverts_;
  std::map<Dialog, std::weak_ptr<engine::Node>> dialogs_;
  int nextDialogZ_ = 100;
  std::weak_ptr<engine::Node> toast_;
  LocalNotificationLog notifications_;
  // Notifications handed to the desktop's client, until it has said whether it showed them.
  std::vector<std::pair<ExitWatch, std::string>> notifying_;
  StoreCatalog store_;
  bool attached_ = false;
  bool reportedUncompleted_ = false;
  bool textInputActive_ = false;
  AppBase::Host* previousHost_ = nullptr;
  engine::MessageBox* previousMessageBox_ = nullptr;
};

}  // namespace desktop

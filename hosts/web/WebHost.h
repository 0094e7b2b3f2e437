#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/desktop/host/DesktopHost.h"

namespace web {

// The page's host: the desktop host's store, adverts and shares drawn in the canvas, with what a
// page does better in HTML (js/dialogs.js): alerts and the busy wheel are HTML dialogs over the
// canvas, the name is typed into an HTML input
// (the input method, at most kNameLength characters, a blank name refused), the browser view
// opens a new tab, and a share's text goes to the clipboard through the page.
// Shares go to the system's share sheet where the browser has the Web Share API (js/share.js),
// and reminders to the browser's notifications once the player has allowed them
// (js/reminders.js); without either, the desktop's sheet and notices in the canvas do.
// Packs are sold by the desktop's development store only in a page built with it
// (LUMETIDE_WEB_DEVELOPMENT_STORE) talking to a coin server that takes its receipts (one
// started with --development, whose store key is the development key); otherwise the packs say
// they are not sold on the web.
// Main thread only.
class WebHost final : public desktop::DesktopHost {
 public:
  static constexpr int kNameLength = 20;
  explicit WebHost(engine::Engine& engine);

  // An HTML dialog of the page has the keyboard.
  bool pageDialogOpen() const;

  // The page's answer to the name dialog: the name, or none when the player cancelled.
  void nameEntered(std::optional<std::string> name);

  // The page's answer to its alert: 0 for Cancel, 1 for OK.
  void alertAnswered(int result);

  // The system share sheet's outcome: 1 shared, 0 cancelled by the player, -1 it could not
  // open (the desktop's sheet is shown instead).
  void shareFinished(int outcome);

  // The reminder whose setting asks the player whether the browser may show notifications: one
  // the game sets right after the player's own action, so that the question makes sense.
  void setAskingReminder(int id) { askingReminder_ = id; }
  // The page took a pending reminder for the browser's notification: the canvas shows it only
  // if the browser did not (the tab was closed meanwhile).
  void reminderTaken(int id);
  // A reminder the page's timer found due while the page is in front (or whose notification
  // the browser refused): shown in the canvas.
  void reminderDueInPage(int id);
  // The browser showed the reminder's notification.
  void reminderDelivered(int id);

  // Whether the packs can be bought here (see the class comment).
  bool sellsPacks() const;

  void showBusyIndicator(const char* title, const char* message) override;
  void hideBusyIndicator() override;
  void showConfirmAlert(const char* title, const char* message) override;
  void showNotifyAlert(const char* title, const char* message) override;
  void showNameInput(const char* defaultText, const char* prompt) override;
  void showBrowserView(const char* url, int mode) override;
  bool canMakePurchase() override;
  std::optional<StringMap> getProduct(const char* productId) override;
  void queryProducts(const std::vector<std::string>& keys) override;
  void postToTwitter(const char* text, int stageNo, bool withBonus) override;
  void postToFacebook(const char* text, int stageNo, bool withBonus) override;
  void postToLine(const char* text, int stageNo, bool withBonus) override;
  void showLocalNotification(const char* text, int seconds, int id) override;
  void cancelLocalNotification(int id) override;

 private:
  enum class Service { Twitter, Facebook, Line };
  struct PendingShare {
    Service service;
    std::string text;
    int stageNo;
    bool withBonus;
  };
  static Options pageOptions();
  // The page's busy wheel lies over the canvas and takes every touch: it steps aside while a
  // dialog of the canvas opened after it (the store's confirmation) waits for the player.
  void syncBusyWheel();
  void share(Service service, const char* text, int stageNo, bool withBonus);
  void desktopShare(const PendingShare& share);

  bool busyWanted_ = false;
  bool busyShown_ = false;
  std::size_t dialogsUnderBusy_ = 0;
  std::string busyTitle_;
  std::string busyMessage_;
  bool nameDialogOpen_ = false;
  bool alertOpen_ = false;
  // The game follows a refused purchase with its alert at once: the page's words replace the
  // phone's, which speak of the device's restrictions.
  bool purchaseRefused_ = false;
  // The coin server's store key (its "pkey" parameter) is the development key.
  bool serverTakesDevelopmentReceipts_ = false;
  std::optional<PendingShare> share_;
  int askingReminder_ = -1;
};

}  // namespace web

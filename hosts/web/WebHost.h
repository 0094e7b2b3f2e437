#pragma once

#include <optional>
#include <string>

#include "hosts/desktop/host/DesktopHost.h"

namespace web {

// The page's host: the desktop host's store, adverts and shares drawn in the canvas, with what a
// page does better in HTML (js/dialogs.js): alerts and the busy wheel are HTML dialogs over the
// canvas, the name is typed into an HTML input
// (the input method, at most kNameLength characters, a blank name refused), the browser view
// opens a new tab, and a share's text goes to the clipboard through the page. Packs are sold by
// the desktop's development store only in a page built with it (LUMETIDE_WEB_DEVELOPMENT_STORE).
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

  void showBusyIndicator(const char* title, const char* message) override;
  void hideBusyIndicator() override;
  void showConfirmAlert(const char* title, const char* message) override;
  void showNotifyAlert(const char* title, const char* message) override;
  void showNameInput(const char* defaultText, const char* prompt) override;
  void showBrowserView(const char* url, int mode) override;
  bool canMakePurchase() override;

 private:
  static Options pageOptions();
  bool nameDialogOpen_ = false;
  bool alertOpen_ = false;
};

}  // namespace web

#include "hosts/web/WebHost.h"

#include <emscripten/emscripten.h>

#include "bridge/HostCallbacks.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "hosts/desktop/host/ProcessLauncher.h"

// The page's side, js/dialogs.js.
extern "C" {
int lumetide_page_dialog_open();
void lumetide_name_dialog(const char* defaultText, const char* prompt, int maxLength);
void lumetide_alert_dialog(const char* title, const char* message, int confirm);
void lumetide_busy(int show, const char* title, const char* message);
int lumetide_open_tab(const char* url);
void lumetide_copy_text(const char* text);
}

namespace web {
namespace {
WebHost* g_host = nullptr;
}

WebHost::Options WebHost::pageOptions() {
  Options options;
  // A page starts no programs: its reminders and browser are the page's own.
  options.launcher = [](const std::vector<std::string>&) { return false; };
  options.systemNotifications = false;
  options.textInputControl = [](bool, engine::Rect) {};
  options.copyText = [](const std::string& text) { lumetide_copy_text(text.c_str()); };
#ifdef LUMETIDE_WEB_STORE_KEY
  options.store.privateKeyFile = LUMETIDE_WEB_STORE_KEY;
#else
  options.store.privateKeyFile.clear();
#endif
  return options;
}

WebHost::WebHost(engine::Engine& engine) : DesktopHost(engine, pageOptions()) {
  g_host = this;
}

bool WebHost::canMakePurchase() {
#ifdef LUMETIDE_WEB_STORE_KEY
  return DesktopHost::canMakePurchase();
#else
  return false;  // a page built for a public server sells nothing
#endif
}

bool WebHost::pageDialogOpen() const {
  return lumetide_page_dialog_open() != 0;
}

void WebHost::showBusyIndicator(const char* title, const char* message) {
  lumetide_busy(1, title, message);
}

void WebHost::hideBusyIndicator() {
  lumetide_busy(0, nullptr, nullptr);
}

void WebHost::showConfirmAlert(const char* title, const char* message) {
  alertOpen_ = true;
  lumetide_alert_dialog(title, message, 1);
}

void WebHost::showNotifyAlert(const char* title, const char* message) {
  alertOpen_ = true;
  lumetide_alert_dialog(title, message, 0);
}

void WebHost::alertAnswered(int result) {
  if (!alertOpen_) return;
  alertOpen_ = false;
  engine::Engine::current().mainThreadQueue().post(
      [result] { AppBase::HostCallbacks::onAlertResult(result); });
}

void WebHost::showNameInput(const char* defaultText, const char* prompt) {
  nameDialogOpen_ = true;
  lumetide_name_dialog(defaultText != nullptr ? defaultText : "", prompt != nullptr ? prompt : "",
                       kNameLength);
}

void WebHost::nameEntered(std::optional<std::string> name) {
  if (!nameDialogOpen_) return;
  nameDialogOpen_ = false;
  // Answered on the next frame, as every host answer is.
  engine::Engine::current().mainThreadQueue().post([name = std::move(name)] {
    AppBase::HostCallbacks::onInputResult(name ? name->c_str() : nullptr);
  });
}

void WebHost::showBrowserView(const char* url, int mode) {
  (void)mode;
  const std::string address = url != nullptr ? url : "";
  if (desktop::isOpenableUrl(address)) {
    if (lumetide_open_tab(address.c_str()) == 0) {
      engine::log(engine::LogLevel::Warning, "web", "the browser refused a new tab for " + address);
    }
  } else {
    engine::log(engine::LogLevel::Warning, "web", "not an http(s) address: " + address);
  }
  // The game goes on at once: the page stays open behind the new tab.
  engine::Engine::current().mainThreadQueue().post(
      [] { AppBase::HostCallbacks::onWebViewResult(nullptr); });
}

}  // namespace web

extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_name_entered(const char* name, int cancelled) {
  if (web::g_host == nullptr) return;
  if (cancelled != 0 || name == nullptr) {
    web::g_host->nameEntered(std::nullopt);
  } else {
    web::g_host->nameEntered(std::string(name));
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_alert_answered(int result) {
  if (web::g_host != nullptr) web::g_host->alertAnswered(result);
}

#include "hosts/web/WebHost.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "bridge/HostCallbacks.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/content/FileUtils.h"
#include "engine/nodes/Node.h"
#include "hosts/desktop/host/ProcessLauncher.h"
#include "hosts/web/WebSave.h"

// The page's side, js/dialogs.js.
extern "C" {
int lumetide_page_dialog_open();
void lumetide_name_dialog(const char* defaultText, const char* prompt, int maxLength);
void lumetide_alert_dialog(const char* title, const char* message, int confirm);
void lumetide_busy(int show, const char* title, const char* message);
int lumetide_open_tab(const char* url);
void lumetide_copy_text(const char* text);
// js/share.js
int lumetide_share_available();
void lumetide_share(const char* text, const unsigned char* picture, int length);
// js/reminders.js
int lumetide_reminder_set(int id, const char* text, int seconds, int ask);
void lumetide_reminder_cancel(int id);
}

namespace web {
namespace {
WebHost* g_host = nullptr;

// The save folder's files of the host, as the desktop names them in its own save folder.
constexpr const char* kNotificationFile = "local-notifications.txt";
constexpr const char* kStoreFile = "desktop-store.json";
// A hidden tab's timers may run a minute or more late: the canvas holds a reminder the
// browser's notification shows this much longer, for a tab closed before it came.
constexpr int kBrowserGraceSeconds = 180;
// What the packs say in a page that does not sell them. (Here, not in the header: the page's
// font is cut down to the characters of these sources.)
constexpr const char* kNotSoldPrice = "販売なし";
constexpr const char* kNotSoldMessage = "コインパックは\nWeb版では販売していません。";

// The text of a public key PEM without its line breaks and spaces.
std::string compactKey(std::string_view pem) {
  std::string out;
  for (const char c : pem) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') out.push_back(c);
  }
  return out;
}
}  // namespace

WebHost::Options WebHost::pageOptions() {
  Options options;
  // A page starts no programs: its reminders and browser are the page's own.
  options.launcher = [](const std::vector<std::string>&) { return false; };
  options.systemNotifications = false;
  options.textInputControl = [](bool, engine::Rect) {};
  options.copyText = [](const std::string& text) { lumetide_copy_text(text.c_str()); };
  // Each browser its own device on the coin server, kept with the saved game.
  options.deviceIdFile = saveFolder() / kDeviceIdFileName;
  options.notificationFile = saveFolder() / kNotificationFile;
#ifdef LUMETIDE_WEB_STORE_KEY
  options.store.privateKeyFile = LUMETIDE_WEB_STORE_KEY;
  options.store.ledgerFile = (saveFolder() / kStoreFile).string();
#else
  options.store.privateKeyFile.clear();
#endif
  return options;
}

WebHost::WebHost(engine::Engine& engine) : DesktopHost(engine, pageOptions()) {
  g_host = this;
  overlay().schedule([this](float) { syncBusyWheel(); }, 0, "web busy wheel");
  // A device id made at this start reaches IndexedDB now, not with the game's first commit.
  flushSaveToDisk();
}

// --- store

bool WebHost::sellsPacks() const {
#if defined(LUMETIDE_WEB_STORE_KEY) && defined(LUMETIDE_WEB_STORE_PUBLIC_KEY)
  return serverTakesDevelopmentReceipts_;
#else
  return false;  // a page built for a public server sells nothing
#endif
}

void WebHost::queryProducts(const std::vector<std::string>& keys) {
#ifdef LUMETIDE_WEB_STORE_PUBLIC_KEY
  // The server names its store's key: only one that trusts the development key takes what the
  // development store signs.
  serverTakesDevelopmentReceipts_ =
      !keys.empty() && compactKey(keys.front()) == LUMETIDE_WEB_STORE_PUBLIC_KEY;
#endif
  DesktopHost::queryProducts(keys);
}

std::optional<AppBase::Host::StringMap> WebHost::getProduct(const char* productId) {
  auto record = DesktopHost::getProduct(productId);
  if (!sellsPacks() && record) {
    const auto result = record->find("Result");
    if (result != record->end() && result->second == "1")
      record->insert_or_assign("Price", kNotSoldPrice);
  }
  return record;
}

bool WebHost::canMakePurchase() {
  if (sellsPacks()) return DesktopHost::canMakePurchase();
  purchaseRefused_ = true;
  // Only the alert that follows at once is the refusal's.
  engine::Engine::current().mainThreadQueue().post([] {
    if (g_host != nullptr) g_host->purchaseRefused_ = false;
  });
  return false;
}

bool WebHost::pageDialogOpen() const {
  return lumetide_page_dialog_open() != 0;
}

void WebHost::showBusyIndicator(const char* title, const char* message) {
  busyWanted_ = true;
  dialogsUnderBusy_ = dialogCount();
  busyTitle_ = title != nullptr ? title : "";
  busyMessage_ = message != nullptr ? message : "";
  busyShown_ = false;
  syncBusyWheel();
}

void WebHost::hideBusyIndicator() {
  busyWanted_ = false;
  syncBusyWheel();
}

void WebHost::syncBusyWheel() {
  // A dialog under the wheel that closes lets the next one open above it again.
  dialogsUnderBusy_ = std::min(dialogsUnderBusy_, dialogCount());
  const bool shown = busyWanted_ && dialogCount() <= dialogsUnderBusy_;
  if (shown == busyShown_) return;
  busyShown_ = shown;
  lumetide_busy(shown ? 1 : 0, busyTitle_.c_str(), busyMessage_.c_str());
}

void WebHost::showConfirmAlert(const char* title, const char* message) {
  alertOpen_ = true;
  lumetide_alert_dialog(title, message, 1);
}

void WebHost::showNotifyAlert(const char* title, const char* message) {
  alertOpen_ = true;
  if (std::exchange(purchaseRefused_, false)) message = kNotSoldMessage;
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

// --- shares

void WebHost::postToTwitter(const char* text, int stageNo, bool withBonus) {
  share(Service::Twitter, text, stageNo, withBonus);
}
void WebHost::postToFacebook(const char* text, int stageNo, bool withBonus) {
  share(Service::Facebook, text, stageNo, withBonus);
}
void WebHost::postToLine(const char* text, int stageNo, bool withBonus) {
  share(Service::Line, text, stageNo, withBonus);
}

void WebHost::share(Service service, const char* text, int stageNo, bool withBonus) {
  PendingShare pending{service, text != nullptr ? text : "", stageNo, withBonus};
  if (lumetide_share_available() == 0) {
    desktopShare(pending);
    return;
  }
  // The stage's postcard, as the desktop's sheet shows it; a share without it when the file is
  // not there.
  const std::vector<std::uint8_t> picture =
      engine::fileUtils().readBytes("sns/sns_" + std::to_string(stageNo) + ".jpg");
  share_ = std::move(pending);
  lumetide_share(share_->text.c_str(), picture.data(), static_cast<int>(picture.size()));
}

void WebHost::desktopShare(const PendingShare& share) {
  switch (share.service) {
    case Service::Twitter:
      DesktopHost::postToTwitter(share.text.c_str(), share.stageNo, share.withBonus);
      return;
    case Service::Facebook:
      DesktopHost::postToFacebook(share.text.c_str(), share.stageNo, share.withBonus);
      return;
    case Service::Line:
      DesktopHost::postToLine(share.text.c_str(), share.stageNo, share.withBonus);
      return;
  }
}

void WebHost::shareFinished(int outcome) {
  if (!share_) return;
  const PendingShare pending = std::move(*share_);
  share_.reset();
  if (outcome < 0) {
    // No sheet opened (the browser refused it, or had no way to share this): the text can
    // still be copied from the desktop's.
    engine::log(engine::LogLevel::Warning, "web", "the browser's share sheet did not open");
    desktopShare(pending);
    return;
  }
  engine::Engine::current().mainThreadQueue().post(
      [outcome] { AppBase::HostCallbacks::nativeSocialFinished(outcome > 0 ? 1 : 0); });
}

// --- reminders

void WebHost::showLocalNotification(const char* text, int seconds, int id) {
  const std::string words = text != nullptr ? text : "";
  const bool byBrowser =
      lumetide_reminder_set(id, words.c_str(), seconds, id == askingReminder_ ? 1 : 0) != 0;
  DesktopHost::showLocalNotification(words.c_str(),
                                     byBrowser ? seconds + kBrowserGraceSeconds : seconds, id);
}

void WebHost::cancelLocalNotification(int id) {
  lumetide_reminder_cancel(id);
  DesktopHost::cancelLocalNotification(id);
}

void WebHost::reminderTaken(int id) {
  const auto& pending = localNotifications().pending();
  const auto entry =
      std::find_if(pending.begin(), pending.end(), [id](const auto& e) { return e.id == id; });
  if (entry == pending.end()) return;
  const std::string text = entry->text;
  const auto left = std::max<std::int64_t>(0, entry->due - engine::wallClockSeconds());
  DesktopHost::showLocalNotification(text.c_str(), static_cast<int>(left) + kBrowserGraceSeconds,
                                     id);
}

void WebHost::reminderDueInPage(int id) {
  const auto& pending = localNotifications().pending();
  const auto entry =
      std::find_if(pending.begin(), pending.end(), [id](const auto& e) { return e.id == id; });
  if (entry == pending.end()) return;
  const std::string text = entry->text;
  DesktopHost::showLocalNotification(text.c_str(), 0, id);
}

void WebHost::reminderDelivered(int id) {
  DesktopHost::cancelLocalNotification(id);
}

}  // namespace web

extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_share_finished(int outcome) {
  if (web::g_host != nullptr) web::g_host->shareFinished(outcome);
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_reminder_taken(int id) {
  if (web::g_host != nullptr) web::g_host->reminderTaken(id);
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_reminder_due_in_page(int id) {
  if (web::g_host != nullptr) web::g_host->reminderDueInPage(id);
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_reminder_delivered(int id) {
  if (web::g_host != nullptr) web::g_host->reminderDelivered(id);
}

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

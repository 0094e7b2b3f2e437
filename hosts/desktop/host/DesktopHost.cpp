// The desktop host's own business: its attachment, the dialogs' bookkeeping, the device data,
// the alerts and the name input, the keys. The store, the pages and adverts, the shares and the
// notifications are in DesktopHost{Store,Pages,Shares,Notifications}.cpp.
#include "hosts/desktop/host/DesktopHost.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include <sys/random.h>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "bridge/Sha1.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/director/Director.h"
#include "engine/nodes/MenuItem.h"
#include "hosts/desktop/host/AdvertAreas.h"
#include "hosts/desktop/host/BusyIndicatorView.h"
#include "hosts/desktop/host/DesktopHostParts.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "hosts/desktop/host/NameInputView.h"
#include "hosts/desktop/host/SdlTextInput.h"

namespace desktop {
namespace {

using namespace host_parts;
// Dialogs start at nextDialogZ_ = 100 and count up, so the advert areas stay beneath them.
constexpr int kAdvertsZ = 10;
constexpr float kNotificationCheckInterval = 1;

}  // namespace

DesktopHost::DesktopHost(engine::Engine& engine) : DesktopHost(engine, Options{}) {}

namespace {
// Works on a copy, and a device the caller has set wins over the install's id.
StoreCatalog::Options storeOptionsOf(const DesktopHost::Options& options,
                                     const std::string& device) {
  StoreCatalog::Options store = options.store;
  if (store.device.empty()) store.device = device;
  return store;
}

constexpr std::string_view kDeviceIdPrefix = "lumetide-desktop-";
// Two hex digits a byte: an id is the 17 characters of the prefix and 32 digits, 49 in all.
constexpr std::size_t kDeviceIdRandomBytes = 16;

// Accepts only what installDeviceId itself writes: exact length, prefix and lower-case hex. The
// fixed development id is too short to pass, so it is never taken for an install's own.
bool isInstallDeviceId(std::string_view id) {
  if (id.size() != kDeviceIdPrefix.size() + 2 * kDeviceIdRandomBytes ||
      id.substr(0, kDeviceIdPrefix.size()) != kDeviceIdPrefix) {
    return false;
  }
  const std::string_view hex = id.substr(kDeviceIdPrefix.size());
  return std::all_of(hex.begin(), hex.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}  // namespace

// Reads the kept id, or makes one and stores it through a temporary file. Every path returns a
// usable id; failures are only logged.
std::string DesktopHost::installDeviceId(const std::filesystem::path& file) {
  if (file.empty()) return kDeviceIdentifier;
  {
    std::ifstream in(file);
    std::string id;
    // Only the first line counts, without its newline. A missing, cut or altered file falls
    // through and is replaced by a new id.
    if (in && std::getline(in, id) && isInstallDeviceId(id)) return id;
  }
  unsigned char bytes[kDeviceIdRandomBytes];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from `got`. Any other error, or no bytes at all, ends it.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A partly filled buffer is never used. The shared id is returned without being written, so the
  // next start tries again to make a proper one.
  if (got < sizeof bytes) {
    engine::log(engine::LogLevel::Error, kTag,
                "the system's random source gave no device id; the shared development id is used");
    return kDeviceIdentifier;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(kDeviceIdPrefix);
  // High half first: the byte 0x3f becomes "3f".
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  // Written whole or not at all: a half-written id would be a new device on the next start.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // The temporary file lies beside the final one, so the rename stays within one directory and
  // replaces the old file in a single step.
  const std::filesystem::path temp = file.string() + ".new";
  {
    // The block closes the file before its permissions are set and it is renamed. Flushing first
    // makes a failed write, such as on a full disk, show in the stream's state.
    std::ofstream out(temp, std::ios::trunc);
    out << id << '\n';
    out.flush();
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }
  // Access is narrowed to the owner before the rename, so the id never appears under its final
  // name with wider permissions.
  if (!ec)
    std::filesystem::permissions(
        temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  if (!ec) std::filesystem::rename(temp, file, ec);
  // The new id is still returned and serves this run. remove overwrites `ec`, which is not read
  // again afterwards.
  if (ec) {
    std::filesystem::remove(temp, ec);
    engine::log(engine::LogLevel::Warning, kTag,
                "the device id cannot be kept in " + file.string() +
                    "; this run's coins will not be found by the next");
  } else {
    logInfo("made this install's device id");
  }
  return id;
}

// Members are initialised in the order the class declares them: options_ before deviceId_, and
// both before store_, which reads them. Keep that order in the header.
DesktopHost::DesktopHost(engine::Engine& engine, Options options)
    : engine_(engine),
      options_(std::move(options)),
      deviceId_(installDeviceId(options_.deviceIdFile)),
      notifications_(options_.notificationFile),
      store_(storeOptionsOf(options_, deviceId_)) {
  // The time is read at each request, not here. encryptDate stays empty, which getEncryptDate
  // turns into no value.
  timeTexts_.currentDate = [this] { return localTimeText(); };
  timeTexts_.encBaseDate = [this] { return localTimeText() + " 0"; };
  // The overlay exists from construction on, so overlay() and adverts() work before attach() hands
  // it to the director.
  overlay_ = engine::Node::create();
  overlay_->setContentSize(engine_.director().getWinSize());
  adverts_ = AdvertAreas::create();
  overlay_->addChild(adverts_, kAdvertsZ);
}

DesktopHost::~DesktopHost() {
  detach();
}

// The previous host and message box are remembered for detach. Without the guard a second call
// would record this host as its own predecessor.
void DesktopHost::attach() {
  if (attached_) return;
  attached_ = true;
  previousHost_ = AppBase::installHost(this);
  engine_.director().setOverlay(overlay_);
  // Taking the overlay down drops its timers, so this one starts with every attachment.
  overlay_->schedule([this](float) { checkLocalNotifications(); }, kNotificationCheckInterval,
                     "local-notifications");
  previousMessageBox_ = engine::installMessageBox(this);
}

// Each of the three places is given back only if this host still holds it, so one that took over
// later is left alone. Open dialogs are not dismissed; they stay children of the overlay.
void DesktopHost::detach() {
  if (!attached_) return;
  attached_ = false;
  setTextInput(false);
  if (engine::installedMessageBox() == this) engine::installMessageBox(previousMessageBox_);
  if (engine_.director().getOverlay() == overlay_.get()) engine_.director().setOverlay(nullptr);
  if (AppBase::installedHost() == this) AppBase::installHost(previousHost_);
}

// Replaces all three functions at once; one left empty makes its getter return no value.
void DesktopHost::setTimeTexts(TimeTexts texts) {
  timeTexts_ = std::move(texts);
}

engine::Node& DesktopHost::overlay() const {
  return *overlay_;
}

AdvertAreas& DesktopHost::adverts() const {
  return *adverts_;
}

// Skips dialogs that have been destroyed or taken off the overlay without dismiss. As z orders
// only grow, the highest one is the dialog presented last.
engine::Node* DesktopHost::topDialog() const {
  engine::Node* top = nullptr;
  for (const auto& [kind, weak] : dialogs_) {
    auto dialog = weak.lock();
    if (dialog && dialog->getParent() &&
        (!top || dialog->getLocalZOrder() > top->getLocalZOrder())) {
      top = dialog.get();
    }
  }
  return top;
}

std::size_t DesktopHost::dialogCount() const {
  std::size_t count = 0;
  for (const auto& [kind, weak] : dialogs_) {
    auto dialog = weak.lock();
    if (dialog && dialog->getParent()) ++count;
  }
  return count;
}

// The cast holds only as long as nothing but a NameInputView is presented under this kind.
NameInputView* DesktopHost::nameInput() const {
  return static_cast<NameInputView*>(dialogNode(Dialog::NameInput));
}

// The overlay owns the dialog and the map only watches it. The map entry must be set before the
// pointer is moved away. Each dialog gets the next z order, 100 and then 101, so a newer one
// covers the older.
void DesktopHost::present(Dialog kind, std::shared_ptr<engine::Node> dialog) {
  dismiss(kind);
  dialogs_[kind] = dialog;
  overlay_->addChild(std::move(dialog), nextDialogZ_++);
}

// Does nothing when no dialog of the kind is known. The local shared pointer keeps the node alive
// while it is being removed, and the entry is erased before text input stops, so setTextInput no
// longer finds a name input.
void DesktopHost::dismiss(Dialog kind) {
  auto it = dialogs_.find(kind);
  if (it == dialogs_.end()) return;
  if (auto dialog = it->second.lock()) dialog->removeFromParent();
  dialogs_.erase(it);
  if (kind == Dialog::NameInput) setTextInput(false);
}

// Posting lets the button's callback finish before the game reacts, for instance by opening
// another alert.
void DesktopHost::answerLater(std::function<void()> answer) {
  engine_.mainThreadQueue().post(std::move(answer));
}

std::string DesktopHost::localTimeText() const {
  const std::time_t now = static_cast<std::time_t>(engine::wallClockSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  // Fields are padded with zeros: nine o'clock on 7 March 2024 reads "2024-03-07 09:00:00".
  char text[64];
  std::snprintf(text, sizeof text, "%4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// --- device data

std::optional<std::string> DesktopHost::getAppVersion() {
  return kAppVersion;
}
std::optional<std::string> DesktopHost::getOsVersion() {
  return kOsVersion;
}
std::optional<std::string> DesktopHost::getDeviceType() {
  return kDeviceType;
}
std::optional<std::string> DesktopHost::getDeviceIdentifire() {
  return deviceId_;
}
std::optional<std::string> DesktopHost::getAdvertisingId() {
  return kAdvertisingId;
}
std::optional<std::string> DesktopHost::getDeviceLocale() {
  return kDeviceLocale;
}
std::optional<std::string> DesktopHost::getCurrentDate() {
  // Calling an empty std::function would throw, so an unset text is answered with no value. The
  // next two getters do the same.
  return timeTexts_.currentDate ? timeTexts_.currentDate() : std::nullopt;
}
std::optional<std::string> DesktopHost::getEncBaseDate() {
  return timeTexts_.encBaseDate ? timeTexts_.encBaseDate() : std::nullopt;
}
std::optional<std::string> DesktopHost::getEncryptDate(const char* text) {
  return timeTexts_.encryptDate ? timeTexts_.encryptDate(text) : std::nullopt;
}
void* DesktopHost::getActivity() {
  return nullptr;
}
std::optional<std::string> DesktopHost::createSHA1String(std::string_view text) {
  return AppBase::sha1Hex(text);
}

// --- dialogs

void DesktopHost::showBusyIndicator(const char* title, const char* message) {
  present(Dialog::Busy, BusyIndicatorView::create(optionalText(title), optionalText(message)));
}

void DesktopHost::hideBusyIndicator() {
  dismiss(Dialog::Busy);
}

// Cancel reports 0 and OK reports 1. The dialog is dismissed before the answer is posted; the
// other way round, an alert opened by the answer could be the one dismissed.
void DesktopHost::showConfirmAlert(const char* title, const char* message) {
  present(Dialog::Alert,
          HostPanel::create(optionalText(title), optionalText(message),
                            {{kCancel,
                              [this] {
                                dismiss(Dialog::Alert);
                                answerLater([] { AppBase::HostCallbacks::onAlertResult(0); });
                              }},
                             {kOk,
                              [this] {
                                dismiss(Dialog::Alert);
                                answerLater([] { AppBase::HostCallbacks::onAlertResult(1); });
                              },
                              true}}));
}

// Uses the same slot as the confirm alert, so one replaces the other. Its single button reports 1,
// like the confirm alert's OK.
void DesktopHost::showNotifyAlert(const char* title, const char* message) {
  present(Dialog::Alert,
          HostPanel::create(optionalText(title), optionalText(message),
                            {{kOk,
                              [this] {
                                dismiss(Dialog::Alert);
                                answerLater([] { AppBase::HostCallbacks::onAlertResult(1); });
                              },
                              true}}));
}

void DesktopHost::showNameInput(const char* defaultText, const char* prompt) {
  // The lambda owns the text, so the pointer given to the game is valid for the length of the
  // call. No text arrives as a null pointer, distinct from an empty name.
  auto view = NameInputView::create(defaultText, prompt, [this](std::optional<std::string> text) {
    dismiss(Dialog::NameInput);
    answerLater([text = std::move(text)] {
      AppBase::HostCallbacks::onInputResult(text ? text->c_str() : nullptr);
    });
  });
  // Present first: setTextInput asks the name input for its field's rectangle. If an older input
  // was open, present has already stopped its text input, so the start below is not skipped as a
  // repeat.
  present(Dialog::NameInput, view);
  setTextInput(true);
}

void DesktopHost::showMessageBox(std::string_view message, std::string_view title) {
  // Both strings must match exactly; keyPressed sends the same pair. Cancel only closes the
  // question, while the other button tells the game that the app is finished.
  if (message == "EXIT" && title == "command") {
    present(Dialog::MessageBox,
            HostPanel::create(std::nullopt, "ゲームを終了しますか？",
                              {{kCancel, [this] { dismiss(Dialog::MessageBox); }},
                               {"終了する",
                                [this] {
                                  dismiss(Dialog::MessageBox);
                                  answerLater([] { AppBase::HostCallbacks::nativeAppFinished(); });
                                },
                                true}}));
    return;
  }
  present(Dialog::MessageBox,
          HostPanel::create(title.empty() ? std::nullopt : std::optional<std::string>(title),
                            std::string(message),
                            {{kOk, [this] { dismiss(Dialog::MessageBox); }, true}}));
}

// --- text input

void DesktopHost::textInput(std::string_view utf8) {
  // Text that arrives while no name input is on screen is dropped.
  if (NameInputView* view = nameInput()) view->insertText(utf8);
}

void DesktopHost::textEditing(std::string_view utf8) {
  if (NameInputView* view = nameInput()) view->setComposition(utf8);
}

// Tries the name input first, then the quit question over an alert or the busy view, then a dialog
// that cannot be closed yet, and last the director.
bool DesktopHost::keyPressed(Key key) {
  if (NameInputView* view = nameInput()) {
    switch (key) {
      case Key::Backspace:
        view->deleteBackward();
        break;
      case Key::Return:
        // While an input method is still composing, Return belongs to the composition and must not
        // confirm the name.
        if (view->composition().empty()) view->confirm();
        break;
      case Key::Escape:
        view->cancel();
        break;
    }
    return true;
  }
  // Without a name input, Backspace and Return go on to the game.
  if (key != Key::Escape) return false;
  const engine::Node* top = topDialog();
  // An alert or the busy wheel can hold the player for as long as the server is away (the
  // launch asks again after every alert), so Escape there offers to quit instead of trapping
  // them.
  if (top && (top == dialogNode(Dialog::Alert) || top == dialogNode(Dialog::Busy))) {
    // The question gets a higher z order than the dialog it covers, so the next Escape finds the
    // question on top and does not come through here again.
    showMessageBox("EXIT", "command");
    return true;
  }
  // A dialog with no way back yet (an advert still counting down) keeps Escape from the game.
  if (top && !engine::topmostBackButton(*overlay_)) return true;
  // What is on top closes as its close button would: the host's dialogs first (they lie over
  // the game), then the game's popups; with nothing to close, the title and the main scene
  // ask whether to quit.
  engine_.director().escapeKeyPressed();
  return true;
}

// A dialog can outlive its removal while something else holds it, so having a parent is what
// counts as being on screen.
engine::Node* DesktopHost::dialogNode(Dialog kind) const {
  auto it = dialogs_.find(kind);
  if (it == dialogs_.end()) return nullptr;
  auto dialog = it->second.lock();
  return dialog && dialog->getParent() ? dialog.get() : nullptr;
}

bool DesktopHost::isTextInputActive() const {
  return textInputActive_;
}

void DesktopHost::setTextInput(bool active) {
  // Repeated calls are ignored, so the platform sees starts and stops strictly in turn.
  if (active == textInputActive_) return;
  textInputActive_ = active;
  // Stays a default rectangle when no name input is on screen, as when dismiss has just erased it.
  engine::Rect field;
  if (NameInputView* view = nameInput()) field = view->fieldRect();
  if (options_.textInputControl) {
    options_.textInputControl(active, field);
  } else {
    setSdlTextInput(active, field, engine_.director());
  }
}

// --- demo

bool DesktopHost::showDemo(std::string_view which) {
  // Goes through the bridge rather than an instance, so a host has to be attached for a dialog to
  // appear. True means only that the name was known, not that something was shown.
  AppBase::NativeBridge& bridge = *AppBase::NativeBridge::sharedInstance();
  if (which == "alert") {
    bridge.ShowNotifyAlert("お知らせ",
                           "通信に失敗しました。\n電波の良いところで再度お試しください。", {});
  } else if (which == "confirm") {
    bridge.ShowConfirmAlert("100coin", "購入しますか？", {});
  } else if (which == "name") {
    bridge.ShowNameInputView("ルメ", "名前を入力してください", {});
  } else if (which == "busy") {
    bridge.ShowBusyIndicator("処理中",
                             "状況により数分かかる場合があります。\n大切な処理をしておりますので\n"
                             "このまましばらくお待ち下さい。");
  } else if (which == "browser") {
    bridge.ShowBrowserView("https://example.com/apps/fernhollow/r100/inquiry/index.php", 2, {});
  } else if (which == "store") {
    bridge.BeginPurchase("com.quorvane.lumetide.basicpack", "demo");
  } else if (which == "share") {
    bridge.ShareToLine("ルメが大きくなったよ！ #ルメタイド", 3, false);
  } else if (which == "video") {
    bridge.ShowMovie();
  } else if (which == "interstitial") {
    bridge.ShowInterstitial({});
  } else if (which == "banner") {
    bridge.ShowBanner(true);
    bridge.ShowNative(true);
  } else {
    return false;
  }
  return true;
}

}  // namespace desktop

#include "hosts/desktop/host/DesktopHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

#include <sys/random.h>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "bridge/Sha1.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "hosts/desktop/host/AdvertAreas.h"
#include "hosts/desktop/host/AdvertView.h"
#include "hosts/desktop/host/BusyIndicatorView.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "hosts/desktop/host/NameInputView.h"
#include "hosts/desktop/host/SdlTextInput.h"

namespace desktop {
namespace {

constexpr std::string_view kTag = "DesktopHost";
constexpr const char* kCancel = "キャンセル";
constexpr const char* kOk = "OK";
constexpr const char* kCopy = "コピー";
constexpr int kAdvertsZ = 10;
// Notices lie over every dialog.
constexpr int kToastZ = 100000;
constexpr int kExternalBrowserMode = 1;
constexpr int kInquiryMode = 2;
constexpr const char* kPromotionTitle = "おすすめアプリ";
constexpr float kNotificationCheckInterval = 1;
constexpr const char* kCancelledError = "USER_CANCELED";
constexpr const char* kUnavailableError = "ITEM_UNAVAILABLE";

std::optional<std::string> optionalText(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

void logInfo(const std::string& line) {
  engine::log(engine::LogLevel::Info, kTag, line);
}

}  // namespace

DesktopHost::DesktopHost(engine::Engine& engine) : DesktopHost(engine, Options{}) {}

namespace {
StoreCatalog::Options storeOptionsOf(const DesktopHost::Options& options,
                                     const std::string& device) {
  StoreCatalog::Options store = options.store;
  if (store.device.empty()) store.device = device;
  return store;
}

constexpr std::string_view kDeviceIdPrefix = "lumetide-desktop-";
constexpr std::size_t kDeviceIdRandomBytes = 16;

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

std::string DesktopHost::installDeviceId(const std::filesystem::path& file) {
  if (file.empty()) return kDeviceIdentifier;
  {
    std::ifstream in(file);
    std::string id;
    if (in && std::getline(in, id) && isInstallDeviceId(id)) return id;
  }
  unsigned char bytes[kDeviceIdRandomBytes];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    engine::log(engine::LogLevel::Error, kTag,
                "the system's random source gave no device id; the shared development id is used");
    return kDeviceIdentifier;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(kDeviceIdPrefix);
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  // Written whole or not at all: a half-written id would be a new device on the next start.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temp = file.string() + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << id << '\n';
    out.flush();
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }
  if (!ec)
    std::filesystem::permissions(
        temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  if (!ec) std::filesystem::rename(temp, file, ec);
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

DesktopHost::DesktopHost(engine::Engine& engine, Options options)
    : engine_(engine),
      options_(std::move(options)),
      deviceId_(installDeviceId(options_.deviceIdFile)),
      notifications_(options_.notificationFile),
      store_(storeOptionsOf(options_, deviceId_)) {
  timeTexts_.currentDate = [this] { return localTimeText(); };
  timeTexts_.encBaseDate = [this] { return localTimeText() + " 0"; };
  overlay_ = engine::Node::create();
  overlay_->setContentSize(engine_.director().getWinSize());
  adverts_ = AdvertAreas::create();
  overlay_->addChild(adverts_, kAdvertsZ);
}

DesktopHost::~DesktopHost() {
  detach();
}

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

void DesktopHost::detach() {
  if (!attached_) return;
  attached_ = false;
  setTextInput(false);
  if (engine::installedMessageBox() == this) engine::installMessageBox(previousMessageBox_);
  if (engine_.director().getOverlay() == overlay_.get()) engine_.director().setOverlay(nullptr);
  if (AppBase::installedHost() == this) AppBase::installHost(previousHost_);
}

void DesktopHost::setTimeTexts(TimeTexts texts) {
  timeTexts_ = std::move(texts);
}

engine::Node& DesktopHost::overlay() const {
  return *overlay_;
}

AdvertAreas& DesktopHost::adverts() const {
  return *adverts_;
}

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

NameInputView* DesktopHost::nameInput() const {
  return static_cast<NameInputView*>(dialogNode(Dialog::NameInput));
}

void DesktopHost::present(Dialog kind, std::shared_ptr<engine::Node> dialog) {
  dismiss(kind);
  dialogs_[kind] = dialog;
  overlay_->addChild(std::move(dialog), nextDialogZ_++);
}

void DesktopHost::dismiss(Dialog kind) {
  auto it = dialogs_.find(kind);
  if (it == dialogs_.end()) return;
  if (auto dialog = it->second.lock()) dialog->removeFromParent();
  dialogs_.erase(it);
  if (kind == Dialog::NameInput) setTextInput(false);
}

void DesktopHost::answerLater(std::function<void()> answer) {
  engine_.mainThreadQueue().post(std::move(answer));
}

std::string DesktopHost::localTimeText() const {
  const std::time_t now = static_cast<std::time_t>(engine::wallClockSeconds());
  std::tm local{};
  localtime_r(&now, &local);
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
  auto view = NameInputView::create(defaultText, prompt, [this](std::optional<std::string> text) {
    dismiss(Dialog::NameInput);
    answerLater([text = std::move(text)] {
      AppBase::HostCallbacks::onInputResult(text ? text->c_str() : nullptr);
    });
  });
  present(Dialog::NameInput, view);
  setTextInput(true);
}

void DesktopHost::showBrowserView(const char* url, int mode) {
  const std::string address = url ? url : "";
  auto closed = [this] { answerLater([] { AppBase::HostCallbacks::onWebViewResult(nullptr); }); };
  // Mode 1 (the limited shop's pages when the server says so) goes straight to the system
  // browser; the game hears that the view closed, as it does once a player leaves it.
  if (mode == kExternalBrowserMode && isOpenableUrl(address) && openInBrowser(address)) {
    showToast("ブラウザでページを開きました");
    closed();
    return;
  }
  presentBrowser(address, mode == kInquiryMode ? "お問い合わせ" : "ページを開く", std::nullopt,
                 std::move(closed));
}

void DesktopHost::presentBrowser(const std::string& address, const std::string& title,
                                 const std::optional<std::string>& note,
                                 std::function<void()> closed) {
  std::vector<HostPanel::Button> buttons;
  if (isOpenableUrl(address)) {
    buttons.push_back({"ブラウザで開く", [this, address] {
                         if (openInBrowser(address)) showToast("ブラウザでページを開きました");
                       }});
  }
  buttons.push_back({"閉じる",
                     [this, closed = std::move(closed)] {
                       dismiss(Dialog::Browser);
                       if (closed) closed();
                     },
                     true});
  std::string message = address.empty() ? "（アドレスがありません）" : address;
  if (note) message = *note + "\n\n" + message;
  present(Dialog::Browser, HostPanel::create(title, message, std::move(buttons)));
}

bool DesktopHost::openInBrowser(const std::string& url) {
  if (!isOpenableUrl(url)) {
    engine::log(engine::LogLevel::Warning, kTag, "Not opened: only http and https addresses are");
    return false;
  }
  if (!options_.launcher || !options_.launcher({"xdg-open", url})) {
    engine::log(engine::LogLevel::Warning, kTag, "The system browser could not be started");
    return false;
  }
  return true;
}

void DesktopHost::showMessageBox(std::string_view message, std::string_view title) {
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

// --- store

std::optional<AppBase::Host::StringMap> DesktopHost::getProduct(const char* productId) {
  return store_.productRecord(productId ? productId : "");
}

void DesktopHost::queryProducts(const std::vector<std::string>&) {
  // Once a run, as a phone's store does at start: purchases charged but never completed are
  // reported again, so that the game can finish them.
  std::vector<StringMap> uncompleted;
  if (!reportedUncompleted_) uncompleted = store_.uncompletedPurchases();
  reportedUncompleted_ = true;
  answerLater([uncompleted] {
    AppBase::HostCallbacks::onProductsResult(1);
    for (const StringMap& record : uncompleted) {
      AppBase::HostCallbacks::onPurchaseResult(0, &record);
    }
  });
}

void DesktopHost::verifyProduct(const char*) {
  answerLater(
      [] { AppBase::HostCallbacks::onVerifyResult(0, static_cast<const StringMap*>(nullptr)); });
}

void DesktopHost::beginPurchase(const char* productId, const char* seqId) {
  const std::string id = productId ? productId : "";
  const std::string seq = seqId ? seqId : "";
  const StoreCatalog::Product* product = store_.find(id);
  if (!product) {
    answerLater([id, seq] {
      const StringMap report = {{"ProductId", id}, {"SeqId", seq}, {"Error", kUnavailableError}};
      AppBase::HostCallbacks::onPurchaseResult(2, &report);
    });
    return;
  }
  const StoreCatalog::Product chosen = *product;
  const std::string message = "「" + chosen.name + "」を " + StoreCatalog::priceText(chosen.yen) +
                              " で購入しますか？\n（デスクトップ版のため無料です）";
  present(Dialog::Store,
          HostPanel::create(
              "購入の確認", message,
              {{kCancel,
                [this, id, seq] {
                  dismiss(Dialog::Store);
                  answerLater([id, seq] {
                    const StringMap report = {
                        {"ProductId", id}, {"SeqId", seq}, {"Error", kCancelledError}};
                    AppBase::HostCallbacks::onPurchaseResult(1, &report);
                  });
                }},
               {"購入する",
                [this, chosen, id, seq] {
                  dismiss(Dialog::Store);
                  auto report = store_.charge(chosen, seq, localTimeText());
                  if (!report) {
                    answerLater([id, seq] {
                      const StringMap failed = {
                          {"ProductId", id}, {"SeqId", seq}, {"Error", kUnavailableError}};
                      AppBase::HostCallbacks::onPurchaseResult(2, &failed);
                    });
                    return;
                  }
                  if (options_.quitAfterCharge) {
                    logInfo("Charged; closing before the game hears of it");
                    answerLater([] { AppBase::HostCallbacks::nativeAppFinished(); });
                    return;
                  }
                  answerLater([report = std::move(*report)] {
                    AppBase::HostCallbacks::onPurchaseResult(0, &report);
                  });
                },
                true}}));
}

void DesktopHost::beginRestore() {
  const std::vector<StringMap> found = store_.uncompletedPurchases();
  answerLater([found] {
    for (StringMap record : found) {
      // The map's own "Result" wins over the report code: it must say "restored".
      record.insert_or_assign("Result", std::string("3"));
      AppBase::HostCallbacks::onPurchaseResult(3, &record);
    }
    AppBase::HostCallbacks::onPurchaseResult(4, static_cast<const StringMap*>(nullptr));
  });
}

bool DesktopHost::canMakePurchase() {
  return true;
}

void DesktopHost::completePurchase(const char* receipt, const char*) {
  if (receipt && store_.complete(receipt)) logInfo("A purchase was completed");
}

std::optional<AppBase::Host::StringMap> DesktopHost::getPurchase(const char* productId) {
  return store_.uncompletedPurchase(productId ? productId : "");
}

void DesktopHost::trackLog(const char* event, const StringMap& params) {
  // The event and its keys only: values carry identifiers and server bodies.
  std::string keys;
  for (const auto& entry : params) keys += (keys.empty() ? "" : ", ") + entry.first;
  engine::log(engine::LogLevel::Debug, kTag,
              "trackLog " + std::string(event ? event : "") + " [" + keys + "]");
}

// --- adverts

void DesktopHost::initAds() {}

void DesktopHost::showBannerAd(bool show) {
  adverts_->showBanner(show);
}
void DesktopHost::showRectangleAd(bool show) {
  adverts_->showRectangle(show);
}
void DesktopHost::showNativeAd(bool show) {
  adverts_->showNative(show);
}

void DesktopHost::showAdvert(int kind, const std::string& title, std::function<void(bool)> closed) {
  const auto advertKind = static_cast<AdvertView::Kind>(kind);
  const double seconds =
      advertKind == AdvertView::Kind::Video ? options_.videoSeconds : options_.interstitialSeconds;
  present(Dialog::Advert, AdvertView::create(advertKind, title, seconds,
                                             [this, closed = std::move(closed)](bool completed) {
                                               dismiss(Dialog::Advert);
                                               closed(completed);
                                             }));
}

void DesktopHost::showInterstitial() {
  showAdvert(static_cast<int>(AdvertView::Kind::Interstitial), "ひとやすみ", [this](bool) {
    answerLater([] { AppBase::HostCallbacks::onInterstistilClosed(1); });
  });
}

void DesktopHost::showAppPromotion() {
  showPromotion([this] { answerLater([] { AppBase::HostCallbacks::onAppPromotionClosed(1); }); });
}

void DesktopHost::showCrossPromotion() {
  showPromotion([this] { answerLater([] { AppBase::HostCallbacks::onAppPromotionClosed(1); }); });
}

void DesktopHost::showPromotion(std::function<void()> closed) {
  // The maker's other games are on the maker's own pages.
  if (!options_.promotionUrl.empty()) {
    presentBrowser(options_.promotionUrl, kPromotionTitle,
                   std::string("ほかのゲームは公式サイトで紹介しています"), std::move(closed));
    return;
  }
  showAdvert(static_cast<int>(AdvertView::Kind::Promotion), kPromotionTitle,
             [closed = std::move(closed)](bool) { closed(); });
}

void DesktopHost::showMovie() {
  // The bridge stopped the frame loop for the video, as a phone's host shows its own view.
  // Here the video is drawn in the game's window, so the loop runs on; the scenes stay paused.
  engine_.director().startAnimation();
  showAdvert(
      static_cast<int>(AdvertView::Kind::Video), "ルメタイドの紹介動画", [this](bool completed) {
        answerLater([completed] { AppBase::HostCallbacks::onMovieAdClosed(completed ? 1 : 0); });
      });
}

void DesktopHost::checkMovieReady() {
  const int ready = options_.videoAvailable ? 1 : 0;
  answerLater([ready] { AppBase::HostCallbacks::onMovieAdEnable(ready); });
}

int DesktopHost::isMovieReady() {
  return options_.videoAvailable ? 1 : 0;
}

void DesktopHost::openUrl(const char* url) {
  // As the phone opens the store's own page: shown in the browser view, opened on request.
  presentBrowser(url ? url : "", "ページを開く", std::nullopt, {});
}

// --- shares

namespace {

// The picture a share posts with its text: the stage's postcard, fitted into the card.
std::shared_ptr<engine::Node> sharePicture(int stageNo) {
  constexpr float kMaxHeight = 320;
  const std::string file = "sns/sns_" + std::to_string(stageNo) + ".jpg";
  if (!engine::fileUtils().exists(file)) return nullptr;
  auto picture = engine::Sprite::create(file);
  const engine::Size size = picture->getContentSize();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  const float scale =
      std::min({1.0f, HostPanel::contentWidth() / size.width, kMaxHeight / size.height});
  auto body = engine::Node::create();
  body->setContentSize({size.width * scale, size.height * scale});
  picture->setScale(scale);
  picture->setPosition(size.width * scale / 2, size.height * scale / 2);
  body->addChild(picture);
  return body;
}

}  // namespace

void DesktopHost::share(const char* service, const char* text, int stageNo) {
  const std::string words = text ? text : "";
  auto panel = HostPanel::create(
      std::string(service) + "に投稿", optionalText(text),
      {{kCancel,
        [this] {
          dismiss(Dialog::Share);
          answerLater([] { AppBase::HostCallbacks::nativeSocialFinished(0); });
        }},
       {kCopy,
        [this, words] {
          if (copyToClipboard(words)) showToast("コピーしました");
        }},
       {"投稿する",
        [this, words, name = std::string(service)] {
          dismiss(Dialog::Share);
          // The desktop posts nothing itself: the text goes to the clipboard,
          // one paste away from a post by hand.
          showToast(copyToClipboard(words)
                        ? name + "へのシェアを受けつけました\n（文章をコピーしました）"
                        : name + "へのシェアを受けつけました");
          answerLater([] { AppBase::HostCallbacks::nativeSocialFinished(1); });
        },
        true}},
      sharePicture(stageNo));
  present(Dialog::Share, panel);
}

bool DesktopHost::copyToClipboard(const std::string& text) {
  if (options_.copyText) {
    options_.copyText(text);
  } else if (!setSdlClipboardText(text)) {
    engine::log(engine::LogLevel::Warning, kTag, "The share's text could not be copied");
    return false;
  }
  logInfo("The share's text was copied to the clipboard");
  return true;
}

void DesktopHost::postToTwitter(const char* text, int stageNo, bool) {
  share("Twitter", text, stageNo);
}
void DesktopHost::postToFacebook(const char* text, int stageNo, bool) {
  share("Facebook", text, stageNo);
}
void DesktopHost::postToLine(const char* text, int stageNo, bool) {
  share("LINE", text, stageNo);
}
bool DesktopHost::isLineEnabled() {
  return true;
}
bool DesktopHost::isTwitterEnabled() {
  return true;
}
bool DesktopHost::isFacebookEnabled() {
  return true;
}

void DesktopHost::appEnterBackground() {}
void DesktopHost::appEnterForeground() {}

// --- local notifications

void DesktopHost::showLocalNotification(const char* text, int seconds, int id) {
  const std::string words = text ? text : "";
  notifications_.schedule(id, words, engine::wallClockSeconds() + seconds);
  logInfo("Local notification " + std::to_string(id) + " in " + std::to_string(seconds) +
          " s: " + words);
}

void DesktopHost::cancelLocalNotification(int id) {
  notifications_.cancel(id);
}

DesktopHost::NotificationClient DesktopHost::defaultNotificationClient() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  const bool bus = (address && *address) ||
                   (runtime && *runtime &&
                    std::filesystem::exists(std::filesystem::path(runtime) / "bus", error));
  if (bus && findOnPath("gdbus")) return NotificationClient::Gdbus;
  if (findOnPath("notify-send")) return NotificationClient::NotifySend;
  return NotificationClient::None;
}

namespace {
// A GVariant text-format string: gdbus parses its arguments, so the text goes in quoted.
std::string gvariantString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
constexpr const char* kAppName = "Lumetide";
constexpr const char* kNotifyTimeoutMs = "8000";
}  // namespace

std::vector<std::string> DesktopHost::notificationCommand(NotificationClient client,
                                                          const std::string& text) {
  switch (client) {
    case NotificationClient::Gdbus:
      // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
      return {"gdbus",
              "call",
              "--session",
              "--dest",
              "org.freedesktop.Notifications",
              "--object-path",
              "/org/freedesktop/Notifications",
              "--method",
              "org.freedesktop.Notifications.Notify",
              gvariantString(kAppName),
              "0",
              "\"\"",
              gvariantString(kAppName),
              gvariantString(text),
              "[]",
              "{}",
              kNotifyTimeoutMs};
    case NotificationClient::NotifySend:
      return {"notify-send", "--app-name=Lumetide", "--", kAppName, text};
    case NotificationClient::None:
      break;
  }
  return {};
}

void DesktopHost::checkLocalNotifications() {
  std::erase_if(notifying_, [this](const auto& sent) {
    const int status = sent.first->load();
    if (status == kRunning) return false;
    if (status != 0) showToast(sent.second);
    return true;
  });
  for (const LocalNotificationLog::Entry& due :
       notifications_.takeDue(engine::wallClockSeconds())) {
    logInfo("Local notification " + std::to_string(due.id) + ": " + due.text);
    ExitWatch watch;
    if (options_.systemNotifications && options_.notifier && options_.notificationClient) {
      const auto argv = notificationCommand(options_.notificationClient(), due.text);
      if (!argv.empty()) watch = options_.notifier(argv);
    }
    if (watch) {
      notifying_.emplace_back(std::move(watch), due.text);
    } else {
      showToast(due.text);
    }
  }
}

void DesktopHost::showToast(const std::string& text) {
  // One notice at a time: a newer one takes the older one's place.
  if (auto shown = toast_.lock()) shown->removeFromParent();
  auto toast = makeToast(text, engine_.director().getWinSize(), kToastSeconds);
  toast_ = toast;
  overlay_->addChild(std::move(toast), kToastZ);
}

// --- text input

void DesktopHost::textInput(std::string_view utf8) {
  if (NameInputView* view = nameInput()) view->insertText(utf8);
}

void DesktopHost::textEditing(std::string_view utf8) {
  if (NameInputView* view = nameInput()) view->setComposition(utf8);
}

bool DesktopHost::keyPressed(Key key) {
  if (NameInputView* view = nameInput()) {
    switch (key) {
      case Key::Backspace:
        view->deleteBackward();
        break;
      case Key::Return:
        if (view->composition().empty()) view->confirm();
        break;
      case Key::Escape:
        view->cancel();
        break;
    }
    return true;
  }
  if (key != Key::Escape) return false;
  const engine::Node* top = topDialog();
  // An alert or the busy wheel can hold the player for as long as the server is away (the
  // launch asks again after every alert), so Escape there offers to quit instead of trapping
  // them.
  if (top && (top == dialogNode(Dialog::Alert) || top == dialogNode(Dialog::Busy))) {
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
  if (active == textInputActive_) return;
  textInputActive_ = active;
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
  AppBase::NativeBridge& bridge = *AppBase::NativeBridge::sharedInstance();
  if (which == "alert") {
    bridge.ShowNotifyAlert("お知らせ",
                           "通信に失敗しました。\n電波の良いところで再度お試しください。", {});
  } else if (which == "confirm") {
    bridge.ShowConfirmAlert("コイン100枚", "購入しますか？", {});
  } else if (which == "name") {
    bridge.ShowNameInputView("ルミ", "名前を入力してください", {});
  } else if (which == "busy") {
    bridge.ShowBusyIndicator("処理中",
                             "状況により数分かかる場合があります。\n大切な処理をしておりますので\n"
                             "このまましばらくお待ち下さい。");
  } else if (which == "browser") {
    bridge.ShowBrowserView("https://example.com/apps/fernhollow/r100/inquiry/index.php", 2, {});
  } else if (which == "store") {
    bridge.BeginPurchase("com.quorvane.lumetide.basicpack", "demo");
  } else if (which == "share") {
    bridge.ShareToLine("ルミが大きくなったよ！ #Lumetide", 3, false);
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

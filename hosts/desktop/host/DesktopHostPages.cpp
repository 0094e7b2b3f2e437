// The desktop host's browser view and what stands in for adverts: the advert areas, the pause
// card, the video, the maker's other games.
#include "hosts/desktop/host/DesktopHost.h"

#include <string>
#include <utility>
#include <vector>

#include "hosts/desktop/host/AdvertAreas.h"
#include "hosts/desktop/host/AdvertView.h"

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "hosts/desktop/host/DesktopHostParts.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {
namespace {

using namespace host_parts;
constexpr int kExternalBrowserMode = 1;
constexpr int kInquiryMode = 2;
constexpr const char* kPromotionTitle = "おすすめアプリ";

}  // namespace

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

}  // namespace desktop

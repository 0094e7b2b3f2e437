#include "hosts/desktop/DesktopGame.h"

#include <string>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "core/Notifications.h"
#include "engine/base/Log.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "hosts/shell/GameTimeTexts.h"
#include "server/HttpConnection.h"
#include "server/VcManager.h"
#include "shop/ShopLayer.h"
#include "tapjoy/TapjoyCtrl.h"

namespace desktop {
namespace {
constexpr const char* kStoreFile = "desktop-store.json";
constexpr const char* kNotificationFile = "local-notifications.txt";
constexpr const char* kDemoPack = "com.quorvane.lumetide.basicpack";

DesktopHost::Options hostOptions(const DesktopOptions& options) {
  DesktopHost::Options host;
  if (!options.storeKey.empty()) host.store.privateKeyFile = options.storeKey;
  const auto folder = engine::SettingsStore::defaultSaveFolder(kSaveDirVariable, kSaveFolderName);
  if (!folder.empty()) host.store.ledgerFile = (folder / kStoreFile).string();
  // The reminders wait in the save folder for the next start when the game closes first.
  const std::filesystem::path saveFolder =
      options.saveDir.empty() ? folder : std::filesystem::path(options.saveDir);
  if (!saveFolder.empty()) host.notificationFile = saveFolder / kNotificationFile;
  if (!saveFolder.empty()) host.deviceIdFile = saveFolder / DesktopHost::kDeviceIdFileName;
  host.quitAfterCharge = options.interruptPurchase;
  host.videoAvailable = !options.noVideo;
  host.promotionUrl = ShopLayer::webBaseUrl();
  return host;
}

DesktopTapjoy::Options tapjoyOptions(const DesktopOptions& options) {
  DesktopTapjoy::Options tapjoy;
  tapjoy.failConnections = options.tapjoyOffline;
  const std::filesystem::path saveFolder =
      options.saveDir.empty()
          ? engine::SettingsStore::defaultSaveFolder(kSaveDirVariable, kSaveFolderName)
          : std::filesystem::path(options.saveDir);
  tapjoy.logFile = saveFolder / DesktopTapjoy::kLogFileName;
  return tapjoy;
}
}  // namespace

DesktopGame::DesktopGame(DesktopContext& context)
    : context_(context),
      host_(context.engine, hostOptions(context.options)),
      tapjoy_(context.engine, tapjoyOptions(context.options)),
      sound_(engine::userSettings(), context.audio) {
  // The desktop has no host of its own for the server's time texts: the game makes them.
  host_.setTimeTexts(shell::gameTimeTexts<DesktopHost::TimeTexts>());
  host_.attach();
  tapjoy_.attach();
  sound_.showOn(&host_.overlay());
  context_.setEventFilter([this](const SDL_Event& event) {
    return host_.handleSdlEvent(event) || sound_.handleSdlEvent(event);
  });
  AppBase::HostCallbacks::setAppFinishedHandler(context_.quit);
}

DesktopGame::~DesktopGame() {
  AppBase::HostCallbacks::setAppFinishedHandler({});
  context_.setEventFilter({});
  sound_.showOn(nullptr);
  TapjoyCtrl::purgeSharedInstance();
  // The coin server's exchanges end with the game: their worker is joined now, not by the
  // process's exit, after the sanitizers have looked for leaks.
  HttpConnection::resetSharedClient();
  tapjoy_.detach();
  host_.detach();
}

bool DesktopGame::applicationDidFinishLaunching() {
  const bool launched = game_.applicationDidFinishLaunching();
  // Connects at once, as the phone does when the coin manager first runs.
  if (launched) TapjoyCtrl::sharedInstance();
  const std::string& demo = context_.options.hostDemo;
  if (demo == "purchase") {
    // Through the game's own purchase flow, once the server has answered at launch.
    purchaseDemo_ = context_.engine.notificationCenter().subscribe(
        Notifications::kGameStart, [this](const auto&) {
          if (purchaseDemoStarted_) return;
          purchaseDemoStarted_ = true;
          VcManager::sharedInstance()->SelectPurchaseItem(kDemoPack);
        });
  } else if (demo == "sound") {
    sound_.showBanner();
  } else if (!demo.empty() && !DesktopTapjoy::showDemo(demo) && !DesktopHost::showDemo(demo)) {
    engine::log(engine::LogLevel::Warning, "lumetide",
                "no host demo named \"" + context_.options.hostDemo + "\"");
  }
  return launched;
}

}  // namespace desktop

#include "hosts/desktop/DesktopGame.h"

#include <string>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBox.h"
#include "engine/storage/SettingsStore.h"
#include "tapjoy/TapjoyCtrl.h"

namespace desktop {
namespace {
constexpr int kConfirmOk = 1;

DesktopTapjoy::Options tapjoyOptions(const DesktopOptions& options) {
  DesktopTapjoy::Options tapjoy;
  tapjoy.failConnections = options.tapjoyOffline;
  const std::filesystem::path saveFolder = options.saveDir.empty()
                                               ? engine::SettingsStore::defaultSaveFolder()
                                               : std::filesystem::path(options.saveDir);
  tapjoy.logFile = saveFolder / DesktopTapjoy::kLogFileName;
  return tapjoy;
}

}  // namespace

DesktopGame::DesktopGame(DesktopContext& context)
    : context_(context),
      host_(context.engine),
      tapjoy_(context.engine, tapjoyOptions(context.options)) {
  host_.attach();
  tapjoy_.attach();
  context_.setEventFilter([this](const SDL_Event& event) { return host_.handleSdlEvent(event); });
  AppBase::HostCallbacks::setAppFinishedHandler(context_.quit);
  // The back key on the title and main scenes asks the host to leave; here the player confirms.
  engine::setMessageBoxHandler([this](std::string_view message, std::string_view) {
    if (message != "EXIT") return;
    auto quit = context_.quit;
    AppBase::NativeBridge::sharedInstance()->ShowConfirmAlert("Lumetide", "ゲームを終了しますか？",
                                                              [quit](int answer) {
                                                                if (answer == kConfirmOk) quit();
                                                              });
  });
}

DesktopGame::~DesktopGame() {
  engine::setMessageBoxHandler({});
  AppBase::HostCallbacks::setAppFinishedHandler({});
  context_.setEventFilter({});
  TapjoyCtrl::purgeSharedInstance();
  tapjoy_.detach();
  host_.detach();
}

bool DesktopGame::applicationDidFinishLaunching() {
  const bool launched = game_.applicationDidFinishLaunching();
  // Connects at once, as the phone does when the coin manager first runs.
  if (launched) TapjoyCtrl::sharedInstance();
  const std::string& demo = context_.options.hostDemo;
  if (!demo.empty() && !DesktopTapjoy::showDemo(demo) && !DesktopHost::showDemo(demo)) {
    engine::log(engine::LogLevel::Warning, "lumetide",
                "no host demo named \"" + context_.options.hostDemo + "\"");
  }
  return launched;
}

}  // namespace desktop

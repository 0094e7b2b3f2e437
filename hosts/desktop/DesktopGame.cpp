#include "hosts/desktop/DesktopGame.h"

#include <string>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBox.h"

namespace desktop {
namespace {
constexpr int kConfirmOk = 1;
}

DesktopGame::DesktopGame(DesktopContext& context) : context_(context), host_(context.engine) {
  host_.attach();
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
  host_.detach();
}

bool DesktopGame::applicationDidFinishLaunching() {
  const bool launched = game_.applicationDidFinishLaunching();
  if (!context_.options.hostDemo.empty() && !DesktopHost::showDemo(context_.options.hostDemo)) {
    engine::log(engine::LogLevel::Warning, "lumetide",
                "no host demo named \"" + context_.options.hostDemo + "\"");
  }
  return launched;
}

}  // namespace desktop

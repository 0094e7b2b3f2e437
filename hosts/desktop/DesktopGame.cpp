#include "hosts/desktop/DesktopGame.h"

#include <string>

#include "bridge/HostCallbacks.h"
#include "engine/base/Log.h"

namespace desktop {

DesktopGame::DesktopGame(DesktopContext& context) : context_(context), host_(context.engine) {
  host_.attach();
  context_.setEventFilter([this](const SDL_Event& event) { return host_.handleSdlEvent(event); });
  AppBase::HostCallbacks::setAppFinishedHandler(context_.quit);
}

DesktopGame::~DesktopGame() {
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

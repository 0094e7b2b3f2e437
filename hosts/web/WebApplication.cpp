#include "hosts/web/WebApplication.h"

#include <emscripten/emscripten.h>

#include "bridge/HostCallbacks.h"
#include "engine/text/Label.h"
#include "hosts/shell/GameShell.h"
#include "hosts/shell/GameTimeTexts.h"
#include "hosts/web/WebGame.h"
#include "server/HttpConnection.h"
#include "tapjoy/TapjoyCtrl.h"

// clang-format off
EM_JS(void, lumetide_game_left, (), {
  if (Module.lumetideShowStop) {
    Module.lumetideShowStop("ルメタイドを終了しました。\n続けるにはページを読み込み直してください。");
  }
});
// clang-format on

namespace web {

namespace {
// For the page's tests (lumetide_probe_dialog).
const WebHost* g_host = nullptr;

void collectTexts(const engine::Node& node, std::string& out) {
  if (const auto* label = dynamic_cast<const engine::Label*>(&node)) {
    if (!label->getString().empty()) out += label->getString() + "\n";
  }
  for (const auto& child : node.getChildren()) collectTexts(*child, out);
}
}  // namespace

WebApplication::WebApplication(shell::GameShell& shell)
    : host_(shell.engine()), tapjoy_(shell.engine(), desktop::DesktopTapjoy::Options{}) {
  // The page has no host of its own for the server's time texts: the game makes them.
  host_.setTimeTexts(shell::gameTimeTexts<desktop::DesktopHost::TimeTexts>());
  host_.attach();
  tapjoy_.attach();
  g_host = &host_;
  webGame().setBackKeyFilter([this] {
    return host_.pageDialogOpen() || host_.keyPressed(desktop::DesktopHost::Key::Escape);
  });
  AppBase::HostCallbacks::setAppFinishedHandler([] {
    emscripten_cancel_main_loop();
    lumetide_game_left();
  });
}

WebApplication::~WebApplication() {
  g_host = nullptr;
  AppBase::HostCallbacks::setAppFinishedHandler({});
  webGame().setBackKeyFilter({});
  TapjoyCtrl::purgeSharedInstance();
  HttpConnection::resetSharedClient();
  tapjoy_.detach();
  host_.detach();
}

bool WebApplication::applicationDidFinishLaunching() {
  const bool launched = game_.applicationDidFinishLaunching();
  // Connects at once, as the phone does when the coin manager first runs.
  if (launched) TapjoyCtrl::sharedInstance();
  return launched;
}

}  // namespace web

// The texts of the host's dialog in front (its title, message and buttons), empty when none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lumetide_probe_dialog() {
  static std::string texts;
  texts.clear();
  if (web::g_host != nullptr) {
    if (const engine::Node* dialog = web::g_host->topDialog()) web::collectTexts(*dialog, texts);
  }
  return texts.c_str();
}

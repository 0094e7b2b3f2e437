#include "hosts/web/WebApplication.h"

#include <emscripten/emscripten.h>

#include "bridge/HostCallbacks.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/text/Label.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "hosts/shell/GameShell.h"
#include "hosts/shell/GameTimeTexts.h"
#include "hosts/web/WebGame.h"
#include "scene/LocalNotification.h"
#include "scene/Reminders.h"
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

void collectShownTexts(const engine::Node& node, std::string& out) {
  if (!node.isVisible()) return;
  if (const auto* label = dynamic_cast<const engine::Label*>(&node)) {
    if (!label->getString().empty()) out += label->getString() + "\n";
  }
  for (const auto& child : node.getChildren()) collectShownTexts(*child, out);
}

const engine::MenuItem* findButton(const engine::Node& node, const std::string& caption) {
  if (!node.isVisible()) return nullptr;
  if (const auto* item = dynamic_cast<const engine::MenuItem*>(&node)) {
    if (desktop::buttonCaption(*item) == caption) return item;
  }
  for (const auto& child : node.getChildren()) {
    if (const engine::MenuItem* found = findButton(*child, caption)) return found;
  }
  return nullptr;
}

// The last shown menu item of the tag in drawing order (the one on top).
const engine::MenuItem* findItem(const engine::Node& node, int tag, const engine::MenuItem* found) {
  if (!node.isVisible()) return found;
  if (const auto* item = dynamic_cast<const engine::MenuItem*>(&node)) {
    if (item->getTag() == tag) found = item;
  }
  for (const auto& child : node.getChildren()) found = findItem(*child, tag, found);
  return found;
}

std::string designSpot(const engine::Node& node) {
  const engine::Rect box = node.getWorldBoundingBox();
  const float height = engine::Engine::current().director().getWinSize().height;
  return std::to_string(box.midX()) + " " + std::to_string(height - box.midY());
}
}  // namespace

WebApplication::WebApplication(shell::GameShell& shell)
    : host_(shell.engine()), tapjoy_(shell.engine(), desktop::DesktopTapjoy::Options{}) {
  // The page has no host of its own for the server's time texts: the game makes them.
  host_.setTimeTexts(shell::gameTimeTexts<desktop::DesktopHost::TimeTexts>());
  // The EXP-up's reminder follows the player's tap on the charge: the moment to ask.
  host_.setAskingReminder(Reminders::kExpUpReady);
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

// The texts shown in the running scene and over it (the host's dialogs and notices).
extern "C" EMSCRIPTEN_KEEPALIVE const char* lumetide_probe_screen() {
  static std::string texts;
  texts.clear();
  engine::Engine* engine = engine::Engine::currentOrNull();
  if (engine == nullptr) return texts.c_str();
  if (const engine::Scene* scene = engine->director().getRunningScene()) {
    web::collectShownTexts(*scene, texts);
  }
  if (web::g_host != nullptr) web::collectShownTexts(web::g_host->overlay(), texts);
  return texts.c_str();
}

// Where the host's shown button with this caption is: "x y" in design units, y from the top,
// for a test's tap; empty when there is none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lumetide_probe_button(const char* caption) {
  static std::string where;
  where.clear();
  engine::Engine* engine = engine::Engine::currentOrNull();
  if (web::g_host == nullptr || engine == nullptr || caption == nullptr) return where.c_str();
  if (const engine::MenuItem* item = web::findButton(web::g_host->overlay(), caption)) {
    where = web::designSpot(*item);
  }
  return where.c_str();
}

// The same for the game's own shown button of this tag (the scene's enum) on top in the running
// scene.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lumetide_probe_item(int tag) {
  static std::string where;
  where.clear();
  engine::Engine* engine = engine::Engine::currentOrNull();
  const engine::Scene* scene = engine != nullptr ? engine->director().getRunningScene() : nullptr;
  if (scene == nullptr) return where.c_str();
  if (const engine::MenuItem* item = web::findItem(*scene, tag, nullptr)) {
    where = web::designSpot(*item);
  }
  return where.c_str();
}

// A reminder set as the game sets one, with a delay a test can wait for.
extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_probe_reminder(const char* text, int seconds,
                                                             int id) {
  LocalNotification::show(text != nullptr ? text : "", seconds, id);
}

/*
 * Runs one installation of the game headless, from its first launch through restarts, on a scratch
 * save folder. install prepares the saved state and starts the engine; play and tap then drive it,
 * and restart tears it down and starts it on the same folder. The clock reading, the restart count
 * and the folder outlive each engine, which lets time and progress carry on. An install must
 * succeed before play, tap or wait is called, since they use the engine's objects directly.
 */
#include "tools/simulator/SimGame.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "app/TitleScene.h"
#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedStatePasses.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/GameScene.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"

namespace balance {
namespace {

// Saves are flushed on every bite; a folder in memory keeps a life from waiting on the disk.
std::filesystem::path makeSaveFolder() {
  // With an error code, a missing /dev/shm reads as false instead of throwing.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "lumetide-balance-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the trailing X characters in place, so `pattern`
  // holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder for a save");
  return pattern;
}

// Looks at the first child alone; a null scene, an empty one or a child of another type gives
// nullptr.
template <class T>
T* firstChildAs(engine::Scene* scene) {
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<T*>(scene->getChildren().front().get());
}

}  // namespace

SimGame::SimGame(const std::filesystem::path& dataRoot, std::uint64_t seed, double frameStep)
    : seed_(seed), frameStep_(frameStep), saveFolder_(makeSaveFolder()) {
  engine::fileUtils().setDataRoot(dataRoot.string());
  engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);
  // The store that was installed before is kept, so the destructor can put it back.
  previousSettings_ =
      engine::installUserSettings(std::make_unique<engine::SettingsStore>(saveFolder_));
}

SimGame::~SimGame() {
  // The engine stops while its own settings are still installed, and the folder goes last. The
  // error code keeps a failed removal from throwing out of the destructor.
  stopEngine();
  engine::installUserSettings(std::move(previousSettings_));
  std::error_code ec;
  std::filesystem::remove_all(saveFolder_, ec);
}

engine::SettingsStore& SimGame::store() {
  return engine::userSettings();
}

GameScene* SimGame::scene() const {
  return engine_ ? firstChildAs<GameScene>(engine_->director().getRunningScene()) : nullptr;
}

bool SimGame::startEngine() {
  host_ = std::make_unique<testing_support::ScriptedHostFixture>();
  // The player closes every interstitial advert: it holds the main scene until then.
  host_->host().setAnswer("showInterstitial", AppBase::ScriptedHost::Answer::later(1));
  engine_ = std::make_unique<engine::Engine>();
  auto clock = std::make_unique<engine::ManualClock>(now_);
  // The engine takes ownership on the next line; this raw pointer is valid only until engine_ is
  // reset.
  clock_ = clock.get();
  engine_->setClock(std::move(clock));
  // Each start of the game draws its own dice, repeatable from the installation's seed.
  engine_->setRandom(std::make_unique<engine::ScriptedRandom>(
      seed_ * UINT64_C(0x9E3779B97F4A7C15) + static_cast<std::uint64_t>(restarts_) + 1));
  backend_ = std::make_unique<engine::HeadlessBackend>(*engine_, frame_, frameStep_);
  app_ = std::make_unique<GameApplication>();
  if (!app_->applicationDidFinishLaunching()) return false;
  auto* title = firstChildAs<TitleScene>(engine_->director().getRunningScene());
  // The main scene can be entered directly only when the opening counts as watched, which install
  // arranges by saving the flags as 0.
  if (!title || title->openingFlags() != 0) return false;
  title->StartGame();
  backend_->runFrame();
  return scene() != nullptr;
}

void SimGame::stopEngine() {
  if (engine_) {
    // The clock dies with the engine, so its reading is saved for the next start to continue from.
    now_ = clock_->nowSeconds();
    engine_->director().end();
  }
  // The shared instances outlive an engine unless purged, and would carry one start's state into
  // the next.
  GameManager::purgeSharedInstance();
  VcManager::purgeSharedInstance();
  TapjoyCtrl::purgeSharedInstance();
  app_.reset();
  backend_.reset();
  engine_.reset();
  clock_ = nullptr;
  // After the engine: answers waiting in the bridge's slots may hold the game's nodes.
  host_.reset();
}

bool SimGame::install() {
  return install([](engine::SettingsStore&) {});
}

bool SimGame::install(const std::function<void(engine::SettingsStore&)>& prepare) {
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  auto& s = store();
  s.setInt(SaveKeys::kOpeningFlags, 0);
  s.setString(SaveKeys::kCharacterName, "ルメ");
  // Runs after the defaults are written, so it can override them, and before the flush, so its
  // changes are on disk at launch.
  prepare(s);
  if (!s.flush()) return false;
  return startEngine();
}

bool SimGame::restart() {
  stopEngine();
  ++restarts_;
  // Drops the old store before another opens the same folder, so two stores never hold it
  // together.
  engine::installUserSettings(nullptr);
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(saveFolder_));
  return startEngine();
}

void SimGame::play(int seconds) {
  // Rounded, because 1.0 / frameStep_ may fall just under a whole number; a step of 1/60 gives 60
  // frames.
  const auto framesPerSecond = static_cast<std::uint64_t>(1.0 / frameStep_ + 0.5);
  for (int i = 0; i < seconds; ++i) {
    // The wall clock jumps a whole second first, then the host's due answers and that second's
    // frames follow.
    clock_->advance(1);
    host_->pump();
    backend_->runFrames(framesPerSecond);
  }
}

void SimGame::tap(engine::Vec2 point) {
  // Both touches arrive with no frame between them; their effect on screen needs a later play.
  engine_->touchDispatcher().touchBegan(0, point);
  engine_->touchDispatcher().touchEnded(0, point);
}

}  // namespace balance

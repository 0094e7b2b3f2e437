// The real main scene, headless, with all fifteen food slots busy and a player feeding the
// character every two seconds. Prints simulated seconds per wall second (goal: at least 1000)
// and the settings writes per simulated minute of this normal play, with the share of the frame
// time their commits take.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/GameApplication.h"
#include "core/GameManager.h"
#include "core/SavedStatePasses.h"
#include "core/Tables.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/base/Clock.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "scene/GameScene.h"

namespace {

GameScene* mainScene() {
  auto* scene = engine::Engine::current().director().getRunningScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<GameScene*>(scene->getChildren().front().get());
}

// Taps the first food on screen; returns whether it found one.
bool feed(GameScene& scene) {
  for (int i = 0; i < 15; ++i) {
    auto* sprite = scene.food(i)->foodSprite();
    if (!sprite->isVisible()) continue;
    const engine::Rect r = sprite->getWorldBoundingBox();
    auto& touch = engine::Engine::current().touchDispatcher();
    touch.touchBegan(0, {r.midX(), r.midY()});
    touch.touchEnded(0, {r.midX(), r.midY()});
    return true;
  }
  return false;
}

}  // namespace

int main() {
  std::string folder = (std::filesystem::temp_directory_path() / "lumetide-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  engine::installUserSettings(std::make_unique<engine::SettingsStore>(folder));
  engine::setLogSink([](engine::LogLevel level, std::string_view tag, std::string_view message) {
    if (level >= engine::LogLevel::Error) {
      std::fprintf(stderr, "%.*s: %.*s\n", int(tag.size()), tag.data(), int(message.size()),
                   message.data());
    }
  });

  engine::Engine e;
  auto clock = std::make_unique<engine::ManualClock>(1'800'000'000);
  engine::ManualClock& wall = *clock;
  e.setClock(std::move(clock));
  e.setRandom(std::make_unique<engine::ScriptedRandom>(7));
  engine::RecordingAudioEngine audio(false);
  engine::ScopedAudioEngine audioScope(audio);
  engine::HeadlessBackend backend(e);
  engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
  engine::FontLibrary::shared().setFallbackFontFile(engine::FontLibrary::kSystemFontFile);

  // A later start of an installation whose first story was read: straight to feeding.
  SavedStatePasses::runFirstRunPass();
  SavedStatePasses::runUpdatePass();
  engine::userSettings().setBool("OR12_1", true);
  engine::userSettings().setInt("NNNA", 1);
  engine::userSettings().setInt("OPENNINGFLAG", 0);
  engine::userSettings().setString("CHARANAME", "ルメ");
  (void)engine::userSettings().flush();

  // The opening is done, so the title waits for a tap and fades to the main scene.
  GameApplication app;
  app.applicationDidFinishLaunching();
  {
    auto& touch = e.touchDispatcher();
    const engine::Vec2 centre = GameManager::center();
    touch.touchBegan(0, centre);
    touch.touchEnded(0, centre);
  }
  for (int frame = 0; frame < 120 && !mainScene(); ++frame) backend.runFrames(1);
  GameScene* scene = mainScene();
  if (!scene) {
    std::fprintf(stderr, "bench_game_scene: the main scene did not start\n");
    return 1;
  }
  const int goal = scene->getMaxExp();
  auto& store = engine::userSettings();

  auto simulate = [&](int seconds, bool play) {
    for (int s = 0; s < seconds; ++s) {
      wall.advance(1);
      if (play && s % 2 == 0) {
        // Keep the stage from ending: this measures feeding, not evolving.
        if (store.getFloat("OUIK") > static_cast<float>(goal) * 0.8f) store.setFloat("OUIK", 0);
        feed(*scene);
      }
      backend.runFrames(60);
    }
  };

  simulate(60, false);  // every slot comes out
  int busy = 0;
  for (int i = 0; i < 15; ++i) busy += scene->food(i)->itemId() != 0 ? 1 : 0;

  const auto before = store.stats();
  constexpr int kMinutes = 10;
  const auto start = std::chrono::steady_clock::now();
  simulate(kMinutes * 60, true);
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto after = store.stats();

  const double writesPerMinute = double(after.writes - before.writes) / kMinutes;
  const double commitsPerMinute = double(after.commits - before.commits) / kMinutes;
  const double commitSeconds = double(after.commitNanoseconds - before.commitNanoseconds) / 1e9;
  const double commitShare = commitSeconds / wallSeconds * 100.0;
  // In real play a minute of frames is a minute of wall time.
  const double realTimeShare = commitSeconds / (kMinutes * 60.0) * 100.0;
  std::printf(
      "main scene, %d of 15 slots busy: %.0f simulated seconds per wall second (goal >= 1000)\n",
      busy, kMinutes * 60 / wallSeconds);
  std::printf(
      "settings: %.1f writes and %.1f durable commits per simulated minute; the commits take "
      "%.3f%% of real-time play (%.1f%% of this headless run's time)\n",
      writesPerMinute, commitsPerMinute, realTimeShare, commitShare);

  e.director().end();
  GameManager::purgeSharedInstance();
  engine::installUserSettings(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}

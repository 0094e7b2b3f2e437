// The real main scene, headless, played as a person plays: the player waits until several foods
// are about, taps one every few seconds, and so keeps food on screen most of the time. The
// figures, in rounds interleaved with the engine alone on a scene of the same shape
// (MainScreenShape.h), medians over the rounds:
//   - simulated seconds per wall second of the game's frames, the time of the durable settings
//     commits left out (goal: at least 10 000), beside the engine alone in the same run;
//   - the same with the commits in, and how many commits a simulated minute makes;
//   - how many foods were on screen: the mean over every simulated second and the share of
//     seconds with at least one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LaterStart.h"
#include "MainScreenShape.h"
#include "RunningGameScene.h"
#include "app/GameApplication.h"
#include "core/GameManager.h"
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
#include "tests/support/ScriptedHostFixture.h"

namespace {

using bench::mainScene;
using bench::visibleFoods;

constexpr double kGoal = 10000;
constexpr int kRounds = 5;
constexpr int kRoundSeconds = 120;
// The player taps only with this many foods about, and not more often than this.
constexpr int kFoodsBeforeTapping = 5;
constexpr int kSecondsBetweenTaps = 4;

// Taps the first food on screen.
void feed(GameScene& scene) {
  for (int i = 0; i < FoodLayer::kSlots; ++i) {
    auto* sprite = scene.food(i)->foodSprite();
    if (!sprite->isVisible()) continue;
    const engine::Rect r = sprite->getWorldBoundingBox();
    auto& touch = engine::Engine::current().touchDispatcher();
    touch.touchBegan(0, {r.midX(), r.midY()});
    touch.touchEnded(0, {r.midX(), r.midY()});
    return;
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine alone: simulated seconds per wall second.
double engineAloneRound() {
  bench::MainScreenShape shape;
  const auto start = std::chrono::steady_clock::now();
  shape.backend.runSeconds(kRoundSeconds);
  return kRoundSeconds / secondsSince(start);
}

constexpr const char* kUsage =
    "usage: bench_game_scene\n"
    "\n"
    "The real main scene, headless, fed as a person feeds it (a tap every few seconds once five\n"
    "foods are about; the interstitial closed), in 5 rounds of 120 simulated seconds interleaved\n"
    "with the engine alone on a scene of the same shape; medians. Prints the simulated seconds\n"
    "per wall second without the durable settings commits (goal >= 10000) and with them, the\n"
    "commits a simulated minute and their share of the simulated and of the wall time. The save\n"
    "is in the temporary folder, on the disk, as a player's is.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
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

  bench::saveLaterStart();
  // The player closes the interstitial, as the desktop's own host lets them once it has run.
  testing_support::ScriptedHostFixture host;
  host->setAnswer("showInterstitial", AppBase::ScriptedHost::Answer::later(1));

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

  long long foodSeconds = 0;
  long long foodsSeen = 0;
  long long secondsPlayed = 0;
  int lastTap = -kSecondsBetweenTaps;
  auto play = [&](int seconds, bool count) {
    for (int s = 0; s < seconds; ++s) {
      wall.advance(1);
      const int foods = visibleFoods(*scene);
      if (count) {
        ++secondsPlayed;
        foodsSeen += foods;
        foodSeconds += foods > 0 ? 1 : 0;
      }
      const int now = static_cast<int>(secondsPlayed);
      if (count && foods >= kFoodsBeforeTapping && now - lastTap >= kSecondsBetweenTaps) {
        // Keep the stage from ending: this measures feeding, not evolving.
        if (store.getFloat("OUIK") > static_cast<float>(goal) * 0.8f) store.setFloat("OUIK", 0);
        feed(*scene);
        lastTap = now;
      }
      backend.runFrames(60);
      host->pump();
    }
  };

  play(60, false);  // the slots fill up

  std::vector<double> gameRates, durableRates, engineRates;
  const auto before = store.stats();
  double commitSecondsTotal = 0;
  double wallSecondsTotal = 0;
  for (int round = 0; round < kRounds; ++round) {
    engineRates.push_back(engineAloneRound());
    const auto statsBefore = store.stats();
    const auto start = std::chrono::steady_clock::now();
    play(kRoundSeconds, true);
    const double wallSeconds = secondsSince(start);
    const double commitSeconds =
        double(store.stats().commitNanoseconds - statsBefore.commitNanoseconds) / 1e9;
    commitSecondsTotal += commitSeconds;
    wallSecondsTotal += wallSeconds;
    durableRates.push_back(kRoundSeconds / wallSeconds);
    gameRates.push_back(kRoundSeconds / std::max(1e-9, wallSeconds - commitSeconds));
  }
  const auto after = store.stats();
  const double minutes = double(kRounds * kRoundSeconds) / 60.0;

  const double game = median(gameRates);
  const double engineAlone = median(engineRates);
  std::printf(
      "main scene, %.1f foods on screen on average, food on screen %.0f%% of the time:\n"
      "  %.0f simulated seconds per wall second without the commits (goal >= %.0f: %s); the "
      "engine alone on the same shape %.0f (ratio %.2f)\n",
      double(foodsSeen) / double(std::max(1LL, secondsPlayed)),
      100.0 * double(foodSeconds) / double(std::max(1LL, secondsPlayed)), game, kGoal,
      game >= kGoal ? "met" : "NOT met", engineAlone, game / engineAlone);
  std::printf(
      "  %.0f simulated seconds per wall second with the commits (save in %s): %.1f writes and "
      "%.1f durable commits per simulated minute, taking %.3f%% of the simulated time and %.0f%% "
      "of the wall time\n",
      median(durableRates), folder.c_str(), double(after.writes - before.writes) / minutes,
      double(after.commits - before.commits) / minutes,
      commitSecondsTotal / (minutes * 60.0) * 100.0,
      commitSecondsTotal / std::max(1e-9, wallSecondsTotal) * 100.0);

  e.director().end();
  GameManager::purgeSharedInstance();
  engine::installUserSettings(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}

// Pictures of the running game for the README: the real game on the shipped content, brought
// to a moment by a player's moves (the title waits for a touch, so the desktop flags alone
// cannot get there) and drawn by the offscreen renderer behind the game's --screenshot flag.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/SaveKeys.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "scene/GameScene.h"
#include "story/EvolutionLayer.h"
#include "story/StoryLayer.h"
#include "tools/simulator/SimGame.h"

#ifndef LUMETIDE_DATA_ROOT
#define LUMETIDE_DATA_ROOT "data"
#endif

namespace {

using Prepare = std::function<void(engine::SettingsStore&)>;
using Ready = std::function<bool(GameScene&)>;

// A stage whose story has been read, with some EXP already eaten.
Prepare standingIn(int stage, float exp) {
  return [stage, exp](engine::SettingsStore& s) {
    s.setInt(SaveKeys::kMainSceneCount, 1);
    s.setInt(SaveKeys::kStage, stage);
    s.setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage), true);
    s.setBool(SaveKeys::numbered(SaveKeys::kStoryStartedPrefix, stage), true);
    s.setFloat(SaveKeys::kExp, exp);
  };
}

// Plays until `ready` holds (at most `seconds`), then a second more, and writes the frame.
bool shoot(const std::filesystem::path& file, const Prepare& prepare, int seconds,
           const Ready& ready) {
  balance::SimGame game(LUMETIDE_DATA_ROOT, 7, 1.0 / 60.0);
  if (!game.install(prepare)) return false;
  int t = 0;
  while (t < seconds && !(game.scene() && ready(*game.scene()))) {
    game.play(1);
    ++t;
  }
  game.play(1);
  engine::SdlOffscreen offscreen;
  if (!offscreen.isReady()) return false;
  engine::Director& director = game.engine().director();
  offscreen.renderer().drawFrame(director.lastFrame(), director.getWinSize());
  if (!offscreen.renderer().saveFrame(file.string())) return false;
  std::printf("%s\n", file.string().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path out = argc > 1 ? argv[1] : "docs";
  // No coin server answers here; the game's notes about it are not news.
  engine::setLogSink([](engine::LogLevel level, std::string_view tag, std::string_view message) {
    if (level >= engine::LogLevel::Error) {
      std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(tag.size()), tag.data(),
                   static_cast<int>(message.size()), message.data());
    }
  });
  std::filesystem::create_directories(out);
  const bool ok =
      // Stage 4 with food walking about.
      shoot(out / "screen_main.png", standingIn(4, 180), 14, [](GameScene&) { return false; }) &&
      // The first story page a new player reads.
      shoot(
          out / "screen_story.png", [](engine::SettingsStore&) {}, 10,
          [](GameScene& s) { return s.storyLayer()->isVisible(); }) &&
      // Stage 7 fed full: the walk, the effect, then the popup of the new form.
      shoot(out / "screen_evolution.png", standingIn(7, 420), 30,
            [](GameScene& s) { return s.evolutionLayer()->popupLayer()->isVisible(); });
  return ok ? 0 : 1;
}

// Pictures of the running game for the README: the real game on the shipped content, brought
// to a moment by a player's moves (the title waits for a touch, so the desktop flags alone
// cannot get there) and drawn by the offscreen renderer behind the game's --screenshot flag.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "engine/backends/sdl/SdlOffscreen.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "protocol/Protocol.h"
#include "scene/GameScene.h"
#include "server/ServerAnswer.h"
#include "server/VcManager.h"
#include "shop/ShopLayer.h"
#include "story/EvolutionLayer.h"
#include "story/StoryLayer.h"
#include "tools/simulator/SimGame.h"
#include "ui/ShareLayer.h"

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

using Act = std::function<void(balance::SimGame&)>;

// Plays until `ready` holds (at most `seconds`), then a second more, and writes the frame; `act`
// runs once the main scene is up, in a window of `frame` screen points.
bool shoot(const std::filesystem::path& file, const Prepare& prepare, int seconds,
           const Ready& ready, const Act& act = {}, engine::Size frame = {639, 852}) {
  balance::SimGame game(LUMETIDE_DATA_ROOT, 7, 1.0 / 60.0);
  game.setFrameSize(frame);
  if (!game.install(prepare)) return false;
  if (act) act(game);
  int t = 0;
  while (t < seconds && !(game.scene() && ready(*game.scene()))) {
    game.play(1);
    ++t;
  }
  game.play(1);
  engine::SdlOffscreen offscreen;
  if (!offscreen.isReady()) return false;
  engine::Director& director = game.engine().director();
  offscreen.renderer().drawFrame(director.lastFrame(), director.getFrameTransform(),
                                 director.getBackgroundColor());
  if (!offscreen.renderer().saveFrame(file.string())) return false;
  std::printf("%s\n", file.string().c_str());
  return true;
}

// The parameters our coin server is configured to send, read as the game reads its answer.
std::map<std::string, std::string> configuredParameters() {
  std::ifstream file(LUMETIDE_COIN_SERVER_CONFIG);
  std::stringstream text;
  text << file.rdbuf();
  rapidjson::Document config;
  if (!ServerAnswer::parse(text.str(), config) || !config.IsObject() ||
      !config.HasMember("parameters")) {
    std::fprintf(stderr, "game_shots: no parameters in %s\n", LUMETIDE_COIN_SERVER_CONFIG);
    return {};
  }
  return ServerAnswer::parameters(config["parameters"]).params;
}

// The coin server's word as the game holds it after launch: its parameters (prices, the limited
// shop's items), a balance, the store's three packs.
void serverAnswered(balance::SimGame& game, int balance) {
  VcManager& vc = *VcManager::sharedInstance();
  vc.SetServerParams(configuredParameters());
  (void)vc.ProcesServerStatus(protocol::composeBalanceRecord("shots", balance), "shots");
  // At launch the parameters are in before the main scene: its video button reads them then.
  if (game.scene()) game.scene()->movieAdButton()->setTxtMovie();
  const char* names[] = {"100coin", "550coin", "1200coin"};
  const char* prices[] = {"¥120", "¥480", "¥980"};
  for (std::size_t i = 0; i < ShopLayer::kProductIds.size(); ++i) {
    game.host().setProduct(ShopLayer::kProductIds[i],
                           AppBase::Host::StringMap{{"Result", "1"},
                                                    {"ProductId", ShopLayer::kProductIds[i]},
                                                    {"Name", names[i]},
                                                    {"Price", prices[i]}});
  }
}

// The shop, the bonus feeding and the video popups at a 3:4 window and a tall phone's shape.
bool shootShopScreens(const std::filesystem::path& out) {
  const struct {
    const char* name;
    engine::Size frame;
  } shapes[] = {{"3x4", {639, 852}}, {"tall", {540, 1170}}};
  for (const auto& shape : shapes) {
    const std::string tail = std::string("_") + shape.name + ".png";
    const auto never = [](GameScene&) { return false; };
    const bool ok =
        shoot(
            out / ("screen_shop" + tail), standingIn(4, 180), 2, never,
            [](balance::SimGame& g) {
              serverAnswered(g, 150);
              const engine::Vec2 at = g.scene()->buttonPosition(GameScene::kShop);
              g.tap(at);
            },
            shape.frame) &&
        shoot(
            out / ("screen_bonus" + tail),
            [](engine::SettingsStore& s) {
              standingIn(4, 180)(s);
              s.setBool(SaveKeys::kBonusPending, true);
            },
            9, never, [](balance::SimGame& g) { serverAnswered(g, 50); }, shape.frame) &&
        shoot(
            out / ("screen_movie_offer" + tail), standingIn(4, 180), 2, never,
            [](balance::SimGame& g) {
              serverAnswered(g, 150);
              g.tap(g.scene()->buttonPosition(GameScene::kMovieButtonTag));
            },
            shape.frame) &&
        shoot(
            out / ("screen_movie_done" + tail), standingIn(4, 180), 2, never,
            [](balance::SimGame& g) {
              serverAnswered(g, 160);
              g.scene()->showEndMoviePop();
            },
            shape.frame);
    if (!ok) return false;
  }
  return true;
}

// The menu and the screens it and the main screen open, at a 3:4 window and a tall phone's shape.
bool shootSideScreens(const std::filesystem::path& out) {
  const struct {
    const char* name;
    engine::Size frame;
  } shapes[] = {{"3x4", {639, 852}}, {"tall", {540, 1170}}};
  // Four stages of this life reached, so the diary has pages to turn.
  const Prepare reachedFour = [](engine::SettingsStore& s) {
    standingIn(4, 180)(s);
    for (int stage = 1; stage <= 4; ++stage) {
      s.setBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, stage), true);
    }
  };
  const auto post = [](const char* name, std::string object = {}) {
    return [name, object](balance::SimGame& g) {
      serverAnswered(g, 150);
      auto& centre = g.engine().notificationCenter();
      if (object.empty()) {
        centre.post(name);
      } else {
        centre.post(name, object);
      }
    };
  };
  const auto never = [](GameScene&) { return false; };
  for (const auto& shape : shapes) {
    const std::string tail = std::string("_") + shape.name + ".png";
    const bool ok = shoot(
                        out / ("screen_menu" + tail), reachedFour, 2, never,
                        [](balance::SimGame& g) {
                          serverAnswered(g, 150);
                          g.tap(g.scene()->buttonPosition(GameScene::kMenu));
                        },
                        shape.frame) &&
                    shoot(out / ("screen_diary" + tail), reachedFour, 2, never,
                          post(Notifications::kOpenBook), shape.frame) &&
                    shoot(
                        out / ("screen_share" + tail), reachedFour, 2, never,
                        [](balance::SimGame& g) {
                          serverAnswered(g, 150);
                          g.scene()->shareLayer()->open(4);
                        },
                        shape.frame) &&
                    shoot(out / ("screen_review" + tail), reachedFour, 2, never,
                          post(Notifications::kOpenReview, "1"), shape.frame) &&
                    shoot(out / ("screen_limited_shop" + tail), reachedFour, 2, never,
                          post(Notifications::kOpenHiddenShop), shape.frame);
    if (!ok) return false;
  }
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
  if (argc > 2 && std::string(argv[2]) == "shop") return shootShopScreens(out) ? 0 : 1;
  if (argc > 2 && std::string(argv[2]) == "side") return shootSideScreens(out) ? 0 : 1;
  if (argc > 2 && std::string(argv[2]) == "stages") {
    // Every stage's main screen with food walking about, at its first EXP and one short of
    // evolving, and the bonus feeding, in both window shapes: to look at forms and foods in place.
    const struct {
      const char* name;
      engine::Size frame;
    } shapes[] = {{"3x4", {639, 852}}, {"tall", {540, 1170}}};
    const auto never = [](GameScene&) { return false; };
    for (const auto& shape : shapes) {
      const std::string tail = std::string("_") + shape.name + ".png";
      for (int stage = 1; stage <= 12; ++stage) {
        const std::string name = "screen_stage_" + std::to_string(stage);
        const auto nearlyFull = [](balance::SimGame& g) {
          serverAnswered(g, 150);
          g.store().setFloat(SaveKeys::kExp, static_cast<float>(g.scene()->getMaxExp() - 1));
        };
        if (!shoot(
                out / (name + "_start" + tail), standingIn(stage, 1), 14, never,
                [](balance::SimGame& g) { serverAnswered(g, 150); }, shape.frame) ||
            !shoot(out / (name + "_end" + tail), standingIn(stage, 1), 14, never, nearlyFull,
                   shape.frame)) {
          return 1;
        }
      }
      const Prepare bonus = [](engine::SettingsStore& s) {
        standingIn(4, 180)(s);
        s.setBool(SaveKeys::kBonusPending, true);
      };
      if (!shoot(
              out / ("screen_stage_bonus" + tail), bonus, 9, never,
              [](balance::SimGame& g) { serverAnswered(g, 50); }, shape.frame)) {
        return 1;
      }
    }
    return 0;
  }
  // The coin server's parameters as a player's game holds them, so the video button names its
  // reward.
  const Act answered = [](balance::SimGame& g) { serverAnswered(g, 150); };
  const bool ok =
      // Stage 4 with food walking about.
      shoot(
          out / "screen_main.png", standingIn(4, 180), 14, [](GameScene&) { return false; },
          answered) &&
      // The first story page a new player reads.
      shoot(
          out / "screen_story.png", [](engine::SettingsStore&) {}, 10,
          [](GameScene& s) { return s.storyLayer()->isVisible(); }, answered) &&
      // Stage 7 fed full: the walk, the effect, then the popup of the new form.
      shoot(
          out / "screen_evolution.png", standingIn(7, 420), 30,
          [](GameScene& s) { return s.evolutionLayer()->popupLayer()->isVisible(); }, answered);
  return ok ? 0 : 1;
}

// Frames per wall-second of a headless scene shaped like the main screen: 15 foods walking
// (each a sequence of a spawn of a move and a two-frame animation, then a new walk), the
// character wandering, 20 static pictures (background, gauge, buttons, marks) and a few text
// slots. Prints the ratio of simulated seconds to wall seconds; the goal for this shape is at
// least 2000 on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/actions/Actions.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/base/Engine.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/textures/SpriteFrameCache.h"

namespace {

using namespace engine;

Vec2 randomPoint() {
  return {100.0f + static_cast<float>(random32() % 650),
          350.0f + static_cast<float>(random32() % 400)};
}

// One food's walk: move with the walk animation, then choose the next walk.
void walk(Sprite& food, const Animation& frames, int steps) {
  Animation loop = frames;
  loop.loops = static_cast<unsigned>(steps);
  food.runAction(
      sequence(spawn(moveTo(steps * 0.6, randomPoint()), animate(loop)),
               callWithTarget([frames](Node& n) { walk(static_cast<Sprite&>(n), frames, 4); })));
}

struct MainScreenShape {
  Engine engine;
  HeadlessBackend backend{engine};

  MainScreenShape() {
    engine.setRandom(std::make_unique<ScriptedRandom>(42));
    engine.director().setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight);
    auto sheet = std::make_shared<Texture2D>("image.png", 2048, 2048);
    auto frame = [&](float x) { return SpriteFrame::create(sheet, {x, 0, 96, 96}); };
    Animation foodFrames{{frame(0), frame(96)}, 0.3, 1};
    Animation walkFrames{{frame(192), frame(288)}, 0.3, 4};

    auto scene = Scene::create();
    for (int i = 0; i < 20; ++i) {
      auto still = Sprite::createWithSpriteFrame(frame(384));
      still->setPosition(40.0f * static_cast<float>(i), 100);
      scene->addChild(still, i < 2 ? 0 : 6);
    }
    auto foods = Layer::create();
    scene->addChild(foods, 1);
    for (int i = 0; i < 15; ++i) {
      auto food = Sprite::createWithSpriteFrame(frame(0));
      food->setPosition(randomPoint());
      foods->addChild(food, 0, 1000 + i);
      walk(*food, foodFrames, 8);
    }
    auto character = Sprite::createWithSpriteFrame(frame(192));
    character->setPosition(426, 568);
    scene->addChild(character, 2);
    character->runAction(
        repeatForever(sequence(spawn(moveTo(2.0, {300, 500}), animate(walkFrames)), delay(0.5),
                               spawn(moveTo(2.0, {550, 620}), animate(walkFrames)), delay(0.5))));
    for (int i = 0; i < 3; ++i) scene->addChild(Node::create(), 5);  // text slots
    engine.director().runWithScene(scene);
  }
};

void BM_MainScreenFrames(benchmark::State& state) {
  MainScreenShape shape;
  for (auto _ : state) shape.backend.runFrame();
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MainScreenFrames)->MinTime(1.0);

// The same figure measured directly over a fixed ten simulated minutes, printed as one line.
void printRatio() {
  MainScreenShape shape;
  const auto start = std::chrono::steady_clock::now();
  shape.backend.runSeconds(600);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("main-screen shape: %.0f simulated seconds per wall second (goal >= 2000)\n",
              shape.backend.simulatedSeconds() / wall);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatio();
  return 0;
}

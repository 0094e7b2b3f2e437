// The desktop shell. Until the window backend exists it runs the engine headless: a small scene
// of walking pictures for a few seconds, reporting how many frames it ran.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"

namespace {

constexpr const char* kVersion = "0.1.0";

void usage() {
  std::printf(
      "usage: lumetide [--headless] [--seconds S] [--help] [--version]\n"
      "  --headless   run without a window (the only mode for now)\n"
      "  --seconds S  how long to run, in simulated seconds (default 3)\n");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      usage();
      return 0;
    }
    if (arg == "--version") {
      std::printf("lumetide %s\n", kVersion);
      return 0;
    }
    if (arg == "--headless") continue;
    if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (!end || *end != '\0' || seconds <= 0) {
        std::fprintf(stderr, "lumetide: --seconds wants a positive number, not \"%s\"\n", argv[i]);
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "lumetide: unknown option \"%s\"\n", arg.c_str());
    usage();
    return 2;
  }

  engine::Engine engine;
  engine::HeadlessBackend backend(engine);
  auto& director = engine.director();
  director.setDesignResolutionSize(852, 1136, engine::ResolutionPolicy::FixedHeight);
  director.setAnimationInterval(1.0 / 60.0);

  auto scene = engine::Scene::create();
  scene->addChild(engine::LayerColor::create({40, 90, 60, 255}));
  for (int i = 0; i < 15; ++i) {
    auto walker = engine::Sprite::create();
    walker->setContentSize({80, 80});
    walker->setPosition(60.0f + 50.0f * static_cast<float>(i), 400);
    walker->runAction(engine::repeatForever(
        engine::sequence(engine::moveTo(2.4, {426, 600}), engine::moveTo(2.4, {60, 400}))));
    scene->addChild(walker);
  }
  director.runWithScene(scene);

  std::printf("lumetide: no window backend yet; running the engine headless for %.1f s\n", seconds);
  backend.runSeconds(seconds);
  std::printf("lumetide: ran %llu frames (%.2f simulated seconds), %zu things drawn per frame\n",
              static_cast<unsigned long long>(backend.framesRun()), backend.simulatedSeconds(),
              director.lastFrame().commands().size());
  return 0;
}

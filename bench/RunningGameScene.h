// The game's main scene as the running scene holds it, for benchmarks that play the real game.
#pragma once

#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "scene/GameScene.h"

namespace bench {

// The main scene's layer when it is the one running, else null (the title, a story).
inline GameScene* mainScene() {
  auto* scene = engine::Engine::current().director().getRunningScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return dynamic_cast<GameScene*>(scene->getChildren().front().get());
}

inline int visibleFoods(GameScene& scene) {
  int n = 0;
  for (int i = 0; i < FoodLayer::kSlots; ++i) n += scene.food(i)->foodSprite()->isVisible() ? 1 : 0;
  return n;
}

}  // namespace bench

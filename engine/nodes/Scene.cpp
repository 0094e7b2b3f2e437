/*
 * Builds the root node with a centre anchor that positioning ignores, sized to the director's
 * window when an engine exists.
 */
#include "engine/nodes/Scene.h"

#include "engine/base/Engine.h"
#include "engine/director/Director.h"

namespace engine {

std::shared_ptr<Scene> Scene::create() {
  return std::make_shared<Scene>();
}

Scene::Scene() {
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint({0.5f, 0.5f});
  if (Engine* e = Engine::currentOrNull()) setContentSize(e->director().getWinSize());
}

}  // namespace engine

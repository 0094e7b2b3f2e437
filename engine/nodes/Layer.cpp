/*
 * Builds a layer sized to the director's window; with no current engine the content size stays at
 * its default.
 */
#include "engine/nodes/Layer.h"

#include "engine/base/Engine.h"
#include "engine/director/Director.h"

namespace engine {

std::shared_ptr<Layer> Layer::create() {
  return std::make_shared<Layer>();
}

Layer::Layer() {
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint({0.5f, 0.5f});
  if (Engine* e = Engine::currentOrNull()) setContentSize(e->director().getWinSize());
}

}  // namespace engine

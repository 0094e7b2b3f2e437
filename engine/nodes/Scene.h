#pragma once

#include "engine/nodes/Node.h"

namespace engine {

// The root of what the director shows.
class Scene : public Node {
 public:
  static std::shared_ptr<Scene> create();
  Scene();
};

}  // namespace engine

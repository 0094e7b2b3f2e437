#pragma once

#include "engine/nodes/Node.h"

namespace engine {

// A full-window container. Its position is its bottom-left corner; it scales about its centre.
class Layer : public Node {
 public:
  static std::shared_ptr<Layer> create();
  Layer();
};

}  // namespace engine

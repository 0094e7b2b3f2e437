#pragma once

#include "engine/nodes/Node.h"

namespace engine {

// The root of what the director shows.
class Scene : public Node {
 public:
  static std::shared_ptr<Scene> create();
  Scene();

  // Shown around the design area where the window's shape leaves room.
  void setBackgroundColor(Color3B color) { backgroundColor_ = color; }
  Color3B getBackgroundColor() const { return backgroundColor_; }

 private:
  Color3B backgroundColor_ = Color3B::black();
};

}  // namespace engine

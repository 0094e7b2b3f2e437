#include "engine/actions/InstantActions.h"

#include "engine/nodes/Node.h"

namespace engine {

void Show::fire(Node& target) {
  target.setVisible(true);
}
void Hide::fire(Node& target) {
  target.setVisible(false);
}
void Place::fire(Node& target) {
  target.setPosition(point_);
}
void CallFunc::fire(Node& target) {
  // Copied: the call may stop this very action and so destroy fn_.
  auto fn = fn_;
  fn(target);
}
void RemoveSelf::fire(Node& target) {
  target.removeFromParent(true);
}

}  // namespace engine

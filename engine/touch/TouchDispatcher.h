#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/touch/Touch.h"

namespace engine {

class Node;

// Priorities of targeted touch handlers: lower values are asked first.
namespace TouchPriority {
// The host's own dialogs drawn over the game (alerts, the name input, adverts): asked first.
inline constexpr int kHostOverlay = -1000;
// Menus inside those dialogs.
inline constexpr int kHostOverlayMenu = -1001;
// Menus are asked before everything a scene or popup registers at -1 or above.
inline constexpr int kMenu = -128;
// What screens that take taps or drags anywhere register at.
inline constexpr int kScreen = -1;
// Scroll views, under menus and screen handlers.
inline constexpr int kScrollView = 0;
}  // namespace TouchPriority

// Targeted touches: a touch begins at the handler that claims it (asked in priority order, then
// registration order); a swallowing handler that claims it keeps it from the handlers after it.
// Moves and ends go only to the handlers that claimed the touch. A handler whose node is not
// running, or is hidden or under a hidden parent, is not asked. Handlers added while a touch is
// dispatched are first asked at the next touch.
class TouchDispatcher {
 public:
  TouchDispatcher();
  ~TouchDispatcher();

  void addTargetedHandler(Node& node, int priority, bool swallowsTouches);
  void removeHandler(const Node& node);
  bool hasHandler(const Node& node) const;
  std::size_t handlerCount() const;

  void touchBegan(int id, Vec2 location);
  void touchMoved(int id, Vec2 location);
  void touchEnded(int id, Vec2 location);
  void touchCancelled(int id, Vec2 location);
  void cancelAllTouches();

  // The back key (Escape on the desktop) goes to every running node that asked for it.
  void addBackKeyHandler(Node& node);
  void removeBackKeyHandler(const Node& node);
  void backKeyPressed();
  // The desktop's Escape once no back button took it: onEscapeKey of the same handlers.
  void escapeKeyPressed();

 private:
  struct Handler {
    std::weak_ptr<Node> node;
    const Node* key = nullptr;
    int priority = 0;
    bool swallows = false;
    std::uint64_t order = 0;
    bool removed = false;
    std::set<int> claimed;
  };
  enum class Phase { Moved, Ended, Cancelled };
  void deliver(int id, Vec2 location, Phase phase);
  void purge();

  std::vector<std::shared_ptr<Handler>> handlers_;
  std::vector<std::weak_ptr<Node>> backKeyNodes_;
  std::map<int, Touch> touches_;
  std::uint64_t nextOrder_ = 0;
  int dispatching_ = 0;
};

}  // namespace engine

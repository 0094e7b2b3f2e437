#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/FrameTransform.h"
#include "engine/render/RenderQueue.h"

namespace engine {

class Node;
class Scene;
class TransitionScene;

enum class ResolutionPolicy {
  // The design height fills the window and the design width follows the window's aspect, as
  // long as the narrowest width the game lays out for fits; a narrower window fits that width
  // instead and shows the design area centred, with bands of the scene's background colour.
  FixedHeight,
};

// Runs the frame loop and the stack of scenes, and maps the window onto design units.
//
// One frame (`mainLoop(dt)`): work handed over by other threads runs; unless paused, actions
// step and then the scheduler ticks; a scene change asked for during the frame takes effect;
// the running scene is visited into the frame's draw list. While the loop is stopped (the
// application is in the background) a frame does nothing at all.
//
// With the draw list on demand (no renderer reads every frame: the headless game), frames skip
// the visit and `lastFrame` builds the list from the scene as it is when it is asked for.
class Director {
 public:
  static constexpr double kDefaultAnimationInterval = 1.0 / 60.0;

  Director();
  ~Director();
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  // The drawable's size in pixels; the design area follows the policy.
  void setFrameSize(Size pixels);
  // The drawable changed size under a game already laid out: the design area keeps its size
  // and is fitted, whole and centred, into the new frame.
  void fitFrameSize(Size pixels);
  Size getFrameSize() const { return frameSize_; }
  // `narrowestWidth`: the least design width the game lays out for (0: no least).
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy,
                               float narrowestWidth = 0);
  Size getDesignResolutionSize() const { return designSize_; }
  // The design area: what the scenes lay out in and what is drawn, in design units.
  Size getWinSize() const { return winSize_; }
  // Pixels per design unit.
  float getContentScale() const { return contentScale_; }
  // Where the design area lands in the frame, in pixels (origin top-left, y down); around it
  // the frame shows whatever of the scene reaches past the design area (its background art),
  // over the background colour.
  Rect getViewport() const { return viewport_; }
  // The running scene's background colour (black when no scene runs).
  Color3B getBackgroundColor() const;
  // Design units to the frame's pixels: what every renderer draws through.
  FrameTransform getFrameTransform() const;
  // A window pixel (origin top-left, y down) in design units (origin bottom-left, y up), through
  // the same transform the renderers draw with.
  Vec2 convertFramePointToDesign(Vec2 pixel) const;

  void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
  double getAnimationInterval() const { return animationInterval_; }
  void setDisplayStats(bool on) { displayStats_ = on; }
  bool isDisplayStats() const { return displayStats_; }

  // The first scene; it starts running at once.
  void runWithScene(std::shared_ptr<Scene> scene);
  // These take effect at the end of the current frame, so a scene may replace itself from
  // inside its own handlers. A transition scene passed here wraps the real new scene.
  void replaceScene(std::shared_ptr<Scene> scene);
  void pushScene(std::shared_ptr<Scene> scene);
  void popScene();
  // What is drawn and ticked: a transition while one runs, else the top of the stack.
  Scene* getRunningScene() const { return running_.get(); }
  std::size_t getSceneStackDepth() const { return stack_.size(); }
  bool isInTransition() const;

  // A node drawn above every scene and running for the director's whole life: the host's own
  // dialogs on the desktop. Its actions and timers run even while the director is paused.
  void setOverlay(std::shared_ptr<Node> overlay);
  Node* getOverlay() const { return overlay_.get(); }
  // A desktop's Escape: presses the topmost back button a player could press (a popup's close),
  // in the overlay above the scenes first, then in the running scene; with none, the back-key
  // handlers' onEscapeKey.
  void escapeKeyPressed();

  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  bool isPaused() const { return paused_; }
  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }

  void mainLoop(double dt);
  std::uint64_t getTotalFrames() const { return frames_; }
  // The draw list of the last frame.
  const RenderQueue& lastFrame() const;
  void setDrawListOnDemand(bool onDemand) { drawListOnDemand_ = onDemand; }
  bool isDrawListOnDemand() const { return drawListOnDemand_; }
  // How many times a draw list was built, for tests of the headless game.
  std::uint64_t drawListsBuilt() const { return drawListsBuilt_; }

  // Ends every scene (exit hooks and cleanup); the engine calls it before it goes.
  void end();

 private:
  friend class TransitionScene;
  enum class Op { None, Replace, Push, Pop };
  void applyPending();
  void enterScene(const std::shared_ptr<Scene>& incoming, const std::shared_ptr<Scene>& outgoing,
                  bool cleanupOutgoing);
  void finishTransition(TransitionScene& transition);
  void updateWinSize();
  void buildDrawList() const;
  void updateViewport();

  Size frameSize_{639, 852};
  Size designSize_{852, 1136};
  float narrowestWidth_ = 0;
  Size winSize_{852, 1136};
  float contentScale_ = 852.0f / 1136.0f;
  Rect viewport_{0, 0, 639, 852};
  double animationInterval_ = kDefaultAnimationInterval;
  bool displayStats_ = false;

  std::vector<std::shared_ptr<Scene>> stack_;
  std::shared_ptr<Scene> running_;
  std::shared_ptr<Node> overlay_;
  Op pendingOp_ = Op::None;
  std::shared_ptr<Scene> pendingScene_;

  bool paused_ = false;
  bool animating_ = true;
  std::uint64_t frames_ = 0;
  bool drawListOnDemand_ = false;
  // Built lazily from a const accessor; the scene itself is not part of the director's state.
  mutable RenderQueue renderQueue_;
  mutable bool drawListStale_ = false;
  mutable std::uint64_t drawListsBuilt_ = 0;
};

}  // namespace engine

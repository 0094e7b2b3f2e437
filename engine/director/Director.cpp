/*
 * Keeps a stack of scenes and one running scene, and derives the scale and viewport that map
 * design units onto the frame. Scene requests are parked in a single pending slot; the frame loop
 * applies them after actions and timers have stepped and before drawing, so a scene is not torn
 * down by its own request in mid-update. A transition becomes the running scene while the stack
 * already holds the scene it leads to, and finishing it hands running over to that scene. Teardown
 * goes through the same exit and cleanup hooks.
 */
#include "engine/director/Director.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/actions/ActionManager.h"
#include "engine/base/Engine.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/director/TransitionScene.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/touch/TouchDispatcher.h"

namespace engine {

Director::Director() {
  updateWinSize();
}

Director::~Director() {
  end();
}

void Director::setFrameSize(Size pixels) {
  frameSize_ = pixels;
  updateWinSize();
}

// Recomputes only scale and viewport, leaving the design area as laid out. The smaller ratio wins
// so both sides fit: an 852x1136 area in a 1704x1136 frame gets min(2, 1) = 1 and starts at x =
// 426.
void Director::fitFrameSize(Size pixels) {
  frameSize_ = pixels;
  if (frameSize_.width <= 0 || frameSize_.height <= 0 || winSize_.width <= 0 ||
      winSize_.height <= 0) {
    return;
  }
  contentScale_ = std::min(frameSize_.width / winSize_.width, frameSize_.height / winSize_.height);
  updateViewport();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy,
                                       float narrowestWidth) {
  designSize_ = {width, height};
  narrowestWidth_ = narrowestWidth;
  updateWinSize();
}

// Height sets the scale first: 639x852 with a design height of 1136 gives 0.75 and a width of 852.
// If that width falls below the narrowest, width sets the scale instead: a 400x852 frame with a
// narrowest width of 640 goes from 533 units to 640 at scale 0.625, drawn 710 pixels high with 71
// left above and below. Sizes that are not positive keep the previous mapping, which avoids
// dividing by zero.
void Director::updateWinSize() {
  if (frameSize_.width <= 0 || frameSize_.height <= 0 || designSize_.height <= 0) return;
  contentScale_ = frameSize_.height / designSize_.height;
  winSize_ = {frameSize_.width / contentScale_, designSize_.height};
  if (winSize_.width < narrowestWidth_) {
    contentScale_ = frameSize_.width / narrowestWidth_;
    winSize_ = {narrowestWidth_, designSize_.height};
  }
  updateViewport();
}

void Director::updateViewport() {
  const float w = winSize_.width * contentScale_;
  const float h = winSize_.height * contentScale_;
  viewport_ = {(frameSize_.width - w) * 0.5f, (frameSize_.height - h) * 0.5f, w, h};
}

Color3B Director::getBackgroundColor() const {
  const Scene* scene = running_.get();
  if (const auto* transition = dynamic_cast<const TransitionScene*>(scene)) {
    // During a transition the colour is already the incoming scene's.
    if (transition->incoming()) scene = transition->incoming().get();
  }
  return scene ? scene->getBackgroundColor() : Color3B::black();
}

FrameTransform Director::getFrameTransform() const {
  FrameTransform t;
  t.scale = contentScale_;
  t.offset = viewport_.origin;
  t.designHeight = winSize_.height;
  // Rounded to whole pixels and held to at least 1, so a collapsed window still yields a usable
  // output size.
  t.outputWidth = std::max(1, static_cast<int>(std::lround(frameSize_.width)));
  t.outputHeight = std::max(1, static_cast<int>(std::lround(frameSize_.height)));
  return t;
}

Vec2 Director::convertFramePointToDesign(Vec2 pixel) const {
  return getFrameTransform().toDesign(pixel);
}

bool Director::isInTransition() const {
  return dynamic_cast<TransitionScene*>(running_.get()) != nullptr;
}

void Director::runWithScene(std::shared_ptr<Scene> scene) {
  assert(scene && "runWithScene: scene is null");
  assert(!running_ && "runWithScene: a scene is already running; use replaceScene");
  // Repeats the asserts' conditions because asserts vanish when NDEBUG is defined.
  if (!scene || running_) return;
  stack_.push_back(scene);
  enterScene(scene, nullptr, false);
}

void Director::replaceScene(std::shared_ptr<Scene> scene) {
  if (!scene) return;
  if (!running_ && pendingOp_ == Op::None) {
    runWithScene(std::move(scene));
    return;
  }
  // There is one slot, so the last request in a frame wins: a push followed by a replace leaves
  // only the replace.
  pendingOp_ = Op::Replace;
  pendingScene_ = std::move(scene);
}

void Director::pushScene(std::shared_ptr<Scene> scene) {
  if (!scene) return;
  pendingOp_ = Op::Push;
  pendingScene_ = std::move(scene);
}

void Director::popScene() {
  pendingOp_ = Op::Pop;
  pendingScene_.reset();
}

void Director::enterScene(const std::shared_ptr<Scene>& incoming,
                          const std::shared_ptr<Scene>& outgoing, bool cleanupOutgoing) {
  if (auto* transition = dynamic_cast<TransitionScene*>(incoming.get())) {
    // A transition replacing a running transition ends the old one first.
    running_ = incoming;
    transition->onEnter();
    transition->begin(outgoing);
    if (outgoing && cleanupOutgoing) {
      transition->setCleansUpOutgoing(true);
    }
    // The outgoing scene has not been exited here; finishTransition does that if it is still
    // running.
    return;
  }
  if (outgoing) {
    outgoing->onExitTransitionDidStart();
    outgoing->onExit();
    if (cleanupOutgoing) outgoing->cleanup();
  }
  running_ = incoming;
  if (running_) {
    running_->onEnter();
    running_->onEnterTransitionDidFinish();
  }
}

void Director::finishTransition(TransitionScene& transition) {
  // A transition that is no longer running has already been finished, so a late or repeated call
  // changes nothing.
  if (running_.get() != &transition) return;
  // Keep the transition alive while it is taken down.
  std::shared_ptr<Scene> self = running_;
  const std::shared_ptr<Scene>& out = transition.outgoing();
  if (out && out->isRunning()) {
    out->onExit();
    if (transition.cleansUpOutgoing()) out->cleanup();
  }
  transition.onExit();
  transition.cleanup();
  // The incoming scene gets only its "did finish" hook here, not another onEnter.
  running_ = transition.incoming();
  if (running_) running_->onEnterTransitionDidFinish();
}

void Director::applyPending() {
  const Op op = pendingOp_;
  // The slot is emptied before any hook runs, so a request made by a hook during a replace or push
  // waits for the next frame instead of being overwritten.
  std::shared_ptr<Scene> scene = std::move(pendingScene_);
  pendingOp_ = Op::None;
  if (op == Op::None) return;

  // A change asked for during a transition lands after it: finish it at once.
  if (auto* transition = dynamic_cast<TransitionScene*>(running_.get())) {
    finishTransition(*transition);
  }
  // Read after finishTransition, which may have changed running_. The copy also keeps the old
  // scene alive once its stack entry is overwritten or popped.
  std::shared_ptr<Scene> outgoing = running_;
  // The stack stores the scene a transition wraps: replacing A with a fade to B leaves [B] on the
  // stack while the fade runs.
  auto realScene = [](const std::shared_ptr<Scene>& s) {
    auto* t = dynamic_cast<TransitionScene*>(s.get());
    return t ? t->incoming() : s;
  };

  switch (op) {
    case Op::Replace:
      if (stack_.empty()) {
        stack_.push_back(realScene(scene));
      } else {
        stack_.back() = realScene(scene);
      }
      enterScene(scene, outgoing, true);
      break;
    case Op::Push:
      stack_.push_back(realScene(scene));
      // No cleanup, because the covered scene stays on the stack and is entered again by a later
      // pop.
      enterScene(scene, outgoing, false);
      break;
    case Op::Pop:
      if (stack_.size() <= 1) {
        // Popping the last scene ends the game's scenes.
        end();
        return;
      }
      stack_.pop_back();
      enterScene(stack_.back(), outgoing, true);
      break;
    case Op::None:
      break;
  }
}

void Director::setOverlay(std::shared_ptr<Node> overlay) {
  if (overlay_) {
    overlay_->onExitTransitionDidStart();
    overlay_->onExit();
    overlay_->cleanup();
  }
  overlay_ = std::move(overlay);
  if (overlay_) {
    overlay_->onEnter();
    overlay_->onEnterTransitionDidFinish();
  }
}

void Director::mainLoop(double dt) {
  if (!animating_) return;
  Engine& engine = Engine::current();
  // Handed-over work runs even while paused, and before the updates so they see its effects in the
  // same frame.
  engine.mainThreadQueue().drain();
  if (!paused_) {
    engine.actionManager().update(dt);
    engine.scheduler().tick(dt);
  } else if (overlay_) {
    // The host's dialogs keep moving while the game is paused (a video advert, say).
    engine.actionManager().update(dt, overlay_.get());
    engine.scheduler().tick(dt, overlay_.get());
  }
  if (pendingOp_ != Op::None) applyPending();
  if (drawListOnDemand_) {
    // The commands would point at textures the scene may drop before anyone reads them.
    renderQueue_.clear();
    drawListStale_ = true;
  } else {
    buildDrawList();
  }
  ++frames_;
}

const RenderQueue& Director::lastFrame() const {
  // Building clears the stale flag, so further calls before the next frame reuse the same list.
  if (drawListStale_) buildDrawList();
  return renderQueue_;
}

void Director::buildDrawList() const {
  drawListStale_ = false;
  ++drawListsBuilt_;
  renderQueue_.clear();
  renderQueue_.setPixelScale(contentScale_);
  if (running_) {
    running_->visit(renderQueue_, AffineTransform::identity(), Color3B::white(), 255);
  }
  // Visited last so that it lands on top of the scene.
  if (overlay_) overlay_->visit(renderQueue_, AffineTransform::identity(), Color3B::white(), 255);
}

// Safe to repeat: the destructor calls it too, and a second run finds nothing left to end. A
// running transition is finished first, so that the scene it leads to is the one exited below.
void Director::end() {
  setOverlay(nullptr);
  pendingOp_ = Op::None;
  pendingScene_.reset();
  if (auto* transition = dynamic_cast<TransitionScene*>(running_.get())) {
    finishTransition(*transition);
  }
  if (running_) {
    std::shared_ptr<Scene> last = running_;
    if (last->isRunning()) {
      last->onExitTransitionDidStart();
      last->onExit();
    }
    last->cleanup();
  }
  running_.reset();
  // Scenes under the top were exited when they were covered; they only need their cleanup.
  while (!stack_.empty()) {
    std::shared_ptr<Scene> s = stack_.back();
    stack_.pop_back();
    s->cleanup();
  }
  renderQueue_.clear();
  // Otherwise lastFrame would build a new list instead of returning the emptied one.
  drawListStale_ = false;
}

void Director::escapeKeyPressed() {
  // Null roots are skipped, and the first button found ends the search, so one press activates at
  // most one button.
  for (Node* root : {overlay_.get(), static_cast<Node*>(running_.get())}) {
    if (!root) continue;
    if (MenuItem* back = topmostBackButton(*root)) {
      back->activate();
      return;
    }
  }
  Engine::current().touchDispatcher().escapeKeyPressed();
}

}  // namespace engine

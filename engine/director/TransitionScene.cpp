/*
 * Hands one scene over to another as a timed effect, driven by actions on a curtain layer.
 * Beginning the transition enters the incoming scene and starts the curtain's sequence, which
 * switches the scene being drawn and ends by passing the transition back to the director.
 */
#include "engine/director/TransitionScene.h"

#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"

namespace engine {

TransitionScene::TransitionScene(double duration, std::shared_ptr<Scene> incoming)
    : in_(std::move(incoming)), duration_(duration) {}

void TransitionScene::begin(std::shared_ptr<Scene> outgoing) {
  out_ = std::move(outgoing);
  if (out_) out_->onExitTransitionDidStart();
  if (in_) in_->onEnter();
}

void TransitionScene::finish() {
  Engine::current().director().finishTransition(*this);
}

std::shared_ptr<TransitionFade> TransitionFade::create(double duration,
                                                       std::shared_ptr<Scene> scene,
                                                       Color3B color) {
  return std::make_shared<TransitionFade>(duration, std::move(scene), color);
}

TransitionFade::TransitionFade(double duration, std::shared_ptr<Scene> scene, Color3B color)
    : TransitionScene(duration, std::move(scene)), color_(color) {}

void TransitionFade::begin(std::shared_ptr<Scene> outgoing) {
  TransitionScene::begin(std::move(outgoing));
  curtain_ = LayerColor::create({color_.r, color_.g, color_.b, 0});
  curtain_->setContentSize(Engine::current().director().getWinSize());
  addChild(curtain_);
  const double half = duration_ / 2;
  // The switch sits between the two fades, while the curtain is opaque, so the cut is hidden; a
  // duration of 1.0 gives each fade 0.5.
  curtain_->runAction(sequence(fadeIn(half), call([this] { showIncoming_ = true; }), fadeOut(half),
                               call([this] { finish(); })));
}

// Neither scene is added as a child, so the current one is visited by hand here, ahead of the
// curtain that must cover it.
void TransitionFade::beforeChildren(RenderQueue& queue, const AffineTransform&) {
  Scene* shown = showIncoming_ ? in_.get() : out_.get();
  if (shown) shown->visit(queue, AffineTransform::identity(), Color3B::white(), 255);
}

}  // namespace engine

#pragma once

#include <memory>

#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"

namespace engine {

// A scene shown while one scene hands over to another. Both scenes run during it; the incoming
// scene gets its "did finish entering" hook when the transition is over.
class TransitionScene : public Scene {
 public:
  TransitionScene(double duration, std::shared_ptr<Scene> incoming);
  const std::shared_ptr<Scene>& incoming() const { return in_; }
  const std::shared_ptr<Scene>& outgoing() const { return out_; }
  double duration() const { return duration_; }

  // Called by the director when the transition begins.
  virtual void begin(std::shared_ptr<Scene> outgoing);
  void setCleansUpOutgoing(bool on) { cleansUpOutgoing_ = on; }
  bool cleansUpOutgoing() const { return cleansUpOutgoing_; }

 protected:
  // Subclasses call this when their effect is over.
  void finish();
  std::shared_ptr<Scene> in_;
  std::shared_ptr<Scene> out_;
  double duration_;
  bool cleansUpOutgoing_ = false;
};

// Fades the outgoing scene to a colour over half the time, then the colour away over the
// incoming scene.
class TransitionFade final : public TransitionScene {
 public:
  static std::shared_ptr<TransitionFade> create(double duration, std::shared_ptr<Scene> scene,
                                                Color3B color = Color3B::black());
  TransitionFade(double duration, std::shared_ptr<Scene> scene, Color3B color);
  void begin(std::shared_ptr<Scene> outgoing) override;
  // Whether the incoming scene is the one drawn now (the second half).
  bool showsIncoming() const { return showIncoming_; }
  Color3B fadeColor() const { return color_; }

 protected:
  void beforeChildren(RenderQueue& queue, const AffineTransform& nodeToWorld) override;

 private:
  Color3B color_;
  std::shared_ptr<LayerColor> curtain_;
  bool showIncoming_ = false;
};

}  // namespace engine

#pragma once

#include <memory>
#include <string>

#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"

// The scene's background picture, scaled to cover the screen.
class BackgroundLayer : public engine::Layer {
 public:
  static std::shared_ptr<BackgroundLayer> create();
  BackgroundLayer();

  // The scale at which a full-screen picture covers the screen by its design part: the middle
  // 3:4 of a picture that has rows of art above and below it (for screens taller than the
  // design area), or the whole picture. The design part lands where it always did.
  static float coverScale(engine::Size picture);

  void changeBackground(const std::string& name);
  engine::Sprite* sprite() const { return sprite_.get(); }
  void onEnter() override;

 private:
  void coverScreen();
  // Past the picture's own rows the screen shows the scene's colour: that of the picture's top
  // and bottom edges.
  void colourTheBands();
  std::shared_ptr<engine::Sprite> sprite_;
};

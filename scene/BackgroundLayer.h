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

  void changeBackground(const std::string& name);
  engine::Sprite* sprite() const { return sprite_.get(); }
  void onEnter() override;

 private:
  void coverScreen();
  // A screen taller than the game shows bands above and below: they take the colour of the
  // picture's top and bottom edges.
  void colourTheBands();
  std::shared_ptr<engine::Sprite> sprite_;
};

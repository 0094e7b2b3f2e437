// A headless scene shaped like the main screen, on the engine alone: 15 foods walking (each a
// sequence of a spawn of a move and a two-frame animation, then a new walk), the character
// wandering, 20 static pictures (background, gauge, buttons, marks) and a few text slots.
#pragma once

#include <memory>

#include "engine/actions/Actions.h"
#include "engine/backends/headless/HeadlessBackend.h"
#include "engine/base/Engine.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/textures/SpriteFrameCache.h"

namespace bench {

inline engine::Vec2 randomShapePoint() {
  return {100.0f + static_cast<float>(engine::random32() % 650),
          350.0f + static_cast<float>(engine::random32() % 400)};
}

// One food's walk: move with the walk animation, then choose the next walk.
inline void walkShapeFood(engine::Sprite& food, const engine::Animation& frames, int steps) {
  using namespace engine;
  Animation loop = frames;
  loop.loops = static_cast<unsigned>(steps);
  food.runAction(sequence(
      spawn(moveTo(steps * 0.6, randomShapePoint()), animate(loop)),
      callWithTarget([frames](Node& n) { walkShapeFood(static_cast<Sprite&>(n), frames, 4); })));
}

struct MainScreenShape {
  engine::Engine engine;
  engine::HeadlessBackend backend{engine};

  MainScreenShape() {
    using namespace engine;
    engine.setRandom(std::make_unique<ScriptedRandom>(42));
    engine.director().setDesignResolutionSize(852, 1136, ResolutionPolicy::FixedHeight);
    auto sheet = std::make_shared<Texture2D>("image.png", 2048, 2048);
    auto frame = [&](float x) { return SpriteFrame::create(sheet, {x, 0, 96, 96}); };
    Animation foodFrames{{frame(0), frame(96)}, 0.3, 1};
    Animation walkFrames{{frame(192), frame(288)}, 0.3, 4};

    auto scene = Scene::create();
    for (int i = 0; i < 20; ++i) {
      auto still = Sprite::createWithSpriteFrame(frame(384));
      still->setPosition(40.0f * static_cast<float>(i), 100);
      scene->addChild(still, i < 2 ? 0 : 6);
    }
    auto foods = Layer::create();
    scene->addChild(foods, 1);
    for (int i = 0; i < 15; ++i) {
      auto food = Sprite::createWithSpriteFrame(frame(0));
      food->setPosition(randomShapePoint());
      foods->addChild(food, 0, 1000 + i);
      walkShapeFood(*food, foodFrames, 8);
    }
    auto character = Sprite::createWithSpriteFrame(frame(192));
    character->setPosition(426, 568);
    scene->addChild(character, 2);
    character->runAction(
        repeatForever(sequence(spawn(moveTo(2.0, {300, 500}), animate(walkFrames)), delay(0.5),
                               spawn(moveTo(2.0, {550, 620}), animate(walkFrames)), delay(0.5))));
    for (int i = 0; i < 3; ++i) scene->addChild(Node::create(), 5);  // text slots
    engine.director().runWithScene(scene);
  }
};

}  // namespace bench

/*
 * Puts a message on screen as one centred label: scene() wraps the layer that create() builds, and
 * create() also turns on the back key, which onBackKey() answers with an exit request.
 */
#include "app/ContentProblemLayer.h"

#include <algorithm>

#include "app/GameApplication.h"
#include "core/GameManager.h"
#include "engine/base/MessageBox.h"
#include "engine/text/Label.h"

std::shared_ptr<engine::Scene> ContentProblemLayer::scene(const std::string& message) {
  auto scene = engine::Scene::create();
  scene->addChild(create(message));
  return scene;
}

std::shared_ptr<ContentProblemLayer> ContentProblemLayer::create(const std::string& message) {
  auto layer = std::make_shared<ContentProblemLayer>();
  // The narrowest width caps the text on wide screens: at 639 or more it gets 639 - 2 * 60 = 519,
  // at 600 it gets 480.
  const float width =
      std::min(GameManager::width(), GameApplication::kNarrowestWidth) - 2 * kSideMargin;
  auto label =
      engine::Label::create(message, GameManager::font(), kFontSize, engine::Size{width, 0},
                            engine::TextHAlignment::Center, engine::TextVAlignment::Center);
  label->setPosition(GameManager::center());
  label->setColor(GameManager::fontColor());
  layer->addChild(label, 0, kMessageTag);
  layer->setBackKeyEnabled(true);
  return layer;
}

void ContentProblemLayer::onBackKey() {
  engine::messageBox("EXIT", "command");
}

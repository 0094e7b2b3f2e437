#pragma once

#include <memory>
#include <string>

#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"

// What runs in place of the title when the content cannot carry a game: the reason on a dark
// screen, so a player who closed the host's message still sees it. Nothing here reads or writes
// the saved state; the back key asks to leave, as on the title.
class ContentProblemLayer : public engine::Layer {
 public:
  static constexpr int kMessageTag = 1;
  static constexpr float kFontSize = 30;
  static constexpr float kSideMargin = 60;

  static std::shared_ptr<engine::Scene> scene(const std::string& message);
  static std::shared_ptr<ContentProblemLayer> create(const std::string& message);

  void onBackKey() override;
};

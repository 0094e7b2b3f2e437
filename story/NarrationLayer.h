#pragma once

#include <memory>
#include <string>

#include "engine/content/Plist.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/text/Label.h"

// A narration: a text that scrolls up through the screen over a dark backdrop, with its own
// music. Started by "OPENNARRATION" with the narration's key, it announces its end with
// "CLOSENARRATION". The opening and the intermissions can be skipped; the endings cannot, and
// their backdrop is lighter so that the ending pictures show through.
class NarrationLayer : public engine::LayerColor {
 public:
  static constexpr int kSkipTag = 3;
  static constexpr double kScrollSeconds = 30.0;
  static constexpr double kEndingFadeSeconds = 2.0;
  static constexpr std::uint8_t kOpaqueBackdrop = 255;
  static constexpr std::uint8_t kEndingBackdrop = 160;
  static constexpr float kTextSize = 30;
  // Room given to the text while it is measured.
  static constexpr float kMeasureHeight = 2000;

  static std::shared_ptr<NarrationLayer> create();
  NarrationLayer();

  void observerOpenNarration(const std::string& key);
  void actionClose();
  void DoClose();
  void menuCallBack(engine::MenuItem& sender);

  // For tests and the shell.
  bool isOpening() const { return isOpening_; }
  bool isIntermission() const { return isIntermission_; }
  engine::Label* scrollLabel() const { return scrollLabel_.get(); }
  engine::Menu* skipMenu() const { return skipMenu_.get(); }
  engine::LayerColor* backdrop() const { return backdrop_.get(); }

 private:
  void init();

  std::shared_ptr<engine::Label> scrollLabel_;
  std::shared_ptr<engine::Menu> skipMenu_;
  std::shared_ptr<engine::LayerColor> backdrop_;
  engine::PlistValue narrationTable_;
  bool isOpening_ = false;
  bool isIntermission_ = false;
};

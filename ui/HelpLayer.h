#pragma once

#include <array>
#include <memory>

#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "ui/PopupLayer.h"

// The help: four pages of instructions side by side on a strip the player drags; the strip
// snaps to whole pages. The close button sits on the last page, so the player leaves only after
// reaching the end. Opened by "OPENHELP", it announces its close with "CLOSEHELP" and opens
// again at the page where it was left.
class HelpLayer : public PopupLayer {
 public:
  static constexpr int kPages = 4;
  static constexpr int kCloseTag = 2;
  // A drag must move the strip further than this to turn a page.
  static constexpr float kTurnDistance = 50;
  static constexpr double kSnapSeconds = 0.2;

  static std::shared_ptr<HelpLayer> create();

  void observerOpenHelp();
  void menuEnabled(bool enabled) override;
  void actionClose() override;
  void menuCallBack(engine::MenuItem& sender);
  void actionMove();

  bool onTouchBegan(const engine::Touch& touch) override;
  void onTouchMoved(const engine::Touch& touch) override;
  void onTouchEnded(const engine::Touch& touch) override;
  void onTouchCancelled(const engine::Touch& touch) override;

  // For tests and the shell.
  int pageIndex() const { return pageIndex_; }
  engine::Layer* pageStrip() const { return pageStrip_.get(); }
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  // Where the close button is on screen while the strip rests on the last page.
  engine::Vec2 closeButtonPosition() const;

 private:
  void init();
  void snap();

  int pageIndex_ = 0;
  float lastTouchX_ = 0;
  float restOffset_ = 0;
  std::shared_ptr<engine::Layer> pageStrip_;
  std::shared_ptr<engine::Menu> closeMenu_;
  // Drawn once their pictures are in: a page still receiving them opens the help only then.
  std::array<std::shared_ptr<engine::Sprite>, kPages> pictures_;
};

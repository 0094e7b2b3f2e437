#pragma once

#include <memory>
#include <string>

#include "engine/nodes/Layer.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/notifications/NotificationCenter.h"

// The rewarded-video offer: says what a video earns, asks the host whether one is available and
// starts it. The opener names the notification posted when a video starts and the one posted
// when the popup goes away, then adds it; the popup removes itself.
class MovieAdPop : public engine::Layer {
 public:
  static constexpr int kShadowTag = 11;
  static constexpr int kFrameTag = 0;
  static constexpr int kMenuTag = 1;
  static constexpr int kMessageTag = 2;
  static constexpr int kNoteTag = 3;
  static constexpr int kCloseTag = 5;
  static constexpr int kWatchTag = 6;
  static constexpr const char* kNoVideo = "現在、動画広告を利用できません";

  static std::shared_ptr<MovieAdPop> create();

  void setEnabledNotification(std::string name) { enabledNotification = std::move(name); }
  void setCloseNotification(std::string name) { closeNotification = std::move(name); }

  void initPopup();
  void initMenu();
  void initContents();
  void startShowPop();
  void endShowPop() {}
  void showShadow();
  void removeShadow();
  void movieButtonTapped(engine::MenuItem& sender);
  void closeButtonTapped(engine::MenuItem& sender);
  void movieEnabled(const engine::NotificationObject& object);
  void closePopEvent();

  // For tests and the shell.
  bool watchArmed() const { return watchArmed_; }
  engine::Sprite* frame() const { return frame_.get(); }
  // Where a button of the frame's menu is on screen.
  engine::Vec2 buttonPosition(int tag) const;

 private:
  bool watchArmed_ = true;
  std::string enabledNotification;
  std::string closeNotification;
  std::shared_ptr<engine::Sprite> frame_;
};

#pragma once

#include <memory>

#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/text/Label.h"
#include "protocol/Earnings.h"
#include "scene/TimeRecovery.h"

// The main screen's rewarded-video button. A tap asks the main scene for the video offer; once a
// video starts the button locks for ten minutes and counts down on its caption. The lock's start
// is saved, so it survives closing the game.
class MovieAdButton : public engine::Layer {
 public:
  static constexpr int kMenuTag = 10;
  static constexpr int kItemTag = 20;
  static constexpr int kCaptionTag = 30;
  static constexpr int kTimerNo = 10;
  // The coin server pays a video through this gate once per this spacing.
  static constexpr int kCoolDown = static_cast<int>(protocol::kMovieButtonGateSeconds);

  static std::shared_ptr<MovieAdButton> create();
  ~MovieAdButton() override;

  void setMenuEnabled(bool enabled);
  void setButtonColorEnabled(bool enabled);
  void setTxtMovie();
  void setTxtTime(int seconds);
  void setMovieButtonEnabled(bool enabled);
  void initTimer();
  void startTimer();
  void stopTimer();
  void movieButtonTapped(engine::MenuItem& sender);
  void movieEnabled();
  void timerTimeCallback(const engine::NotificationObject& object);
  void timerEventCallback(const engine::NotificationObject& object);

  // For tests and the shell.
  bool isMovieButtonEnabled() const { return isMovieButtonEnabled_; }
  engine::Menu* menu() const { return menu_.get(); }
  engine::MenuItem* item() const { return item_.get(); }
  engine::Label* caption() const { return caption_.get(); }
  engine::Vec2 buttonPosition() const;

 private:
  void init();

  bool isMovieButtonEnabled_ = false;
  std::shared_ptr<TimeRecovery> recoveryTimer;
  std::shared_ptr<engine::Menu> menu_;
  std::shared_ptr<engine::MenuItem> item_;
  std::shared_ptr<engine::Label> caption_;
};

#pragma once

#include <memory>
#include <string>

#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/text/Label.h"
#include "ui/PopupLayer.h"

// The review request: the character asks the player to review the game in the store. Writing
// the review pays "BonusPrice" coins through the coin server once per installation ("P89W"),
// opens the store page and hands over to the thank-you popup ("OPENENDREVIEW"); the other
// button closes with "CLOSEREVIEW". Built once by the main scene, opened by "OPENREVIEW".
class ReviewLayer : public PopupLayer {
 public:
  enum Tag { kReviewTag = 0, kCloseTag = 2, kCharacterTag = 3 };
  static constexpr float kEndPopDelay = 0.2f;

  static std::shared_ptr<ReviewLayer> create();

  // The app's store page (a build setting).
  static const char* storePageUrl();

  void observerOpenReview(const engine::NotificationObject& object);
  void setCharacterId(int id) { characterId_ = id; }
  void menuCallBack(engine::MenuItem& sender);
  void menuEnabled(bool enabled) override;
  void actionClose() override;
  void showReviewEndPop();
  void update(float dt) override;

  // What the thank-you popup names: the coins this review earned, 0 when it earned none.
  int rewardedCoins() const { return rewardedCoins_; }

  // For tests and the shell.
  int characterId() const { return characterId_; }
  bool rewardRequest() const { return rewardRequest_; }
  engine::Sprite* characterSprite() const { return characterSprite_.get(); }
  engine::Label* requestLabel() const { return requestLabel_.get(); }
  engine::Menu* buttonMenu() const { return buttonMenu_.get(); }

 private:
  void init();
  void close();
  // The thank-you popup waits for the delay and, when coins were asked for, the server's answer.
  void endPopStepDone();

  int characterId_ = 0;
  bool rewardRequest_ = false;
  int rewardedCoins_ = 0;
  int endPopSteps_ = 0;
  std::shared_ptr<engine::Sprite> characterSprite_;
  std::shared_ptr<engine::Label> requestLabel_;
  std::shared_ptr<engine::Menu> buttonMenu_;
};

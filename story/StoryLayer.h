#pragma once

#include <memory>
#include <string>

#include "engine/content/Plist.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "ui/PopupLayer.h"

// The story screen: the current stage's episode, page by page, in a small popup with an optional
// icon. On the last page the player closes it or opens the diary at this stage.
class StoryLayer : public PopupLayer {
 public:
  enum Tag { kCloseTag = 0, kNextTag = 1, kDiaryTag = 2 };

  static std::shared_ptr<StoryLayer> create();
  StoryLayer();

  void open(int stage);
  void storyUpdate();
  std::string getNews() const;
  bool isReview() const;
  void menuEnabled(bool enabled) override;
  void menuCallBack(engine::MenuItem& sender);
  void actionClose() override;

  // For tests and the shell.
  int stageNo() const { return stageNo_; }
  int pageIndex() const { return pageIndex_; }
  int pageCount() const { return pageCount_; }
  engine::Sprite* iconSprite() const { return iconSprite_.get(); }
  engine::Label* textLabel() const { return textLabel_.get(); }
  engine::Label* wideTextLabel() const { return wideTextLabel_.get(); }
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  engine::Layer* nextGroup() const { return nextGroup_.get(); }
  engine::Layer* diaryGroup() const { return diaryGroup_.get(); }

 private:
  void init();
  const engine::PlistValue::Array& pages() const;

  int stageNo_ = 0;
  int pageIndex_ = 0;
  int pageCount_ = 0;
  engine::PlistValue stageTable_;
  engine::PlistValue storyTexts_;
  std::shared_ptr<engine::Sprite> iconSprite_;
  std::shared_ptr<engine::Label> textLabel_;
  std::shared_ptr<engine::Label> wideTextLabel_;
  std::shared_ptr<engine::Menu> closeMenu_;
  std::shared_ptr<engine::Layer> nextGroup_;
  std::shared_ptr<engine::Layer> diaryGroup_;
};

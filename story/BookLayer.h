#pragma once

#include <memory>

#include "engine/content/Plist.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/ScrollView.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "ui/PopupLayer.h"

// The diary: one page for every stage reached in any life, in stage order, each with its titles,
// its picture and the whole episode in a scrolling text. It opens at the current stage's page,
// from the menu ("OPENBOOK") or from the story's last page ("OPENBOOKWITHEVO"); in the second
// case its close tells the main scene so, or hands over to a review request held back for it.
class BookLayer : public PopupLayer {
 public:
  enum Tag {
    kLeftTag = 0,
    kRightTag = 1,
    kCloseTag = 2,
    kLineTag = 4,
    kTwitterTag = 5,
    kFacebookTag = 6
  };

  static std::shared_ptr<BookLayer> create();

  void observerOpenBook();
  void observerOpenBookWithEvo();
  void openBook();
  void bookUpdate();
  void menuEnabled(bool enabled) override;
  void menuCallBack(engine::MenuItem& sender);
  void actionClose() override;

  // For tests and the shell.
  int stageNo() const { return stageNo_; }
  int pageIndex() const { return pageIndex_; }
  int lastPage() const { return lastPage_; }
  bool openedFromStory() const { return openedFromStory_; }
  engine::Label* titleLabel() const { return titleLabel_.get(); }
  engine::Label* evolutionTitleLabel() const { return evolutionTitleLabel_.get(); }
  engine::Label* bodyLabel() const { return bodyLabel_.get(); }
  engine::ScrollView* scrollView() const { return scrollView_.get(); }
  engine::Sprite* pagePicture() const { return pagePicture_.get(); }
  engine::Menu* closeMenu() const { return closeMenu_.get(); }
  engine::Menu* leftMenu() const { return leftMenu_.get(); }
  engine::Menu* rightMenu() const { return rightMenu_.get(); }
  engine::Menu* shareMenu() const { return shareMenu_.get(); }

 private:
  void init();
  // The held-back review request goes ahead only while a review screen listens for it.
  static bool reviewListens();

  int stageNo_ = 1;
  int pageIndex_ = 0;
  int lastPage_ = 0;
  bool openedFromStory_ = false;
  engine::PlistValue stageTable_;
  engine::PlistValue storyTexts_;
  std::shared_ptr<engine::Label> evolutionTitleLabel_;
  std::shared_ptr<engine::Label> titleLabel_;
  std::shared_ptr<engine::ScrollView> scrollView_;
  std::shared_ptr<engine::Label> bodyLabel_;
  std::shared_ptr<engine::Sprite> pagePicture_;
  std::shared_ptr<engine::Menu> closeMenu_;
  std::shared_ptr<engine::Menu> leftMenu_;
  std::shared_ptr<engine::Menu> rightMenu_;
  std::shared_ptr<engine::Menu> shareMenu_;
};

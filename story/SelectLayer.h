#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Plist.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "ui/PopupLayer.h"

// The question screen of a branching stage: a few pages of text, then a question with two
// answers, each naming the stage the character evolves into. The answer is final.
class SelectLayer : public PopupLayer {
 public:
  static constexpr int kAnswers = 2;
  // Tags: the next button, and inside the question group its frame, label, answer menus
  // (kAnswerMenuTag + n), captions (kCaptionTag + n) and stamps (kStampTag + n), n = 1, 2.
  static constexpr int kNextTag = 2;
  static constexpr int kQuestionFrameTag = 1;
  static constexpr int kQuestionLabelTag = 2;
  static constexpr int kCaptionTag = 2;
  static constexpr int kAnswerMenuTag = 2999;
  static constexpr int kStampTag = 4999;
  // An answer button's tag is this plus its destination stage.
  static constexpr int kAnswerTagBase = 1000;
  static constexpr double kCloseDelay = 0.2;

  static std::shared_ptr<SelectLayer> create();
  SelectLayer();

  void open();
  void selectUpdate();
  std::string getSelect() const;
  void menuEnabled(bool enabled) override;
  void menuCallBack(engine::MenuItem& sender);
  void actionClose() override;

  // For tests and the shell.
  int stageNo() const { return stageNo_; }
  int pageIndex() const { return pageIndex_; }
  int pageCount() const { return pageCount_; }
  const std::vector<std::string>& destinations() const { return destinations_; }
  engine::Layer* pageGroup() const { return pageGroup_.get(); }
  engine::Layer* questionGroup() const { return questionGroup_.get(); }
  engine::Sprite* iconSprite() const { return iconSprite_.get(); }
  engine::Label* textLabel() const { return textLabel_.get(); }
  engine::Label* wideTextLabel() const { return wideTextLabel_.get(); }
  engine::Label* questionLabel() const { return questionLabel_.get(); }
  engine::Menu* nextMenu() const { return nextMenu_.get(); }
  // Slot n = 1, 2.
  engine::MenuItem* answerButton(int n) const { return answerButtons_[slot(n)].get(); }
  engine::Menu* answerMenu(int n) const { return answerMenus_[slot(n)].get(); }
  engine::Label* answerCaption(int n) const { return answerCaptions_[slot(n)].get(); }
  engine::Sprite* stamp(int n) const { return stamps_[slot(n)].get(); }

 private:
  static std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }
  void init();
  const engine::PlistValue& stagePages() const;

  int stageNo_ = 0;
  int pageIndex_ = 0;
  int pageCount_ = 0;
  std::vector<std::string> destinations_;
  engine::PlistValue pageList_;
  engine::PlistValue questionList_;
  std::shared_ptr<engine::Layer> pageGroup_;
  std::shared_ptr<engine::Layer> questionGroup_;
  std::shared_ptr<engine::Sprite> iconSprite_;
  std::shared_ptr<engine::Label> textLabel_;
  std::shared_ptr<engine::Label> wideTextLabel_;
  std::shared_ptr<engine::Menu> nextMenu_;
  std::shared_ptr<engine::Label> questionLabel_;
  std::array<std::shared_ptr<engine::MenuItem>, kAnswers> answerButtons_;
  std::array<std::shared_ptr<engine::Menu>, kAnswers> answerMenus_;
  std::array<std::shared_ptr<engine::Label>, kAnswers> answerCaptions_;
  std::array<std::shared_ptr<engine::Sprite>, kAnswers> stamps_;
};

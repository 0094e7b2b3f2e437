/*
 * Shows the saved stage's pages one at a time, then a question whose answer is saved as a stage
 * number. open reads the stage, fills both groups of nodes and shows the pages; the next button
 * steps pageIndex_ until they run out, and the question group takes their place. Each answer's
 * destination travels in its button's tag, from which menuCallBack gets the number back. The
 * closing notification carries no data, so the choice has to be in the store before it is posted.
 */
#include "story/SelectLayer.h"

#include <cstdlib>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/content/FileUtils.h"
#include "engine/storage/UserSettings.h"
#include "ui/PellmarkButton.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

constexpr Vec2 kIconOffset{-210, 50};
constexpr Vec2 kTextOffset{80, -60};
// For stages without an icon: the text moves left into the icon's room and gets a wider box and
// larger type.
constexpr Vec2 kWideTextOffset{10, -60};
constexpr Vec2 kNextOffset{180, -115};
constexpr Vec2 kQuestionOffset{0, 100};
constexpr Vec2 kStampOffset{250, 0};
constexpr engine::Size kTextBox{400, 300};
constexpr engine::Size kWideTextBox{490, 300};
constexpr float kTextSize = 27;
constexpr float kWideTextSize = 33;
constexpr float kNextCaptionSize = 28;
constexpr float kQuestionSize = 30;
constexpr float kQuestionWidthShare = 0.8f;
constexpr float kAnswerCaptionSize = 25;
constexpr float kFirstAnswerRise = 10;
// The answers run downwards from just above the centre: the first at 10, the second at -80.
constexpr float kAnswerSpacing = 90;

engine::SettingsStore& store() {
  return engine::userSettings();
}

// A missing key gives a shared empty value instead of null, so lookups can be chained, as from a
// question to "Answers" to "1". A found entry is a reference into dict and must not outlive it.
const engine::PlistValue& entry(const engine::PlistValue& dict, const std::string& key) {
  static const engine::PlistValue none;
  const engine::PlistValue* v = dict.find(key);
  return v ? *v : none;
}

}  // namespace

std::shared_ptr<SelectLayer> SelectLayer::create() {
  auto layer = std::make_shared<SelectLayer>();
  layer->init();
  return layer;
}

SelectLayer::SelectLayer() = default;

void SelectLayer::init() {
  pageList_ = Tables::loadList("Lists/Selects.plist");
  questionList_ = Tables::loadList("Lists/Questions.plist");
  const Vec2 c = GameManager::center();

  // Pages and question each have a layer of their own, so that one setVisible call on each swaps
  // the whole screen.
  pageGroup_ = engine::Layer::create();
  pageGroup_->addChild(Popup::frameAtCentre(Popup::kSmallFrame));
  iconSprite_ = engine::Sprite::create();
  iconSprite_->setPosition(c + kIconOffset);
  pageGroup_->addChild(iconSprite_);
  textLabel_ = Popup::boxLabel("", kTextSize, kTextBox, c + kTextOffset, GameManager::fontColor());
  pageGroup_->addChild(textLabel_);
  wideTextLabel_ = Popup::boxLabel("", kWideTextSize, kWideTextBox, c + kWideTextOffset,
                                   GameManager::fontColor());
  pageGroup_->addChild(wideTextLabel_);
  auto next = PellmarkButton::createButton(this, "btn_s_on.png", "btn_s_off.png", std::nullopt,
                                           c + kNextOffset, &SelectLayer::menuCallBack,
                                           GameManager::font(), 0, engine::Color3B::white());
  next->setTag(kNextTag);
  nextMenu_ = Popup::soloMenu(next);
  pageGroup_->addChild(nextMenu_);
  auto nextCaption =
      Popup::label("次へ", kNextCaptionSize, c + kNextOffset, GameManager::buttonColor());
  Popup::outlined(*nextCaption);
  pageGroup_->addChild(nextCaption);
  addChild(pageGroup_);

  questionGroup_ = engine::Layer::create();
  auto frame = Popup::frameAtCentre(Popup::kSmallFrame);
  questionGroup_->addChild(frame, 0, kQuestionFrameTag);
  // Only the width is fixed, at 0.8 of the frame's; height 0 lets a longer question take more
  // lines.
  questionLabel_ =
      Popup::boxLabel("", kQuestionSize, {frame->getContentSize().width * kQuestionWidthShare, 0},
                      c + kQuestionOffset, GameManager::fontColor());
  questionGroup_->addChild(questionLabel_, 0, kQuestionLabelTag);
  // Answers count from 1, like the keys in the question table, and slot(n) turns the number into
  // an array index. Button, caption and stamp of one answer share its slot.
  for (int n = 1; n <= kAnswers; ++n) {
    const Vec2 at{c.x, c.y + kFirstAnswerRise - kAnswerSpacing * static_cast<float>(n - 1)};
    auto button = Popup::frameButton(this, "btn_end.png", at, &SelectLayer::menuCallBack);
    answerButtons_[slot(n)] = button;
    answerMenus_[slot(n)] = Popup::soloMenu(button);
    questionGroup_->addChild(answerMenus_[slot(n)], 0, kAnswerMenuTag + n);
    answerCaptions_[slot(n)] = Popup::label("", kAnswerCaptionSize, at, engine::Color3B::white());
    Popup::outlined(*answerCaptions_[slot(n)]);
    questionGroup_->addChild(answerCaptions_[slot(n)], 0, kCaptionTag + n);
    stamps_[slot(n)] = engine::Sprite::createWithSpriteFrameName("story_stamp.png");
    stamps_[slot(n)]->setPosition(at + kStampOffset);
    questionGroup_->addChild(stamps_[slot(n)], 0, kStampTag + n);
  }
  addChild(questionGroup_);

  menuEnabledFalse();
}

// Goes by stageNo_, so open has to set that before the first call.
const engine::PlistValue& SelectLayer::stagePages() const {
  return entry(pageList_, std::to_string(stageNo_));
}

void SelectLayer::open() {
  pageGroup_->setVisible(true);
  questionGroup_->setVisible(false);

  stageNo_ = SavedValues::stage(store().getInt(SaveKeys::kStage));
  const engine::PlistValue* texts = stagePages().find("Texts");
  // A stage without a text array has no pages: the page group still opens, with empty text, and
  // the first press of next leads to the question.
  pageCount_ = texts && texts->isArray() ? static_cast<int>(texts->asArray().size()) : 0;
  pageIndex_ = 0;

  const std::string icon = Tables::textOf(stagePages(), "Icon");
  if (!icon.empty()) {
    Popup::showPicture(*iconSprite_, "icon/" + icon);
    iconSprite_->setVisible(true);
  } else {
    iconSprite_->setVisible(false);
  }
  // selectUpdate writes the text into both labels, so exactly one of them may be visible.
  textLabel_->setVisible(iconSprite_->isVisible());
  wideTextLabel_->setVisible(!iconSprite_->isVisible());
  selectUpdate();

  // Refilled at each opening in answer order, so that index 0 belongs to answer 1. menuEnabled
  // goes by its size, so the list must be complete before the menus are switched on.
  destinations_.clear();
  const auto& question = entry(questionList_, std::to_string(stageNo_));
  questionLabel_->setString(
      GameManager::RepraceCharacterName(Tables::textOf(question, "Question")));
  const auto& answers = entry(question, "Answers");
  for (int n = 1; n <= kAnswers; ++n) {
    const auto& answer = entry(answers, std::to_string(n));
    answerCaptions_[slot(n)]->setString(
        GameManager::RepraceCharacterName(Tables::textOf(answer, "Answer")));
    const std::string story = Tables::textOf(answer, "Story");
    destinations_.push_back(story);
    // A story of "5" gives the tag kAnswerTagBase + 5, and menuCallBack subtracts the base to get
    // 5 back. Text that does not start with a number counts as 0.
    answerButtons_[slot(n)]->setTag(kAnswerTagBase + std::atoi(story.c_str()));
  }
  // The text is used as written: "5", never "05".
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    stamps_[i]->setVisible(store().getBool(SaveKeys::kStageReachedPrefix + destinations_[i]));
  }

  runShowThenEnable();
}

// Gives an empty string when the stage has no texts or pageIndex_ is out of range, so selectUpdate
// can call it without checking.
std::string SelectLayer::getSelect() const {
  const engine::PlistValue* texts = stagePages().find("Texts");
  if (!texts || !texts->isArray() || pageIndex_ < 0 ||
      pageIndex_ >= static_cast<int>(texts->asArray().size())) {
    return {};
  }
  return GameManager::RepraceCharacterName(
      texts->asArray()[static_cast<std::size_t>(pageIndex_)].asString());
}

void SelectLayer::selectUpdate() {
  const std::string text = getSelect();
  textLabel_->setString(text);
  wideTextLabel_->setString(text);
}

// Before the first open destinations_ is empty, so only the next button is switched; the second
// bound keeps the index inside the array.
void SelectLayer::menuEnabled(bool enabled) {
  nextMenu_->setEnabled(enabled);
  for (std::size_t i = 0; i < destinations_.size() && i < answerMenus_.size(); ++i) {
    answerMenus_[i]->setEnabled(enabled);
  }
}

void SelectLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  const int tag = sender.getTag();
  if (tag == kNextTag) {
    // With 3 pages, index 0 is on show at first and the presses give 1, 2 and 3; the third press
    // reaches pageCount_ and brings up the question.
    ++pageIndex_;
    if (pageIndex_ >= pageCount_) {
      pageGroup_->setVisible(false);
      questionGroup_->setVisible(true);
    } else {
      selectUpdate();
    }
    return;
  }
  // Every tag other than kNextTag is taken for an answer here, so a new button needs its own
  // branch above.
  store().setInt(SaveKeys::kChosenAnswerStage, tag - kAnswerTagBase);
  GameManager::sharedInstance().ResetPreyCount();
  (void)store().flush();
  // Switched off before the layer hides, so that a second tap cannot overwrite the saved choice or
  // close twice.
  menuEnabledFalse();
  using namespace engine;
  runAction(sequence(hide(), delay(kCloseDelay), call([this] { actionClose(); })));
}

void SelectLayer::actionClose() {
  engine::Engine::current().notificationCenter().post(Notifications::kCloseSelect);
}

#include "story/StoryLayer.h"

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SoundManager.h"
#include "core/Tables.h"
#include "engine/actions/Actions.h"
#include "engine/base/Engine.h"
#include "engine/content/FileUtils.h"
#include "engine/storage/UserSettings.h"
#include "server/VcManager.h"
#include "ui/PellmarkButton.h"
#include "ui/Popup.h"

namespace {

using engine::Vec2;

constexpr Vec2 kIconOffset{-210, 50};
// The texts hang from their top edge, so a longer page grows down towards the buttons rather
// than into them and the border.
constexpr Vec2 kTextOffset{80, 112};
constexpr Vec2 kWideTextOffset{10, 118};
constexpr Vec2 kCloseOffset{260, 120};
// The next and diary buttons share this spot, 209 below the top edge of the texts beside an icon
// (112 + 97). A page has to fit into that height to stay clear of them.
constexpr Vec2 kNextOffset{180, -97};
constexpr float kTextSize = 27;
constexpr float kWideTextSize = 29;
constexpr float kTextWidthShare = 0.8f;
constexpr float kCaptionSize = 28;

engine::NotificationCenter& notifications() {
  return engine::Engine::current().notificationCenter();
}

}  // namespace

std::shared_ptr<StoryLayer> StoryLayer::create() {
  auto layer = std::make_shared<StoryLayer>();
  layer->init();
  return layer;
}

StoryLayer::StoryLayer() = default;

void StoryLayer::init() {
  stageTable_ = Tables::loadStageTable();
  storyTexts_ = Tables::loadList("Lists/News.plist");
  const Vec2 c = GameManager::center();

  auto frame = Popup::frameAtCentre(Popup::kSmallFrame);
  addChild(frame);
  const float textWidth = frame->getContentSize().width * kTextWidthShare;

  iconSprite_ = engine::Sprite::create();
  iconSprite_->setPosition(c + kIconOffset);
  addChild(iconSprite_);
  textLabel_ =
      Popup::boxLabel("", kTextSize, {textWidth, 0}, c + kTextOffset, GameManager::fontColor());
  textLabel_->setAnchorPoint({0.5f, 1});
  addChild(textLabel_);
  wideTextLabel_ = Popup::boxLabel("", kWideTextSize, {textWidth, 0}, c + kWideTextOffset,
                                   GameManager::fontColor());
  wideTextLabel_->setAnchorPoint({0.5f, 1});
  addChild(wideTextLabel_);

  auto close =
      Popup::frameButton(this, Popup::kCloseFrame, c + kCloseOffset, &StoryLayer::menuCallBack);
  close->setTag(kCloseTag);
  closeMenu_ = Popup::soloMenu(close);
  addChild(closeMenu_);

  // Each captioned button is a group of its menu and its caption, shown and hidden together.
  auto group = [&](int tag, const std::string& caption) {
    auto layer = engine::Layer::create();
    auto item = PellmarkButton::createButton(this, "btn_s_on.png", "btn_s_off.png", std::nullopt,
                                             c + kNextOffset, &StoryLayer::menuCallBack,
                                             GameManager::font(), 0, engine::Color3B::white());
    item->setTag(tag);
    layer->addChild(Popup::soloMenu(item));
    auto label = Popup::label(caption, kCaptionSize, c + kNextOffset, GameManager::buttonColor());
    Popup::outlined(*label);
    layer->addChild(label);
    addChild(layer);
    return layer;
  };
  nextGroup_ = group(kNextTag, "次へ");
  diaryGroup_ = group(kDiaryTag, Tables::textOf(Tables::loadWordTable(), "Diary"));

  menuEnabledFalse();
}

// Looks the pages up by stageNo_ on each call. A stage without an entry, or whose texts are not a
// list, gives a shared empty list, so callers need no null checks. The reference points into
// storyTexts_ and holds as long as that table is unchanged.
const engine::PlistValue::Array& StoryLayer::pages() const {
  static const engine::PlistValue::Array none;
  const engine::PlistValue* stage = storyTexts_.find(std::to_string(stageNo_));
  const engine::PlistValue* texts = stage ? stage->find("Texts") : nullptr;
  return texts && texts->isArray() ? texts->asArray() : none;
}

void StoryLayer::open(int stage) {
  // Has to come first, because pages() depends on it.
  stageNo_ = stage;
  pageCount_ = static_cast<int>(pages().size());
  pageIndex_ = 0;

  const std::string icon = Tables::textOf(Tables::stageRecord(stageTable_, stage), "Icon");
  if (!icon.empty()) {
    Popup::showPicture(*iconSprite_, "icon/" + icon);
    iconSprite_->setVisible(true);
  } else {
    iconSprite_->setVisible(false);
  }
  // Both labels receive each page, and the icon decides which one shows: the one beside it or the
  // larger one that uses its space.
  textLabel_->setVisible(iconSprite_->isVisible());
  wideTextLabel_->setVisible(!iconSprite_->isVisible());

  storyUpdate();
  runShowThenEnable();
}

// An index outside the list gives an empty text, which covers a stage with no pages.
std::string StoryLayer::getNews() const {
  const auto& all = pages();
  if (pageIndex_ < 0 || pageIndex_ >= static_cast<int>(all.size())) return {};
  return GameManager::RepraceCharacterName(all[static_cast<std::size_t>(pageIndex_)].asString());
}

void StoryLayer::storyUpdate() {
  const std::string text = getNews();
  textLabel_->setString(text);
  wideTextLabel_->setString(text);
  // With three pages this is false at index 0 (1 >= 3) and true at index 2 (3 >= 3). With no pages
  // it is true at once, so the player can always leave.
  closeMenu_->setVisible(pageIndex_ + 1 >= pageCount_);
  nextGroup_->setVisible(!closeMenu_->isVisible());
  diaryGroup_->setVisible(closeMenu_->isVisible());
}

// True when the server parameter is not 0, no review has been requested yet, the stage number is
// even (4 qualifies, 5 does not) and somebody observes the review notification.
bool StoryLayer::isReview() const {
  // Only while a review screen listens: a hand-over nobody takes would hold the main scene.
  return VcManager::sharedInstance()->GetServerParamInt("Aux1") != 0 &&
         !engine::userSettings().getBool(SaveKeys::kReviewRequested) && stageNo_ % 2 == 0 &&
         notifications().observerCount(Notifications::kOpenReview) > 0;
}

// Acts on the close button alone; the next and diary groups are governed by their visibility.
void StoryLayer::menuEnabled(bool enabled) {
  closeMenu_->setEnabled(enabled);
}

void StoryLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  switch (sender.getTag()) {
    case kNextTag:
      ++pageIndex_;
      storyUpdate();
      break;
    case kCloseTag:
      // Switched off first, so that a second tap cannot post another notification while the layer
      // is leaving.
      menuEnabledFalse();
      if (isReview()) {
        // On this path the layer does not post kCloseStory itself: the listener to kOpenReview has
        // to carry the flow on.
        setVisible(false);
        notifications().post(Notifications::kOpenReview, std::string("1"));
      } else {
        using namespace engine;
        // The announcement goes out while the layer is still visible, and hiding follows it.
        runAction(sequence(call([this] { actionClose(); }), hide()));
      }
      break;
    case kDiaryTag:
      menuEnabledFalse();
      setVisible(false);
      if (isReview()) {
        // The book takes precedence over a review that is due, so a flag is saved to remember that
        // the review was put off.
        engine::userSettings().setBool(SaveKeys::kReviewHeldBack, true);
        (void)engine::userSettings().flush();
      }
      // The stage number travels as text, so the receiver has to expect a string. No kCloseStory
      // is posted from here either.
      notifications().post(Notifications::kOpenBookWithEvo, std::to_string(stageNo_));
      break;
    default:
      break;
  }
}

void StoryLayer::actionClose() {
  notifications().post(Notifications::kCloseStory);
}

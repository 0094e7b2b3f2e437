/*
 * Shows the diary popup and turns its pages. init builds the nodes once; each opening notification
 * runs openBook, which works out the page range from the saved reached flags, and bookUpdate then
 * fills the page in. Button taps arrive in menuCallBack by tag: the arrows move pageIndex_ and
 * call bookUpdate again, the share circles post the page's stage, and the close button announces
 * the close or hands over to the review screen. pageIndex_ counts from 0 and stays within
 * lastPage_, while stageNo_ follows the page shown, not the saved stage.
 */
#include "story/BookLayer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bridge/NativeBridge.h"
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
#include "ui/Popup.h"
#include "ui/ShareRow.h"

namespace {

using engine::Vec2;
using ShareRow::Service;

constexpr Vec2 kHeadingOffset{0, 420};
// Both titles start inside the frame's border and the heading's notched end, at the body's
// left edge or just past it.
constexpr Vec2 kEvolutionTitleCorner{-260, 340};
constexpr float kEvolutionTitleSize = 28;
constexpr Vec2 kTitleOffset{40, 338};
constexpr float kTitleSize = 32;
constexpr engine::Size kTitleBox{580, 200};
constexpr Vec2 kScrollCorner{-260, -290};
constexpr engine::Size kScrollViewSize{580, 346};
constexpr float kBodySize = 28;
// The share decides up to a window width of 650, the cap beyond it: 640 gives 512, while 768 would
// give 614 and is cut to 520.
constexpr float kBodyWidthShare = 0.8f;
// On a window wider than the narrowest phone, 0.8 of it would run past the frame's right edge.
constexpr float kBodyMaxWidth = 520;
constexpr float kBodyMeasureHeight = 2000;
// Empty room under the text, so that its last lines can be scrolled up clear of the view's lower
// edge.
constexpr float kBodyBottomRoom = 80;
// The content's top sits this high above the view: the body's first line is empty.
constexpr float kBodyTopAt = 356;
constexpr Vec2 kPictureOffset{0, 194};
constexpr float kPictureScale = 0.5f;
constexpr Vec2 kCloseOffset{270, 435};
constexpr Vec2 kLeftOffset{-250, -352};
constexpr Vec2 kRightOffset{250, -352};
// The arrows and the share circles in one row above the frame's wave, the service names under
// the circles clear of it; the body's view ends above the circles, so a line it cuts never shows
// between them.
constexpr Vec2 kSharesOffset{0, -352};
constexpr float kShareSpacing = 30;

engine::NotificationCenter& notifications() {
  return engine::Engine::current().notificationCenter();
}

engine::SettingsStore& store() {
  return engine::userSettings();
}

// Stage 3 gives "sns/sns_3.jpg"; the buffer has room for any int.
std::string pagePictureFile(int stage) {
  char name[64];
  std::snprintf(name, sizeof name, "%ssns_%d.jpg", "sns/", stage);
  return name;
}

}  // namespace

std::shared_ptr<BookLayer> BookLayer::create() {
  auto layer = std::make_shared<BookLayer>();
  layer->init();
  return layer;
}

// Builds every node empty and loads the tables once; texts, picture and the arrows' visibility
// come from bookUpdate at each opening.
void BookLayer::init() {
  stageTable_ = Tables::loadStageTable();
  storyTexts_ = Tables::loadList("Lists/News.plist");
  const Vec2 c = GameManager::center();

  addChild(Popup::frameAtCentre(Popup::kLargeFrame));
  auto heading = engine::Sprite::createWithSpriteFrameName("pb_tittle.png");
  heading->setPosition(c + kHeadingOffset);
  addChild(heading);

  evolutionTitleLabel_ =
      Popup::label("", kEvolutionTitleSize, c + kEvolutionTitleCorner, GameManager::fontColor());
  evolutionTitleLabel_->setAnchorPoint({0, 0});
  addChild(evolutionTitleLabel_);
  titleLabel_ =
      Popup::boxLabel("", kTitleSize, kTitleBox, c + kTitleOffset, GameManager::menuFontColor(),
                      engine::TextHAlignment::Left, engine::TextVAlignment::Top);
  Popup::outlined(*titleLabel_);
  addChild(titleLabel_);

  pagePicture_ = engine::Sprite::create();
  pagePicture_->setScale(kPictureScale);
  pagePicture_->setPosition(c + kPictureOffset);
  addChild(pagePicture_);

  scrollView_ = engine::ScrollView::create(kScrollViewSize);
  scrollView_->setPosition(c + kScrollCorner);
  bodyLabel_ = Popup::boxLabel("", kBodySize, {0, 0}, {0, 0}, GameManager::fontColor(),
                               engine::TextHAlignment::Left, engine::TextVAlignment::Top);
  // With its anchor at the lower left, the label's box covers the scroll content exactly once
  // bookUpdate gives both the same size.
  bodyLabel_->setAnchorPoint({0, 0});
  scrollView_->getContainer()->addChild(bodyLabel_);
  addChild(scrollView_);

  // Each button gets a menu of its own, since bookUpdate hides the arrows separately while the
  // close button stays. The tag is all menuCallBack goes by, so it must be one handled there.
  auto button = [&](const char* frame, Vec2 offset, int tag) {
    auto item = Popup::frameButton(this, frame, c + offset, &BookLayer::menuCallBack);
    item->setTag(tag);
    auto menu = Popup::soloMenu(item);
    addChild(menu);
    return menu;
  };
  closeMenu_ = button(Popup::kCloseFrame, kCloseOffset, kCloseTag);
  leftMenu_ = button("pb_btn_left.png", kLeftOffset, kLeftTag);
  rightMenu_ = button("pb_btn_right.png", kRightOffset, kRightTag);
  shareMenu_ = ShareRow::create(this, &BookLayer::menuCallBack,
                                {{Service::Line, kLineTag},
                                 {Service::Twitter, kTwitterTag},
                                 {Service::Facebook, kFacebookTag}},
                                c + kSharesOffset, kShareSpacing);
  addChild(shareMenu_);

  observe(Notifications::kOpenBook,
          [this](const engine::NotificationObject&) { observerOpenBook(); });
  observe(Notifications::kOpenBookWithEvo,
          [this](const engine::NotificationObject&) { observerOpenBookWithEvo(); });
  menuEnabledFalse();
}

// The two openings differ only in openedFromStory_, which later picks the notification that
// actionClose posts.
void BookLayer::observerOpenBook() {
  openedFromStory_ = false;
  openBook();
}

void BookLayer::observerOpenBookWithEvo() {
  openedFromStory_ = true;
  openBook();
}

// Counts the reached stages to find the number of pages and the one to start on. With stages 1, 3
// and 5 reached and 3 current, one reached stage comes before it, so pageIndex_ is 1 and lastPage_
// is 2.
void BookLayer::openBook() {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  bridge->ShowBanner(false);
  bridge->ShowNative(false);

  stageNo_ = SavedValues::stage(store().getInt(SaveKeys::kStage));
  int reached = 0;
  pageIndex_ = 0;
  for (int n = 1; n <= SaveKeys::kStages; ++n) {
    // The current stage's page comes after the pages of the stages reached before it.
    if (n == stageNo_) pageIndex_ = reached;
    if (store().getBool(SaveKeys::numbered(SaveKeys::kStageReachedPrefix, n))) ++reached;
  }
  // With nothing reached the book still has one page, at index 0.
  lastPage_ = std::max(reached - 1, 0);
  // A current stage not yet marked as reached can point one past the end: with 1, 3 and 5 reached
  // and 7 current the count is 3, which is brought back to 2.
  pageIndex_ = std::min(pageIndex_, lastPage_);

  bookUpdate();
  runShowThenEnable();
}

// Redraws the whole page for pageIndex_, so every change of the index must be followed by this
// call. It also moves stageNo_ to the page's stage, which the share buttons then use.
void BookLayer::bookUpdate() {
  const int stage = GameManager::pageToStory(pageIndex_);
  // A 0 from pageToStory names no stage to look up, so the page falls back to stage 1.
  stageNo_ = stage == 0 ? 1 : stage;
  const auto& record = Tables::stageRecord(stageTable_, stageNo_);
  titleLabel_->setString(GameManager::RepraceCharacterName(Tables::textOf(record, "Title")));
  evolutionTitleLabel_->setString(
      GameManager::RepraceCharacterName(Tables::textOf(record, "EvolutionTitle")));

  std::string body;
  const engine::PlistValue* entry = storyTexts_.find(std::to_string(stageNo_));
  const engine::PlistValue* texts = entry ? entry->find("Texts") : nullptr;
  if (texts && texts->isArray()) {
    for (const auto& line : texts->asArray()) {
      // The break goes before each line, which makes the empty first line that kBodyTopAt counts
      // on. Without a text array the body is just the final break.
      body += '\n';
      body += GameManager::RepraceCharacterName(line.asString());
    }
  }
  body += '\n';

  const float width = std::min(GameManager::width() * kBodyWidthShare, kBodyMaxWidth);
  bodyLabel_->setDimensions(width, kBodyMeasureHeight);
  bodyLabel_->setString(body);
  // At height 0 the content size reports the height of the wrapped text. The width has to be set
  // already, since it decides where lines wrap.
  bodyLabel_->setDimensions(width, 0);
  const float height = bodyLabel_->getContentSize().height + kBodyBottomRoom;
  bodyLabel_->setDimensions(width, height);
  bodyLabel_->setPosition(0, 0);
  scrollView_->setScrollContentSize({width, height});
  // The offset places the content's lower edge, so the height is subtracted to keep the top fixed:
  // a height of 1000 gives -644, and -644 + 1000 is 356 again.
  scrollView_->setContentOffset({0, kBodyTopAt - height}, false);

  Popup::showPicture(*pagePicture_, pagePictureFile(stageNo_));

  // An arrow shows only where there is a page to turn to; with a single page both are hidden.
  leftMenu_->setVisible(pageIndex_ != 0);
  rightMenu_->setVisible(pageIndex_ != lastPage_);
}

bool BookLayer::reviewListens() {
  return notifications().observerCount(Notifications::kOpenReview) > 0;
}

void BookLayer::menuEnabled(bool enabled) {
  closeMenu_->setEnabled(enabled);
  leftMenu_->setEnabled(enabled);
  rightMenu_->setEnabled(enabled);
  shareMenu_->setEnabled(enabled);
}

void BookLayer::actionClose() {
  notifications().post(openedFromStory_ ? Notifications::kCloseBookWithEvo
                                        : Notifications::kCloseBook);
}

void BookLayer::menuCallBack(engine::MenuItem& sender) {
  SoundManager::playButton();
  switch (sender.getTag()) {
    case kLeftTag:
      if (pageIndex_ > 0) --pageIndex_;
      bookUpdate();
      break;
    case kRightTag:
      if (pageIndex_ < lastPage_) ++pageIndex_;
      bookUpdate();
      break;
    case kCloseTag:
      // The menus go off first, so that a second tap cannot close the book twice.
      menuEnabledFalse();
      // The handover skips actionClose, so no close notification is posted here. Without a
      // listener the book would hide and nothing would follow, hence the check.
      if (store().getBool(SaveKeys::kReviewHeldBack) && reviewListens()) {
        // The review screen takes over; its own close returns to the main scene.
        setVisible(false);
        notifications().post(Notifications::kOpenReview, std::string("1"));
      } else {
        using namespace engine;
        runAction(sequence(call([this] { actionClose(); }), hide()));
      }
      break;
    // A share from the diary is of the page's stage and earns nothing.
    case kLineTag:
      ShareRow::post(Service::Line, stageNo_, false);
      break;
    case kTwitterTag:
      ShareRow::post(Service::Twitter, stageNo_, false);
      break;
    case kFacebookTag:
      ShareRow::post(Service::Facebook, stageNo_, false);
      break;
    default:
      break;
  }
}

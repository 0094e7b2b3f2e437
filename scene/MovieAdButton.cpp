/*
 * Offers a rewarded video, then locks the button for a cool-down counted on its caption. A tap
 * only posts a request; the lock begins when movieEnabled hears that the video is under way. A
 * TimeRecovery keeps the time and reports through two notifications: the seconds left, which
 * rewrite the caption, and the periods completed, which unlock the button. The enabled flag and
 * the timer's start are both saved, so a restart picks up the same countdown.
 */
#include "scene/MovieAdButton.h"

#include <cstdio>

#include "core/GameManager.h"
#include "core/Notifications.h"
#include "core/SaveKeys.h"
#include "core/SoundManager.h"
#include "engine/base/Engine.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserSettings.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/TrackingEvents.h"

namespace {

constexpr engine::Color3B kPressedTint{166, 166, 166};
constexpr engine::Color3B kDisabledTint{100, 100, 100};
constexpr const char* kPicture = "movie_trigger.png";

// An object without an int counts as 0, which timerEventCallback ignores.
int intOf(const engine::NotificationObject& object) {
  const int* value = std::get_if<int>(&object);
  return value ? *value : 0;
}

}  // namespace

std::shared_ptr<MovieAdButton> MovieAdButton::create() {
  auto button = std::make_shared<MovieAdButton>();
  button->init();
  return button;
}

// The timer runs on its own schedule, outside the scene graph, so it is stopped here explicitly.
MovieAdButton::~MovieAdButton() {
  stopTimer();
}

void MovieAdButton::init() {
  const float cx = GameManager::center().x;
  observe(Notifications::kMovieAdEnabledToButton,
          [this](const engine::NotificationObject&) { movieEnabled(); });
  // A reward changed by the operator shows as soon as the game has read it.
  observe(Notifications::kServerParamsRead, [this](const engine::NotificationObject&) {
    // During the lock the caption belongs to the countdown; the new reward shows when the button
    // unlocks.
    if (isMovieButtonEnabled_) setTxtMovie();
  });

  menu_ = engine::Menu::create();
  menu_->setPosition(0, 0);
  menu_->setEnabled(true);
  addChild(menu_, 1, kMenuTag);
  auto pressed = engine::Sprite::createWithSpriteFrameName(kPicture);
  pressed->setColor(kPressedTint);
  item_ = engine::MenuItem::create(engine::Sprite::createWithSpriteFrameName(kPicture), pressed,
                                   this, &MovieAdButton::movieButtonTapped);
  item_->setPosition(cx + 240, 200);
  menu_->addChild(item_, 1, kItemTag);

  caption_ = engine::Label::create("", GameManager::font(), 15, {120, 50},
                                   engine::TextHAlignment::Center, engine::TextVAlignment::Center);
  caption_->setColor({0, 0, 0});
  caption_->setPosition(cx + 240, 242);
  addChild(caption_, 1, kCaptionTag);

  setMovieButtonEnabled(engine::userSettings().getBool(SaveKeys::kMovieAdEnabled01));
  // Last, because starting the timer can report at once, and those callbacks use the caption and
  // the item.
  initTimer();
}

void MovieAdButton::setMenuEnabled(bool enabled) {
  menu_->setEnabled(enabled);
}

void MovieAdButton::setButtonColorEnabled(bool enabled) {
  item_->setEnabled(enabled);
  item_->setColor(enabled ? engine::Color3B::white() : kDisabledTint);
}

void MovieAdButton::setTxtMovie() {
  char text[96];
  std::snprintf(text, sizeof text, "動画視聴で\n%dcoin GET",
                VcManager::sharedInstance()->GetServerParamInt("MovieIncentive"));
  caption_->setString(text);
}

void MovieAdButton::setTxtTime(int seconds) {
  // Only minutes and seconds fit the caption: 600 reads 10:00, 65 reads 01:05, and a full hour
  // would read 00:00.
  const int within = seconds % 3600;
  char text[96];
  std::snprintf(text, sizeof text, "%s\n%02d:%02d", "次回 視聴まで", within / 60, within % 60);
  caption_->setString(text);
}

void MovieAdButton::setMovieButtonEnabled(bool enabled) {
  isMovieButtonEnabled_ = enabled;
  if (enabled) {
    setTxtMovie();
  } else {
    // Shows the full cool-down until the timer's first report corrects it.
    setTxtTime(kCoolDown);
  }
  setButtonColorEnabled(enabled);
}

void MovieAdButton::initTimer() {
  recoveryTimer = TimeRecovery::create();
  recoveryTimer->initTimer({kTimerNo, 0, std::string(Notifications::kMovieAdButtonTimer),
                            Notifications::kMovieAdButtonEvent});
  observe(Notifications::kMovieAdButtonTimer,
          [this](const engine::NotificationObject& object) { timerTimeCallback(object); });
  observe(Notifications::kMovieAdButtonEvent,
          [this](const engine::NotificationObject& object) { timerEventCallback(object); });
  // Both observers must be in place first: setTimer checks the time immediately, so a cool-down
  // that ran out while the game was closed unlocks the button here.
  if (!engine::userSettings().getBool(SaveKeys::kMovieAdEnabled01)) startTimer();
}

void MovieAdButton::startTimer() {
  recoveryTimer->setTimer(kCoolDown);
}

void MovieAdButton::stopTimer() {
  if (recoveryTimer) recoveryTimer->stopTimer();
}

void MovieAdButton::movieButtonTapped(engine::MenuItem&) {
  SoundManager::playButton();
  TapjoyCtrl::sharedInstance()->TrackEvent(TrackingEvents::kMovie);
  engine::Engine::current().notificationCenter().post(Notifications::kShowMovieAdPopFromButton);
}

void MovieAdButton::movieEnabled() {
  setMovieButtonEnabled(false);
  // Must come before startTimer, which reads the start from the save; otherwise the lock would
  // count from the previous one.
  recoveryTimer->saveNowTime();
  startTimer();
  auto& store = engine::userSettings();
  store.setBool(SaveKeys::kMovieAdEnabled01, false);
  (void)store.flush();
}

void MovieAdButton::timerTimeCallback(const engine::NotificationObject& object) {
  // In a check that ends the period, TimeRecovery posts the end before the tick. The guard keeps
  // that tick from writing a countdown over the offer.
  if (!isMovieButtonEnabled_) setTxtTime(intOf(object));
}

void MovieAdButton::timerEventCallback(const engine::NotificationObject& object) {
  // The object is the number of periods completed, 2 after 1500 seconds of a 600-second cool-down;
  // any positive count unlocks once.
  if (intOf(object) <= 0) return;
  // The timer repeats by itself and would report another end after each further cool-down.
  stopTimer();
  setMovieButtonEnabled(true);
  auto& store = engine::userSettings();
  store.setBool(SaveKeys::kMovieAdEnabled01, true);
  (void)store.flush();
}

engine::Vec2 MovieAdButton::buttonPosition() const {
  const engine::Rect box = item_->getWorldBoundingBox();
  return {box.midX(), box.midY()};
}

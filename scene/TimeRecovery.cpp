#include "scene/TimeRecovery.h"

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "engine/base/Engine.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/UserSettings.h"

namespace {
constexpr const char* kCheckKey = "TimeRecovery.check";
constexpr float kCheckInterval = 1.0f;

// Whole-second remainders that stay non-negative before the start time too.
int positiveMod(int a, int b) {
  const int m = a % b;
  return m < 0 ? m + b : m;
}
}  // namespace

std::shared_ptr<TimeRecovery> TimeRecovery::create() {
  return std::make_shared<TimeRecovery>();
}

TimeRecovery::~TimeRecovery() = default;

void TimeRecovery::initTimer(const tTimerInfo& info) {
  // Runs its own schedule as if it had entered a running scene; it never joins the graph.
  if (!isRunning()) {
    onEnter();
    onEnterTransitionDidFinish();
  }
  timerId_ = info.timerId;
  timerValue_ = info.value;
  tickEventName_ = info.tickEventName;
  endEventName_ = info.endEventName;
}

std::string TimeRecovery::startKey() const {
  return SaveKeys::numbered(SaveKeys::kTimerStartPrefix, timerId_);
}

void TimeRecovery::setTimer(int seconds) {
  // A zero period would divide by zero on every check; one second is the shortest that means
  // anything to a once-a-second timer.
  interval_ = seconds > 0 ? seconds : 1;
  startTime_ = engine::userSettings().getInt(startKey(), 0);
  firedCount_ = 0;
  lastRemain_ = startTime_;
  checkTime();
  schedule([this](float) { checkTime(); }, kCheckInterval, kCheckKey);
}

void TimeRecovery::checkTime() {
  if (interval_ <= 0) return;
  const int elapsed = GameManager::now() - startTime_;
  const int n = elapsed >= 0 ? elapsed / interval_ : 0;
  const int remain = interval_ - positiveMod(elapsed, interval_);
  auto& center = engine::Engine::current().notificationCenter();
  if (n > firedCount_) {
    const int missed = n - firedCount_;
    firedCount_ = n;
    center.post(endEventName_, missed);
  }
  if (remain != lastRemain_ && tickEventName_) center.post(*tickEventName_, remain);
  lastRemain_ = remain;
}

void TimeRecovery::stopTimer() {
  unschedule(kCheckKey);
}

int TimeRecovery::getRemainSec() const {
  if (interval_ <= 0) return 0;
  return interval_ - positiveMod(GameManager::now() - startTime_, interval_);
}

int TimeRecovery::getBackEventSec() const {
  const int now = GameManager::now();
  if (interval_ <= 0) return now;
  return now - positiveMod(now - startTime_, interval_);
}

void TimeRecovery::saveNowTime() {
  auto& store = engine::userSettings();
  store.setInt(startKey(), GameManager::now());
  (void)store.flush();
}

void TimeRecovery::saveBackEventTime() {
  auto& store = engine::userSettings();
  store.setInt(startKey(), getBackEventSec());
  (void)store.flush();
}

void TimeRecovery::getEvent() {
  engine::Engine::current().notificationCenter().post(endEventName_, 1);
}

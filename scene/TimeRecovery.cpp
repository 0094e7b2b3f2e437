#include "scene/TimeRecovery.h"

#include <algorithm>
#include <limits>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/SavedValues.h"
#include "engine/base/Engine.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/UserSettings.h"

namespace {
constexpr const char* kCheckKey = "TimeRecovery.check";
constexpr float kCheckInterval = 1.0f;

// Whole-second remainders that stay non-negative before the start time too.
std::int64_t positiveMod(std::int64_t a, std::int64_t b) {
  const std::int64_t m = a % b;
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
  // A start is never later than the moment it was saved: one ahead of the clock (a clock put
  // right, or set back) starts the period now.
  startTime_ =
      SavedValues::timeAtMostInt(engine::userSettings(), startKey(), GameManager::now(), 0);
  firedCount_ = 0;
  lastRemain_ = startTime_;
  checkTime();
  schedule([this](float) { checkTime(); }, kCheckInterval, kCheckKey);
}

void TimeRecovery::checkTime() {
  if (interval_ <= 0) return;
  const std::int64_t now = GameManager::now();
  if (SavedValues::bringWithin(startTime_, now, 0)) {
    // The clock went back while the timer ran.
    firedCount_ = 0;
    auto& store = engine::userSettings();
    store.setInt64(startKey(), startTime_);
    (void)store.flush();
  }
  const std::int64_t elapsed = now - startTime_;
  const std::int64_t n = elapsed / interval_;
  const int remain = interval_ - static_cast<int>(positiveMod(elapsed, interval_));
  auto& center = engine::Engine::current().notificationCenter();
  if (n > firedCount_) {
    const auto missed =
        static_cast<int>(std::min<std::int64_t>(n - firedCount_, std::numeric_limits<int>::max()));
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
  return interval_ - static_cast<int>(positiveMod(GameManager::now() - startTime_, interval_));
}

std::int64_t TimeRecovery::getBackEventSec() const {
  const std::int64_t now = GameManager::now();
  if (interval_ <= 0) return now;
  return now - positiveMod(now - startTime_, interval_);
}

void TimeRecovery::saveNowTime() {
  auto& store = engine::userSettings();
  store.setInt64(startKey(), GameManager::now());
  (void)store.flush();
}

void TimeRecovery::saveBackEventTime() {
  auto& store = engine::userSettings();
  store.setInt64(startKey(), getBackEventSec());
  (void)store.flush();
}

void TimeRecovery::getEvent() {
  engine::Engine::current().notificationCenter().post(endEventName_, 1);
}

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/nodes/Node.h"

// A wall-clock period timer with a saved start time. Once a second it posts its period event
// (with how many periods passed since the last post) and its tick (with the seconds left in the
// period). It is never added to a scene; its owner keeps it alive.
class TimeRecovery : public engine::Node {
 public:
  struct tTimerInfo {
    int timerId = 0;
    int value = 0;
    std::optional<std::string> tickEventName;
    std::string endEventName;
  };

  static std::shared_ptr<TimeRecovery> create();
  ~TimeRecovery() override;

  void initTimer(const tTimerInfo& info);
  void setTimer(int seconds);
  void checkTime();
  void stopTimer();
  int getRemainSec() const;
  std::int64_t getBackEventSec() const;
  void saveNowTime();
  void saveBackEventTime();
  void getEvent();

  int timerId() const { return timerId_; }
  int timerValue() const { return timerValue_; }
  std::int64_t startTime() const { return startTime_; }

 private:
  std::string startKey() const;

  std::optional<std::string> tickEventName_;
  std::string endEventName_;
  std::int64_t startTime_ = 0;
  int interval_ = 0;
  int timerValue_ = 0;
  int timerId_ = 0;
  std::int64_t lastRemain_ = 0;
  std::int64_t firedCount_ = 0;
};

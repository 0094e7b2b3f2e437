#pragma once

#include <string>

// The host's local notifications: a text shown after a delay, one pending per id. A host that
// lacks the methods makes both calls do nothing.
class LocalNotification {
 public:
  LocalNotification() = delete;

  static void show(const std::string& text, int seconds, int id);
  static void cancel(int id);
};

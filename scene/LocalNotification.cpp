/*
 * Forwards showing and cancelling a local notification to the native bridge, passing the text as a
 * C string.
 */
#include "scene/LocalNotification.h"

#include "bridge/NativeBridge.h"

void LocalNotification::show(const std::string& text, int seconds, int id) {
  AppBase::NativeBridge::sharedInstance()->ShowLocalNotification(text.c_str(), seconds, id);
}

void LocalNotification::cancel(int id) {
  AppBase::NativeBridge::sharedInstance()->CancelLocalNotification(id);
}

// The desktop host's local notifications (kept for the next start, shown by the desktop's
// service or in the window) and its notices at the window's foot.
#include "hosts/desktop/host/DesktopHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "hosts/desktop/host/DesktopHostParts.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {
namespace {

using namespace host_parts;
// Notices lie over every dialog.
constexpr int kToastZ = 100000;

}  // namespace

// --- local notifications

void DesktopHost::showLocalNotification(const char* text, int seconds, int id) {
  const std::string words = text ? text : "";
  // The delay is stored as a point on the wall clock, not as a countdown: 60 seconds asked for at
  // 1000 is due at 1060. checkLocalNotifications hands the same clock to takeDue, so the two must
  // keep using one time source.
  notifications_.schedule(id, words, engine::wallClockSeconds() + seconds);
  logInfo("Local notification " + std::to_string(id) + " in " + std::to_string(seconds) +
          " s: " + words);
}

void DesktopHost::cancelLocalNotification(int id) {
  notifications_.cancel(id);
}

// Probes the environment for a way to reach the desktop's service, best first. None is a valid
// answer: notificationCommand turns it into an empty command and the text is shown in the window
// instead.
DesktopHost::NotificationClient DesktopHost::defaultNotificationClient() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  // A session bus counts as present when its address is set and not empty, or when a "bus" entry
  // exists in the runtime directory. The error_code overload keeps an unreadable path from
  // throwing; it then reads as no bus.
  const bool bus = (address && *address) ||
                   (runtime && *runtime &&
                    std::filesystem::exists(std::filesystem::path(runtime) / "bus", error));
  // gdbus needs both the bus and the program, while notify-send is taken on the strength of the
  // program alone.
  if (bus && findOnPath("gdbus")) return NotificationClient::Gdbus;
  if (findOnPath("notify-send")) return NotificationClient::NotifySend;
  return NotificationClient::None;
}

namespace {
// A GVariant text-format string: gdbus parses its arguments, so the text goes in quoted.
std::string gvariantString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Plain char may be signed, and a UTF-8 byte such as 0xE3 would then be negative and pass the
    // "below 0x20" test. As unsigned it is copied through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
constexpr const char* kAppName = "Lumetide";
constexpr const char* kNotifyTimeoutMs = "8000";
}  // namespace

// Builds an argument list, one element per argument. The gdbus form needs its strings quoted by
// gvariantString; notify-send takes the text as it is.
std::vector<std::string> DesktopHost::notificationCommand(NotificationClient client,
                                                          const std::string& text) {
  switch (client) {
    case NotificationClient::Gdbus:
      // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
      return {"gdbus",
              "call",
              "--session",
              "--dest",
              "org.freedesktop.Notifications",
              "--object-path",
              "/org/freedesktop/Notifications",
              "--method",
              "org.freedesktop.Notifications.Notify",
              gvariantString(kAppName),
              "0",
              "\"\"",
              gvariantString(kAppName),
              gvariantString(text),
              "[]",
              "{}",
              kNotifyTimeoutMs};
    case NotificationClient::NotifySend:
      // The "--" ends the options, so a text that begins with a dash is still read as words.
      return {"notify-send", "--app-name=Lumetide", "--", kAppName, text};
    case NotificationClient::None:
      break;
  }
  return {};
}

void DesktopHost::checkLocalNotifications() {
  // Settles the commands started by earlier calls, before new ones are added below. A running one
  // stays, status 0 is dropped, and another status shows the kept text as a toast, so a failed
  // command does not lose the notice.
  std::erase_if(notifying_, [this](const auto& sent) {
    const int status = sent.first->load();
    if (status == kRunning) return false;
    if (status != 0) showToast(sent.second);
    return true;
  });
  for (const LocalNotificationLog::Entry& due :
       notifications_.takeDue(engine::wallClockSeconds())) {
    logInfo("Local notification " + std::to_string(due.id) + ": " + due.text);
    // Stays empty unless system notifications are on, both callbacks are set and there is a
    // command to run. An empty watch leads to the toast below.
    ExitWatch watch;
    if (options_.systemNotifications && options_.notifier && options_.notificationClient) {
      const auto argv = notificationCommand(options_.notificationClient(), due.text);
      if (!argv.empty()) watch = options_.notifier(argv);
    }
    if (watch) {
      // A started command has not succeeded yet, so its text is kept beside the watch for the
      // sweep at the top of a later call.
      notifying_.emplace_back(std::move(watch), due.text);
    } else {
      showToast(due.text);
    }
  }
}

void DesktopHost::showToast(const std::string& text) {
  // One notice at a time: a newer one takes the older one's place.
  if (auto shown = toast_.lock()) shown->removeFromParent();
  auto toast = makeToast(text, engine_.director().getWinSize(), kToastSeconds);
  // toast_ does not own the notice: once it has left the overlay and been freed, lock() gives
  // null. It is set before the next line moves the pointer away.
  toast_ = toast;
  overlay_->addChild(std::move(toast), kToastZ);
}

}  // namespace desktop

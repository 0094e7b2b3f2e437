// The desktop's reminders: kept in a file in the save folder across runs, delivered once when
// due (at the next start when the game was closed), through the desktop's notification service
// as one argument, or in the window when there is none.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/CallbackSlots.h"
#include "bridge/NativeBridge.h"
#include "engine/text/Label.h"
#include "hosts/desktop/host/DesktopHost.h"
#include "hosts/desktop/host/LocalNotificationLog.h"
#include "hosts/desktop/host/ProcessLauncher.h"
#include "tests/support/GameHarness.h"

namespace {

using AppBase::NativeBridge;
using desktop::DesktopHost;
using desktop::LocalNotificationLog;
using Client = DesktopHost::NotificationClient;

// Fixture in which one start() and stop() pair stands for one run of the game. The harness and the
// recorded commands outlive the host, so a stop() followed by a start() works on the same save
// folder, and what was launched adds up over the runs.
class DesktopNotificationsTest : public ::testing::Test {
 protected:
  // A test may already have called stop(); a second call finds the optional empty and does no
  // harm.
  ~DesktopNotificationsTest() override { stop(); }

  std::filesystem::path file() const { return game.saveFolder() / "local-notifications.txt"; }

  // A run of the game's host on the save folder's file.
  static constexpr int kNotStarted = -2;
  // `exitStatus`: what the notification client ends with, or kNotStarted.
  void start(Client client = Client::Gdbus, int exitStatus = 0) {
    DesktopHost::Options options;
    options.launcher = [](const std::vector<std::string>&) { return true; };
    // Records the command line instead of running it. The returned counter already holds the final
    // exit status, as if the client had ended at once, while a null pointer stands for a client
    // that could not be started.
    options.notifier = [this, exitStatus](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return exitStatus == kNotStarted ? nullptr : std::make_shared<std::atomic<int>>(exitStatus);
    };
    options.notificationClient = [client] { return client; };
    options.notificationFile = file();
    host.emplace(game.engine(), std::move(options));
    host->attach();
    // The callback slots and the shared bridge are reset at both ends of a run, so that a run does
    // not begin with what the one before it left there.
    AppBase::clearOneShotCallbackSlots();
    NativeBridge::resetSharedInstance();
  }
  void stop() {
    AppBase::clearOneShotCallbackSlots();
    NativeBridge::resetSharedInstance();
    // The host goes last, after the bridge and the slots have been reset.
    host.reset();
  }
  NativeBridge& bridge() { return *NativeBridge::sharedInstance(); }
  // Past the host's once-a-second check.
  void check() { game.advanceSeconds(1.1); }
  // Gathers the text of each label under the host's overlay at whatever depth, so the tests need
  // not know how a toast is built.
  std::vector<std::string> toastTexts() {
    std::vector<std::string> texts;
    collect(host->overlay(), texts);
    return texts;
  }
  // Depth first, a node before its children; nodes that are not labels add no text but are still
  // searched.
  static void collect(engine::Node& node, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<engine::Label*>(&node)) out.push_back(label->getString());
    for (const auto& child : node.getChildren()) collect(*child, out);
  }

  // Declared before the host and so destroyed after it: the host is built on this harness's
  // engine, and its notifier writes to the list below.
  testing_support::GameHarness game;
  std::vector<std::vector<std::string>> launched;
  std::optional<DesktopHost> host;
};

// Four runs on one file, with the clock moved between or during them. The number of launched
// commands shows both that a reminder came and that it did not come twice.
TEST_F(DesktopNotificationsTest, APendingReminderSurvivesARestartAndAMissedOneIsDeliveredOnce) {
  start();
  bridge().ShowLocalNotification("ルメのEXPアップが回復したよ！", 3600, 2);
  bridge().ShowLocalNotification("潮だまりで、ごはんが\n待っています。", 48 * 3600, 3);
  // Uses id 3 again, which replaces the reminder made just before it. Three calls therefore leave
  // two pending, ids 2 and 3.
  bridge().ShowLocalNotification("あの子のおなかが鳴っています", 49 * 3600, 3);
  EXPECT_EQ(host->localNotifications().pending().size(), 2u);
  stop();

  // The game was closed for two hours: the EXP-up reminder was missed.
  game.advanceWallClock(2 * 3600);
  start();
  check();
  // Two hours have passed: id 2 was due after one hour and is sent, while id 3, set for 49 hours,
  // has 47 to go and stays pending.
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].back(), "8000");
  EXPECT_EQ(launched[0][13], "\"ルメのEXPアップが回復したよ！\"");
  ASSERT_EQ(host->localNotifications().pending().size(), 1u);
  EXPECT_EQ(host->localNotifications().pending()[0].text, "あの子のおなかが鳴っています");
  stop();

  // Not again at the next start; the come-back one waits for its time, then comes once.
  start();
  check();
  // Still one command in all, so the delivered reminder was also dropped from the file and not
  // just from memory.
  EXPECT_EQ(launched.size(), 1u);
  // The clock is now 51 hours past the request, beyond the 49 that were asked for. The second
  // check must find nothing left to send.
  game.advanceWallClock(49 * 3600);
  check();
  check();
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[1][13], "\"あの子のおなかが鳴っています\"");
  stop();
  start();
  check();
  EXPECT_EQ(launched.size(), 2u);
  EXPECT_TRUE(host->localNotifications().pending().empty());
}

TEST_F(DesktopNotificationsTest, ACancelledReminderIsForgottenByTheFileToo) {
  start();
  bridge().ShowLocalNotification("また遊んでね", 60, 3);
  bridge().CancelLocalNotification(3);
  stop();
  // Twice the 60-second delay, so a reminder still in the file would be due and would show up as a
  // launched command.
  game.advanceWallClock(120);
  start();
  check();
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(host->localNotifications().pending().empty());
}

// Lines are read one by one: an id, a due time and the text, with a line break in the text written
// as a backslash and an n. A bad line is skipped and reading goes on after it.
TEST_F(DesktopNotificationsTest, ADamagedFileLosesOnlyItsDamagedLines) {
  {
    // The inner block closes the stream, so the lines are on disk before the log reads them.
    std::ofstream out(file());
    out << "2 100 first\\nline\n"
        << "x 5 not a number\n"
        << "3 200 bad escape \\q\n"
        << "3 300 come back\n";
  }
  LocalNotificationLog log(file());
  // The first and last lines remain. The second has no numeric id and the third has an unknown
  // escape.
  ASSERT_EQ(log.pending().size(), 2u);
  EXPECT_EQ(log.pending()[0].text, "first\nline");
  // The third and fourth lines share id 3; a due time of 300 shows that the good one was taken,
  // not the damaged one with 200.
  EXPECT_EQ(log.pending()[1].due, 300);
}

TEST_F(DesktopNotificationsTest, TheTextIsOneQuotedArgumentForEachClient) {
  // Holds characters that a shell or a quoted string would treat specially: both kinds of quote, a
  // semicolon, a backslash, a line break, and a dash at the start of a line.
  const std::string text = "\"; rm -rf ~ '\\ \n-x";
  const auto gdbus = DesktopHost::notificationCommand(Client::Gdbus, text);
  ASSERT_EQ(gdbus.size(), 17u);
  EXPECT_EQ(gdbus[0], "gdbus");
  EXPECT_EQ(gdbus[8], "org.freedesktop.Notifications.Notify");
  // The text is wrapped in double quotes; inside them the quote and the backslash gain a backslash
  // and the line break becomes a backslash and an n. The single quote needs no change.
  EXPECT_EQ(gdbus[13], "\"\\\"; rm -rf ~ '\\\\ \\n-x\"");
  // The method's arguments: none may read as an option of gdbus.
  for (std::size_t i = 9; i < gdbus.size(); ++i) EXPECT_NE(gdbus[i].front(), '-') << gdbus[i];
  // Here the text is passed unchanged, since no quoting is expected. The "--" ends the options, so
  // a text that starts with a dash is still read as text.
  EXPECT_EQ(
      DesktopHost::notificationCommand(Client::NotifySend, text),
      (std::vector<std::string>{"notify-send", "--app-name=Lumetide", "--", "Lumetide", text}));
  EXPECT_TRUE(DesktopHost::notificationCommand(Client::None, text).empty());
}

TEST_F(DesktopNotificationsTest, WithoutAServiceTheWindowShowsTheReminderForAWhile) {
  struct Case {
    // Names the row in a failure's trace.
    const char* what;
    Client client;
    int exitStatus;
    bool shownInWindow;
  };
  for (const Case& c : {Case{"no client", Client::None, 0, true},
                        Case{"the client does not start", Client::Gdbus, kNotStarted, true},
                        Case{"no service answers", Client::Gdbus, 1, true},
                        Case{"the desktop shows it", Client::Gdbus, 0, false}}) {
    SCOPED_TRACE(c.what);
    start(c.client, c.exitStatus);
    bridge().ShowLocalNotification("カモメ便っス！", 1, 3);
    // Two seconds on a one-second delay, so the reminder is due at the next check.
    game.advanceWallClock(2);
    check();
    check();  // the client's answer is looked at with the next check
    const auto shown = toastTexts();
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "カモメ便っス！") != shown.end(),
              c.shownInWindow);
    // Half a second past the toast's time, so in each row the text must be gone, whether or not it
    // was shown.
    game.advanceSeconds(DesktopHost::kToastSeconds + 0.5);
    const auto later = toastTexts();
    EXPECT_EQ(std::find(later.begin(), later.end(), "カモメ便っス！"), later.end());
    // Ends the run so that the next row begins with a new host and its own client.
    stop();
  }
}

TEST(SpawnWatched, TellsWhetherTheProgramDidWhatItWasAsked) {
  // Polls up to 500 times, 10 ms apart, so about five seconds at most. A program that never ends
  // gives back the running mark instead of hanging the test.
  auto wait = [](const desktop::ExitWatch& watch) {
    for (int i = 0; i < 500 && watch->load() == desktop::kRunning; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return watch->load();
  };
  auto ok = desktop::spawnWatched({"true"});
  // A watch that is not null tells only that the program started; how it ended is read from the
  // watch later.
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(wait(ok), 0);
  auto failed = desktop::spawnWatched({"false"});
  ASSERT_NE(failed, nullptr);
  EXPECT_NE(wait(failed), 0);
  // A program that cannot be started is known at once from the null result, the same answer the
  // fixture's notifier gives for kNotStarted.
  EXPECT_EQ(desktop::spawnWatched({"lumetide-no-such-program"}), nullptr);
}

}  // namespace

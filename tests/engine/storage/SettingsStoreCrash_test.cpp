// The store's promise under SIGKILL: a child writes and flushes in a loop and reports every
// step whose flush returned; it is killed at random moments, and after each kill the store
// must open cleanly with every reported step there and no step half-applied.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/storage/SettingsStore.h"
#include "tests/engine/storage/CrashWriterProtocol.h"
#include "tests/engine/storage/TestHelpers.h"

namespace engine {
namespace {

namespace cw = testing::crash_writer;
using testing::LogCapture;
using testing::ScratchFolder;

constexpr int kKills = 200;

struct Child {
  pid_t pid = -1;
  int reports = -1;  // read end of the child's stdout
};

Child startWriter(const std::filesystem::path& folder) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execl(LUMETIDE_SETTINGS_CRASH_WRITER, LUMETIDE_SETTINGS_CRASH_WRITER, folder.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads whole step numbers from the pipe; false at end of file or after `timeoutMs` of silence.
bool readStep(int fd, std::string& pending, std::int64_t& step, int timeoutMs) {
  while (pending.size() < sizeof step) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  std::memcpy(&step, pending.data(), sizeof step);
  pending.erase(0, sizeof step);
  return true;
}

std::string integrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return result;
}

bool anyFileMovedAside(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".broken-") != std::string::npos) return true;
  }
  return false;
}

TEST(SettingsStoreCrashTest, KillAtRandomMomentsLosesNoFlushedWriteAndHalfWritesNothing) {
  ScratchFolder folder;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Most kills land while the child is flushing; some while it starts and opens the store.
  std::uniform_int_distribution<int> stepsBeforeKill(0, 3);
  std::uniform_int_distribution<int> flushDelayUs(0, 3000);
  std::uniform_int_distribution<int> startDelayUs(0, 40000);

  std::int64_t flushed = 0;  // highest step the children reported
  int killsAfterAFlush = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    Child child = startWriter(folder.path());
    ASSERT_GT(child.pid, 0) << "fork failed";

    const int wanted = stepsBeforeKill(rng);
    std::string pending;
    std::int64_t step = 0;
    for (int i = 0; i < wanted; ++i) {
      ASSERT_TRUE(readStep(child.reports, pending, step, 20000)) << "the writer stopped reporting";
      flushed = std::max(flushed, step);
    }
    const int delayUs = wanted == 0 ? startDelayUs(rng) : flushDelayUs(rng);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    kill(child.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended on its own with status " << status;
    while (readStep(child.reports, pending, step, 0)) flushed = std::max(flushed, step);
    close(child.reports);
    killsAfterAFlush += wanted > 0 ? 1 : 0;

    LogCapture logs;
    {
      SettingsStore store(folder.path());
      ASSERT_TRUE(store.isOpen());
      const std::int64_t stored = store.getInt(cw::kCounterKey);
      // The step after the last report may have committed just before the kill.
      ASSERT_GE(stored, flushed) << "a flushed step was lost";
      ASSERT_LE(stored, flushed + 1);
      if (stored > 0) {
        ASSERT_EQ(cw::checkStep(store, stored), "") << "step " << stored;
      }
      flushed = stored;
    }
    ASSERT_EQ(logs.count(LogLevel::Error) + logs.count(LogLevel::Warning), 0u) << logs.text();
    ASSERT_EQ(integrityCheck(folder / SettingsStore::kFileName), "ok");
    ASSERT_FALSE(anyFileMovedAside(folder.path()));
  }
  EXPECT_GT(killsAfterAFlush, kKills / 2);
  EXPECT_GT(flushed, kKills);
  RecordProperty("steps_flushed", static_cast<int>(flushed));
}

}  // namespace
}  // namespace engine

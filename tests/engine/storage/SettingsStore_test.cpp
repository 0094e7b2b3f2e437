/*
 * Exercises SettingsStore against real files, from single values up to damaged files, full disks
 * and competing processes. Most tests follow one path: set values, flush, then look at the result
 * through a second store or through helpers that read the raw bytes or run SQL without the store.
 * Log output is captured and checked too, since a failure shows itself as a false flush plus an
 * error line while the values stay readable in memory. Tests that change limits or the user id,
 * which belong to the whole process, run in a forked child and report by exit code. Store
 * lifetimes are scoped on purpose: closing a store, flushing it and reopening the folder are
 * separate events with different effects on the file.
 */
#include "engine/storage/SettingsStore.h"

#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/storage/FailingOpens.h"
#include "tests/engine/storage/TestHelpers.h"

namespace engine {
namespace {

using testing::LogCapture;
using testing::ScratchFolder;
using namespace std::string_literals;

// Returns the bytes unchanged, because binary mode does no newline translation. A file that cannot
// be opened gives an empty string instead of an error.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and rewrites the same file in place, so a store that already has it open finds the new
// bytes under its own handle. Replacing the file by a rename is a different situation and is
// tested separately.
void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs one or more statements on a plain SQLite connection, creating the file if it is absent. It
// has to return void because ASSERT_EQ leaves the function with a bare return.
void rawSql(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Gives the first column of the first row as text, or nullopt if the file does not open, the SQL
// does not compile or no row comes back. Opening read-only means that a check cannot create a file
// that the store failed to write.
std::optional<std::string> rawText(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::optional<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    // Finalizing a null statement does nothing, so this also covers a failed prepare.
    sqlite3_finalize(st);
  }
  // Runs after a failed open as well, since SQLite usually hands back a handle even then and it
  // must be released.
  sqlite3_close_v2(db);
  return out;
}

// Runs `body` in a forked child (for process-wide limits and identities) and returns its exit
// code. The child reports what went wrong on stderr.
int runInChild(const std::function<int()>& body) {
  // Empties the stdio buffers first. Otherwise the child would inherit pending output and could
  // print it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // _exit ends the child right here, without exit handlers and without destroying objects that
  // belong to the parent's stack frames. Locals of the body are already destroyed by then, so a
  // store created inside it has closed normally.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal yields 128 plus the signal number, for example 139 for signal 11,
  // so a crash cannot pass for the success code 0 or the skip code 77.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Replaces the gtest assertions inside a child, where a recorded failure would vanish with the
// process. It returns 1 from the enclosing lambda, which must therefore return int; the loop
// wrapper makes it behave as one statement after an if.
#define CHILD_CHECK(cond)                                                     \
  do {                                                                        \
    if (!(cond)) {                                                            \
      std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                               \
    }                                                                         \
  } while (0)

// ---- values ------------------------------------------------------------------------------

TEST(SettingsStoreTest, AbsentKeysReadTheStoreDefaultsOrTheCallersDefault) {
  ScratchFolder folder;
  SettingsStore store(folder.path());
  EXPECT_FALSE(store.getBool("N789"));
  EXPECT_EQ(store.getInt("OPENNINGFLAG"), 0);
  EXPECT_EQ(store.getFloat("OUIK"), 0.0f);
  EXPECT_EQ(store.getDouble("O344"), 0.0);
  EXPECT_EQ(store.getString("CHARANAME"), "");
  // The caller's default wins over the type's own default, so each value here differs from the
  // zero, false or empty result seen above.
  EXPECT_TRUE(store.getBool("N789", true));
  EXPECT_EQ(store.getInt("OPENNINGFLAG", 7), 7);
  EXPECT_EQ(store.getFloat("OUIK", 1.5f), 1.5f);
  EXPECT_EQ(store.getDouble("O344", -2.25), -2.25);
  EXPECT_EQ(store.getString("CHARANAME", "ななし"), "ななし");
  // The reads above must not have stored their defaults: the key is still absent.
  EXPECT_FALSE(store.contains("N789"));
}

// One value with its write and its verification. The check takes a const store and changes
// nothing, so it can run again at each stage of the value's life.
struct RoundTrip {
  std::string key;
  std::function<void(SettingsStore&)> set;
  std::function<void(const SettingsStore&, const std::string& key)> check;
};

// Builds the table of values to store and read back. Each reader passes a default that differs
// from the expected value, so a key that went missing fails the check instead of matching by luck.
std::vector<RoundTrip> roundTrips() {
  auto b = [](std::string key, bool v) {
    return RoundTrip{
        key, [=](SettingsStore& s) { s.setBool(key, v); },
        [=](const SettingsStore& s, const std::string& k) { EXPECT_EQ(s.getBool(k, !v), v) << k; }};
  };
  // Flipping the lowest bit gives a different default for each int without overflow: 0 becomes 1,
  // 7 becomes 6, and the maximum becomes one less, where adding 1 would overflow.
  auto i = [](std::string key, int v) {
    return RoundTrip{key, [=](SettingsStore& s) { s.setInt(key, v); },
                     [=](const SettingsStore& s, const std::string& k) {
                       EXPECT_EQ(s.getInt(k, v ^ 1), v) << k;
                     }};
  };
  auto f = [](std::string key, float v) {
    return RoundTrip{key, [=](SettingsStore& s) { s.setFloat(key, v); },
                     [=](const SettingsStore& s, const std::string& k) {
                       const float got = s.getFloat(k, -1.0f);
                       // NaN compares unequal to itself, so it needs its own test.
                       if (std::isnan(v)) {
                         EXPECT_TRUE(std::isnan(got)) << k;
                       } else {
                         EXPECT_EQ(got, v) << k;
                         // -0.0f equals 0.0f, so only the sign bit shows whether the negative zero
                         // survived.
                         EXPECT_EQ(std::signbit(got), std::signbit(v)) << k;
                       }
                     }};
  };
  auto d = [](std::string key, double v) {
    return RoundTrip{key, [=](SettingsStore& s) { s.setDouble(key, v); },
                     [=](const SettingsStore& s, const std::string& k) {
                       const double got = s.getDouble(k, -1.0);
                       if (std::isnan(v)) {
                         EXPECT_TRUE(std::isnan(got)) << k;
                       } else {
                         EXPECT_EQ(got, v) << k;
                       }
                     }};
  };
  auto t = [](std::string key, std::string v) {
    return RoundTrip{key, [=](SettingsStore& s) { s.setString(key, v); },
                     [=](const SettingsStore& s, const std::string& k) {
                       EXPECT_EQ(s.getString(k, "default"), v) << k;
                     }};
  };
  // A text far longer than a 4096-byte page. Every seventh character is replaced by a changing
  // letter ('a' at 0, 'h' at 7, 'o' at 14, 'v' at 21, 'c' at 28), so a lost or shifted piece would
  // show, which a run of equal characters could hide.
  std::string big(100000, 'x');
  for (std::size_t n = 0; n < big.size(); n += 7) big[n] = static_cast<char>('a' + n % 26);
  // Covers the edges of each type: int limits, the smallest denormal float, infinities and NaN,
  // empty text, an empty key and non-ASCII keys. The text with an embedded NUL needs the s suffix;
  // as a plain literal it would end after its first character.
  return {
      b("N789", true),
      b("NHJK", false),
      i("NNNA", 0),
      i("OPENNINGFLAG", 7),
      i("min", std::numeric_limits<int>::min()),
      i("max", std::numeric_limits<int>::max()),
      f("OUIK", 123.456f),
      f("PNMB", 1.0f),
      f("tiny", std::numeric_limits<float>::denorm_min()),
      f("negzero", -0.0f),
      f("floatnan", std::numeric_limits<float>::quiet_NaN()),
      d("O344", 1718000000.0),
      d("third", 1.0 / 3.0),
      d("huge", -1.7976931348623157e308),
      d("inf", std::numeric_limits<double>::infinity()),
      d("nan", std::numeric_limits<double>::quiet_NaN()),
      t("SVV6I", ""),
      t("CHARANAME", "たまご\nの子"),
      t("record", R"({"item":"com.quorvane.lumetide.megapack","seq":"12"})"),
      t("nul", "a\0b"s),
      t("big", big),
      // Keys are data: quotes and SQL in them change nothing.
      t("it's", "quote"),
      t("'); DROP TABLE settings; --", "still here"),
      i("", 42),
      t("鍵", "値"),
      b("OTYR_XX", true),
      d("R8YU_0", 0.0),
      d("S34K14", 6.0),
  };
}

// Checks each value three times: while it is pending, after the flush, and from a new store. The
// inner scope ends the first store, so the last pass can only get its values from the file.
TEST(SettingsStoreTest, EveryTypeReadsBackExactlyBeforeAndAfterReopening) {
  ScratchFolder folder;
  const auto cases = roundTrips();
  {
    SettingsStore store(folder.path());
    for (const auto& c : cases) c.set(store);
    for (const auto& c : cases) c.check(store, c.key);
    ASSERT_TRUE(store.flush());
    for (const auto& c : cases) c.check(store, c.key);
  }
  SettingsStore reopened(folder.path());
  for (const auto& c : cases) c.check(reopened, c.key);
  // The key that looks like SQL is present as an ordinary key, so it was bound or quoted as data
  // and the table still exists.
  EXPECT_TRUE(reopened.contains("'); DROP TABLE settings; --"));
}

// Uses short-lived second stores on the same folder as witnesses of what the file holds, while the
// writer stays open.
TEST(SettingsStoreTest, WritesReachTheFileOnlyAtFlush) {
  ScratchFolder folder;
  LogCapture logs;
  SettingsStore writer(folder.path());
  writer.setInt("O7ES", 3);
  writer.setFloat("OUIK", 12.5f);
  EXPECT_EQ(writer.pendingWriteCount(), 2u);
  // The writer has 3 in memory, but the second store still gets the default 0.
  EXPECT_EQ(SettingsStore(folder.path()).getInt("O7ES"), 0);

  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(writer.pendingWriteCount(), 0u);
  EXPECT_EQ(SettingsStore(folder.path()).getInt("O7ES"), 3);

  // Pending writes are counted per key, not per call: two writes to one key leave a count of 1,
  // and the later value 5 is the one saved.
  writer.setInt("O7ES", 4);
  writer.setInt("O7ES", 5);
  EXPECT_EQ(writer.pendingWriteCount(), 1u);
  ASSERT_TRUE(writer.flush());
  EXPECT_TRUE(writer.flush());  // nothing pending: nothing to do
  SettingsStore reader(folder.path());
  EXPECT_EQ(reader.getInt("O7ES"), 5);
  EXPECT_EQ(reader.getFloat("OUIK"), 12.5f);
}

// Destroying a store does not flush it. The loss is reported with the number of pending writes,
// and the inner scope makes the destructor run before the log is examined.
TEST(SettingsStoreTest, DroppingUnflushedWritesIsLogged) {
  ScratchFolder folder;
  LogCapture logs;
  {
    SettingsStore store(folder.path());
    store.setBool("OEDS", true);
  }
  EXPECT_TRUE(logs.has(LogLevel::Warning, {"1 setting writes were never flushed"}));
  EXPECT_FALSE(SettingsStore(folder.path()).contains("OEDS"));
}

// Everything here is read without a flush, so the conversions apply to pending values. Numbers,
// bools and fully numeric text convert to one another; where no conversion exists the caller's
// default comes back.
TEST(SettingsStoreTest, ReadingUnderAnotherTypeConverts) {
  ScratchFolder folder;
  LogCapture logs;
  SettingsStore s(folder.path());
  s.setInt("int", 5);
  s.setDouble("double", -2.9);
  s.setDouble("hugeDouble", 1e20);
  s.setString("numberText", "42");
  s.setString("word", "4x");
  s.setBool("bool", true);
  s.setInt("O7ES", 3);
  s.setString("O7ES", "now a text");  // the last write decides the type

  EXPECT_EQ(s.getDouble("int"), 5.0);
  EXPECT_EQ(s.getFloat("int"), 5.0f);
  EXPECT_TRUE(s.getBool("int"));
  EXPECT_EQ(s.getInt("double"), -2);  // truncated, as a cast would
  // 1e20 does not fit an int, and a plain cast of it would be undefined behaviour, so the result
  // is clamped to the largest int.
  EXPECT_EQ(s.getInt("hugeDouble"), std::numeric_limits<int>::max());
  EXPECT_EQ(s.getFloat("hugeDouble"), 1e20f);
  EXPECT_EQ(s.getInt("numberText"), 42);
  // Text must be a number to its end: "4x" is not read as 4 but falls back to the default -1.
  EXPECT_EQ(s.getInt("word", -1), -1);
  // The conversion does not go the other way: an int is not turned into text.
  EXPECT_EQ(s.getString("int", "none"), "none");
  EXPECT_EQ(s.getInt("bool"), 1);
  EXPECT_EQ(s.getString("O7ES"), "now a text");
}

// ---- the file ----------------------------------------------------------------------------

TEST(SettingsStoreTest, OneFilePerInstallationInWalModeMarkedAsOurs) {
  ScratchFolder folder;
  // Neither of these two folders exists yet, so the store has to create the whole chain.
  const auto saveFolder = folder / "nested" / "lumetide";
  {
    SettingsStore store(saveFolder);
    EXPECT_EQ(store.filePath(), saveFolder / SettingsStore::kFileName);
    store.setInt("O7ES", 1);
    ASSERT_TRUE(store.flush());
  }
  const auto file = saveFolder / SettingsStore::kFileName;
  // The journal mode and the application id are kept in the database file itself, which is why a
  // separate plain connection can see them after the store has closed.
  EXPECT_EQ(rawText(file, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(rawText(file, "PRAGMA application_id"), std::to_string(SettingsStore::kApplicationId));
  EXPECT_EQ(rawText(file, "SELECT value FROM settings WHERE key = 'O7ES'"), "1");
}

// The order of precedence is the game's own variable, used as it is, then the XDG folder plus the
// game name, then the home folder's .local/share plus the game name. An empty variable counts as
// unset, and a relative XDG path is ignored.
TEST(SettingsStoreTest, DefaultSaveFolderFollowsTheEnvironment) {
  struct Case {
    const char* saveDir;
    const char* xdg;
    const char* home;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"/saves/here", "/xdg", "/home/p", "/saves/here"},
      {nullptr, "/xdg", "/home/p", "/xdg/testgame"},
      {"", "/xdg", "/home/p", "/xdg/testgame"},
      {nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/testgame"},
      {nullptr, nullptr, "/home/p", "/home/p/.local/share/testgame"},
  };
  // Copies the value, because the pointer from getenv may become invalid once setenv or unsetenv
  // runs.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const char* names[] = {"TESTGAME_SAVE_DIR", "XDG_DATA_HOME", "HOME"};
  std::optional<std::string> before[3];
  for (int n = 0; n < 3; ++n) before[n] = saved(names[n]);
  for (const Case& c : cases) {
    const char* values[] = {c.saveDir, c.xdg, c.home};
    for (int n = 0; n < 3; ++n) {
      // A null entry removes the variable while "" sets it to empty, which keeps those two cases
      // distinct.
      values[n] ? setenv(names[n], values[n], 1) : unsetenv(names[n]);
    }
    EXPECT_EQ(SettingsStore::defaultSaveFolder("TESTGAME_SAVE_DIR", "testgame"), c.expected)
        << (c.saveDir ? c.saveDir : "-") << " " << (c.xdg ? c.xdg : "-");
  }
  // The environment belongs to the whole process, so it is put back for later tests. A variable
  // that was unset before is unset again, not set to empty.
  for (int n = 0; n < 3; ++n) {
    before[n] ? setenv(names[n], before[n]->c_str(), 1) : unsetenv(names[n]);
  }
}

// ---- files that are not a store ----------------------------------------------------------

std::string realStoreBytes(int keys) {
  // Produces the bytes of a genuine store file. The store is closed before the read, because in
  // WAL mode recent pages may still sit in the journal, and SQLite folds them into the main file
  // when the last connection closes.
  ScratchFolder folder;
  {
    SettingsStore store(folder.path());
    for (int n = 0; n < keys; ++n)
      store.setString("key" + std::to_string(n), std::string(500, 'v'));
    EXPECT_TRUE(store.flush());
  }
  return readFile(folder / SettingsStore::kFileName);
}

// Returns a sound SQLite file that the store did not create, for cases where the format is right
// but the content is not a store.
std::string foreignDatabase(const char* sql) {
  ScratchFolder folder;
  rawSql(folder / "other.db", sql);
  return readFile(folder / "other.db");
}

TEST(SettingsStoreTest, AFileThatIsNotAStoreIsMovedAsideAndAFreshStoreStarts) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string noise(8192, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  const std::string store = realStoreBytes(200);
  std::string damaged = store;
  // Offset of the last 4096-byte page. Its first 8 bytes are kept and the other 4088 become 0xff,
  // so the page still begins as it did but its content is ruined.
  const std::size_t lastPage = damaged.size() - 4096;
  std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(lastPage) + 8, damaged.end(), '\xff');
  struct Case {
    const char* name;
    std::string bytes;
    bool salvages = false;  // some values are still readable and carried over
  };
  // Only the two cases cut or damaged from a real store expect recovered values. The header-only
  // case keeps the 100-byte SQLite file header and no rows, so nothing can be carried over from
  // it.
  const Case cases[] = {
      {"text", "this is not a database\n"},
      {"noise", noise},
      {"zeros", std::string(4096, '\0')},
      {"header only", store.substr(0, 100)},
      {"truncated store", store.substr(0, store.size() / 2), true},
      {"damaged page", damaged, true},
      {"other app's database",
       foreignDatabase("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine');")},
      {"our mark without our table",
       foreignDatabase("PRAGMA application_id = 1280136260; CREATE TABLE other (x);")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const auto file = folder / SettingsStore::kFileName;
    writeFile(file, c.bytes);
    LogCapture logs;
    {
      // The constructor alone detects the bad file, moves it aside and recovers what it can. The
      // store is open and usable at once.
      SettingsStore s(folder.path());
      ASSERT_TRUE(s.isOpen());
      EXPECT_TRUE(logs.has(LogLevel::Error, {"is not a valid settings store", "moved it to",
                                             "settings.sqlite3.broken-1"}))
          << logs.text();
      // Whatever could be read from a damaged store of ours is its real content.
      int salvaged = 0;
      for (int n = 0; n < 200; ++n) {
        const std::string key = "key" + std::to_string(n);
        if (s.contains(key)) {
          ++salvaged;
          EXPECT_EQ(s.getString(key), std::string(500, 'v'));
        }
      }
      // Works in both directions: a damaged store must give up some values, and the other files
      // must give none.
      EXPECT_EQ(salvaged > 0, c.salvages) << salvaged;
      // Recovered values are pending writes in the new store. They reach the new file only with
      // the flush below, and are lost if the game ends before it.
      EXPECT_EQ(s.pendingWriteCount(), static_cast<std::size_t>(salvaged));
      ASSERT_TRUE(s.movedAside());
      EXPECT_EQ(s.movedAside()->path, folder / "settings.sqlite3.broken-1");
      EXPECT_EQ(s.movedAside()->valuesRecovered, static_cast<std::size_t>(salvaged));
      s.setInt("O7ES", 2);
      ASSERT_TRUE(s.flush());
    }
    // The moved file must match byte for byte, so looking for values in it must not have altered
    // it.
    EXPECT_EQ(readFile(folder / "settings.sqlite3.broken-1"), c.bytes) << "the old file changed";
    SettingsStore reopened(folder.path());
    EXPECT_EQ(reopened.getInt("O7ES"), 2);
    EXPECT_FALSE(reopened.movedAside()) << "a sound file stays where it is";
    if (c.salvages) {
      EXPECT_TRUE(logs.has(LogLevel::Error, {"values that could still be read"})) << logs.text();
      // Read from the reopened store, which proves that the recovered values were written to the
      // new file and not just held in memory.
      EXPECT_TRUE(reopened.contains("key0"));
    }
  }
}

// The number in the name rises until it is free: the first broken file takes broken-1 and the
// second broken-2. Opening is enough to trigger the move, hence the stores that are created and
// dropped at once.
TEST(SettingsStoreTest, MovingAsideNeverReplacesAnEarlierBrokenFile) {
  ScratchFolder folder;
  const auto file = folder / SettingsStore::kFileName;
  writeFile(file, "first");
  { SettingsStore s(folder.path()); }
  writeFile(file, "second");
  { SettingsStore s(folder.path()); }
  EXPECT_EQ(readFile(folder / "settings.sqlite3.broken-1"), "first");
  EXPECT_EQ(readFile(folder / "settings.sqlite3.broken-2"), "second");
}

// ---- the file lost while the game runs ---------------------------------------------------

TEST(SettingsStoreTest, ASaveFileRemovedOrReplacedWhileTheGameRunsIsWrittenAgainAtTheNextFlush) {
  namespace fs = std::filesystem;
  // This is a perfectly valid store file with ten other keys. Checking validity would not reveal
  // the swap; the running store has to notice that the content is not its own.
  const std::string otherSave = realStoreBytes(10);
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> damage;
    std::string keptAside;  // what the store must move aside, untouched; empty: nothing there
  };
  const Case cases[] = {
      {"removed with its journal",
       [](const fs::path& file) {
         // Removes the main file together with the write-ahead log and shared-memory files that
         // SQLite keeps beside it.
         for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
       },
       ""},
      {"garbage written over it", [](const fs::path& file) { writeFile(file, "garbage"); },
       "garbage"},
      {"another game's save copied over it",
       [&](const fs::path& file) { writeFile(file, otherSave); }, otherSave},
      {"another game's save moved over it",
       [&](const fs::path& file) {
         // A rename puts a different file at the path while the store's open handle still refers
         // to the old one. The case above instead changes the bytes of the file that is already
         // open.
         writeFile(file.string() + ".other", otherSave);
         fs::rename(file.string() + ".other", file);
       },
       otherSave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const auto file = folder / SettingsStore::kFileName;
    LogCapture logs;
    SettingsStore store(folder.path());
    store.setInt("O7ES", 5);
    store.setString("CHARANAME", "ぴよ");
    ASSERT_TRUE(store.flush());
    store.setInt("N789", 1);
    ASSERT_TRUE(store.flush());

    c.damage(file);
    // Only this key is pending, yet the flush must write all three. The values saved earlier have
    // to come from the store's memory, since the file that held them is gone.
    store.setInt("N789", 2);
    ASSERT_TRUE(store.flush());
    // The second flush after the damage must be an ordinary one; the count below would show a
    // repeated loss report.
    store.setInt("OUIK", 1);
    ASSERT_TRUE(store.flush());

    // Reads with plain SQL, so values that the store merely remembers do not count. The subquery
    // sorts the keys, which puts O7ES before OUIK because '7' sorts before 'U'.
    EXPECT_EQ(rawText(file,
                      "SELECT group_concat(key || '=' || value, ' ') FROM "
                      "(SELECT * FROM settings ORDER BY key)"),
              "CHARANAME=ぴよ N789=2 O7ES=5 OUIK=1");
    int lines = 0;
    for (const auto& line : logs.lines()) {
      // Adds 1 for each matching line, so the total shows that the loss was reported exactly once.
      lines += line.message.find("while the game ran") != std::string::npos;
    }
    EXPECT_EQ(lines, 1) << logs.text();
    EXPECT_TRUE(logs.has(LogLevel::Error, {"writing the 3 values this game holds"})) << logs.text();
    if (!c.keptAside.empty()) {
      EXPECT_EQ(readFile(folder / "settings.sqlite3.broken-1"), c.keptAside);
    }
  }
}

TEST(SettingsStoreTest, TwoStoresOfOneGameInTheSameFolderNeverTakeEachOthersWritesForALoss) {
  ScratchFolder folder;
  LogCapture logs;
  // Held by pointer so that it can be destroyed before the second store, in the middle of the
  // test.
  auto first = std::make_unique<SettingsStore>(folder.path());
  SettingsStore second(folder.path());
  // Each flush changes the file behind the other store's back. A change made by another store of
  // the same game must not look like a replaced file.
  for (int n = 0; n < 50; ++n) {
    first->setInt("a" + std::to_string(n), n);
    ASSERT_TRUE(first->flush());
    second.setInt("b" + std::to_string(n), n);
    ASSERT_TRUE(second.flush());
  }
  first.reset();  // its last checkpoint changes the file under the other
  second.setInt("O7ES", 3);
  ASSERT_TRUE(second.flush());
  EXPECT_FALSE(logs.has(LogLevel::Error, {"while the game ran"})) << logs.text();
  SettingsStore reopened(folder.path());
  EXPECT_EQ(reopened.getInt("a49"), 49);
  EXPECT_EQ(reopened.getInt("b49"), 49);
}

// ---- disks that refuse writes ------------------------------------------------------------

TEST(SettingsStoreTest, AnUnusableSaveFolderKeepsValuesInMemoryAndTheNextFlushRetries) {
  ScratchFolder folder;
  // A regular file stands where a parent folder is needed. Creating the folder then fails even for
  // root, whom permissions would not stop.
  const auto blocker = folder / "saves";
  writeFile(blocker, "a file where the folder should be");
  LogCapture logs;
  SettingsStore store(blocker / "lumetide");
  EXPECT_FALSE(store.isOpen());
  EXPECT_TRUE(logs.has(LogLevel::Error, {"cannot create the save folder"}));

  store.setInt("O7ES", 9);
  store.setString("CHARANAME", "ぴよ");
  EXPECT_FALSE(store.flush());
  EXPECT_TRUE(logs.has(LogLevel::Error, {"flush failed", "2 writes stay in memory"}));
  EXPECT_EQ(store.getInt("O7ES"), 9);
  EXPECT_EQ(store.pendingWriteCount(), 2u);

  // With the obstacle gone, flush itself creates the folder, opens the database and writes the two
  // pending values; no new store object is needed.
  std::filesystem::remove(blocker);
  ASSERT_TRUE(store.flush());
  EXPECT_TRUE(store.isOpen());
  SettingsStore reopened(blocker / "lumetide");
  EXPECT_EQ(reopened.getInt("O7ES"), 9);
  EXPECT_EQ(reopened.getString("CHARANAME"), "ぴよ");
}

// Imitates a full disk with a file size limit. The limit holds for the whole process, so it is set
// in a child and cannot disturb the other tests.
TEST(SettingsStoreTest, AFullDiskFailsTheFlushKeepsValuesAndTheNextFlushRetries) {
  ScratchFolder folder;
  const int code = runInChild([&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing us
    LogCapture logs;
    SettingsStore store(folder.path());
    store.setString("CHARANAME", "ぴよ");
    CHILD_CHECK(store.flush());

    rlimit normal{};
    getrlimit(RLIMIT_FSIZE, &normal);
    rlimit full = normal;
    // Lowers only the soft limit, so it can be raised again later without privileges. The
    // 300000-byte text cannot fit within 32 KiB.
    full.rlim_cur = 32 * 1024;
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &full) == 0);
    store.setString("big", std::string(300000, 'b'));
    store.setInt("O7ES", 7);
    CHILD_CHECK(!store.flush());
    CHILD_CHECK(
        logs.has(LogLevel::Error, {"flush of 2 writes", "failed", "next flush tries again"}));
    CHILD_CHECK(store.getInt("O7ES") == 7 && store.getString("big").size() == 300000);
    // A repeated failure must neither drop the pending writes nor count them twice.
    CHILD_CHECK(!store.flush());
    CHILD_CHECK(store.pendingWriteCount() == 2);

    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &normal) == 0);
    CHILD_CHECK(store.flush());
    CHILD_CHECK(store.pendingWriteCount() == 0);
    return 0;
  });
  ASSERT_EQ(code, 0);
  // Opened in the parent after the child has ended, so the values can only come from the file.
  SettingsStore reopened(folder.path());
  EXPECT_EQ(reopened.getString("CHARANAME"), "ぴよ");
  EXPECT_EQ(reopened.getInt("O7ES"), 7);
  EXPECT_EQ(reopened.getString("big").size(), 300000u);
}

TEST(SettingsStoreTest, AReadOnlyStoreFailsTheFlushAndIsLeftAlone) {
  ScratchFolder folder;
  const auto saves = folder / "saves";
  const auto file = saves / SettingsStore::kFileName;
  {
    SettingsStore store(saves);
    store.setInt("O7ES", 5);
    ASSERT_TRUE(store.flush());
  }
  const std::string before = readFile(file);
  namespace fs = std::filesystem;
  // Others may pass through the outer folder, so the child can still reach the saves after it has
  // changed its user id.
  fs::permissions(folder.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // With no write permission on the folder either, SQLite cannot create its side files there and
  // the store cannot rename anything.
  fs::permissions(saves, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  // The group is changed before the user, because a process that has given up root may no longer
  // change its group. The code 77 means that this was refused, and the parent turns it into a
  // skip.
  const int code = runInChild([&] {
    // Root writes through permissions: become nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
    LogCapture logs;
    SettingsStore store(saves);
    store.setInt("O7ES", 6);
    CHILD_CHECK(!store.flush());
    CHILD_CHECK(logs.has(LogLevel::Error, {"flush failed", "1 writes stay in memory"}));
    // Being unable to write must not be mistaken for damage, which would send a good save aside.
    CHILD_CHECK(!logs.has(LogLevel::Error, {"not a valid settings store"}));
    CHILD_CHECK(store.getInt("O7ES") == 6);
    CHILD_CHECK(!store.flush());
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "cannot drop root privileges here";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(readFile(file), before);
  // Nothing in the folder carries the name of a file moved aside.
  for (const auto& entry : fs::directory_iterator(saves)) {
    EXPECT_EQ(entry.path().filename().string().find(".broken-"), std::string::npos);
  }
}

// ---- a store that could not open at start ---------------------------------------------

TEST(SettingsStoreTest, AStoreThatCouldNotOpenAtStartNeverOverwritesTheSavedGameItFindsLater) {
  // Pairs a readable name with the SQLite code that opening should fail with. The outcome must be
  // the same for all four codes.
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {{"full disk", SQLITE_FULL},
                        {"I/O error", SQLITE_IOERR},
                        {"busy file", SQLITE_BUSY},
                        {"permissions", SQLITE_CANTOPEN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    {
      SettingsStore saved(folder.path());
      saved.setInt("O7ES", 6);
      saved.setFloat("OUIK", 40.5f);
      saved.setBool("N789", true);
      ASSERT_TRUE(saved.flush());
    }
    const std::string before = readFile(folder / SettingsStore::kFileName);
    LogCapture logs;
    {
      // While this object is active, opening fails with the given code, so the store starts
      // without knowing what the file holds.
      testing::FailingOpens failing(c.code);
      SettingsStore store(folder.path());
      EXPECT_FALSE(store.isOpen());
      EXPECT_FALSE(store.hasReadFile());
      // What a new game would write.
      store.setBool("N789", true);
      // These values differ from the saved 6 and 40.5, so an overwrite would be visible.
      store.setInt("O7ES", 1);
      store.setFloat("OUIK", 0.0f);
      EXPECT_FALSE(store.flush());
      // Opening works from here on. The flush now finds a saved game that was never read, and has
      // to refuse instead of replacing 6 with 1.
      failing.heal();
      EXPECT_FALSE(store.flush()) << "the saved game was not read: it must win";
      // The refusal is lasting: a further flush does not get through, and canSave reports it.
      EXPECT_FALSE(store.flush());
      EXPECT_FALSE(store.canSave());
      EXPECT_TRUE(logs.has(LogLevel::Error, {"holds a saved game", "never overwrite it"}))
          << logs.text();
    }
    // Compared after the inner scope, so closing the refused store must not have touched the file
    // either.
    EXPECT_EQ(readFile(folder / SettingsStore::kFileName), before);
    SettingsStore reopened(folder.path());
    EXPECT_EQ(reopened.getInt("O7ES"), 6);
    EXPECT_FLOAT_EQ(reopened.getFloat("OUIK"), 40.5f);
  }
}

// The counterpart of the test above: the start fails in the same way, but no saved game exists, so
// the first flush that can open the file may write.
TEST(SettingsStoreTest, AStoreThatCouldNotOpenAtStartSavesOnceItFindsNoSavedGame) {
  ScratchFolder folder;
  testing::FailingOpens failing(SQLITE_FULL);
  SettingsStore store(folder.path());
  store.setInt("O7ES", 1);
  EXPECT_FALSE(store.flush());
  failing.heal();
  ASSERT_TRUE(store.flush()) << "a new installation: nothing to keep";
  // True although there was no file to read: what matters is that the store now knows there is
  // nothing it could overwrite.
  EXPECT_TRUE(store.hasReadFile());
  EXPECT_TRUE(store.canSave());
  store.setInt("O7ES", 2);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(SettingsStore(folder.path()).getInt("O7ES"), 2);
}

// ---- damaged files give up what their pages still hold ---------------------------------

// A store of many values of every kind (some long enough for overflow pages), closed cleanly.
struct SavedValue {
  enum Kind { Int, Double, Text } kind;
  // Also holds the int values; a double represents each 32-bit int exactly, so comparing them as
  // doubles loses nothing.
  double number = 0;
  std::string text;
};

// Cycles through four kinds of value by n % 4 and returns what it wrote as the reference. For n =
// 0 the int is -4000000, for n = 4 it is -3968324. The local store closes on return, so the caller
// may then read the file as a whole.
std::map<std::string, SavedValue> writeManyValues(const std::filesystem::path& folder, int count) {
  std::map<std::string, SavedValue> values;
  SettingsStore store(folder);
  for (int n = 0; n < count; ++n) {
    const std::string key = "K" + std::to_string(n);
    SavedValue v;
    switch (n % 4) {
      case 0:
        v = {SavedValue::Int, static_cast<double>(n * 7919 - 4000000), {}};
        store.setInt(key, static_cast<int>(v.number));
        break;
      case 1:
        // A quarter has an exact binary form, so these doubles can be compared for equality.
        v = {SavedValue::Double, n + 0.25, {}};
        store.setDouble(key, v.number);
        break;
      case 2:
        v = {SavedValue::Text, 0, "なまえ" + std::to_string(n)};
        store.setString(key, v.text);
        break;
      default:
        // Mostly 500 characters, but 6000 for n = 3, 103, 203 and so on, which is more than a
        // 4096-byte page and must spill into overflow pages.
        v = {SavedValue::Text, 0,
             std::string(n % 100 == 3 ? 6000 : 500, static_cast<char>('a' + n % 26))};
        store.setString(key, v.text);
        break;
    }
    values[key] = v;
  }
  EXPECT_TRUE(store.flush());
  return values;
}

// How many of `values` the store holds; every one it holds must be exactly right.
int countExact(const SettingsStore& store, const std::map<std::string, SavedValue>& values) {
  int found = 0;
  for (const auto& [key, v] : values) {
    // A missing key is only left out of the count, since damage may cost values. A value that is
    // present but wrong fails the test.
    if (!store.contains(key)) continue;
    ++found;
    if (v.kind == SavedValue::Text) {
      EXPECT_EQ(store.getString(key), v.text) << key;
    } else {
      EXPECT_EQ(store.getDouble(key), v.number) << key;
    }
  }
  return found;
}

TEST(SettingsStoreTest, ADamagedStoreGivesUpEveryValueItsSurvivingPagesHold) {
  constexpr int kValues = 1570;
  ScratchFolder original;
  const auto values = writeManyValues(original.path(), kValues);
  const std::string bytes = readFile(original / SettingsStore::kFileName);
  // With more than 50 pages, one lost page is a small share of the data, which the tight bounds
  // below depend on.
  ASSERT_GT(bytes.size(), 50u * 4096);
  std::string damaged = bytes;
  // Integer division puts the offset on a page boundary: for a file of 81 pages it gives page
  // index 40, offset 163840. The noise then ruins exactly one page.
  const std::size_t middle = (bytes.size() / 4096 / 2) * 4096;
  std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(middle),
            damaged.begin() + static_cast<std::ptrdiff_t>(middle + 4096), '\xff');
  std::string pageOneLost = bytes;
  // Keeps the 100-byte file header but clears the remainder of page one, where SQLite stores the
  // schema that tells where the table begins. The rows have to be found without it.
  std::fill(pageOneLost.begin() + 100, pageOneLost.begin() + 4096, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    int atLeast;
  };
  // The bounds work out to 628 of 1570 values for the half file and 1558 for the two cases with a
  // single lost page.
  const Case cases[] = {
      // Half the pages are gone: the rows on the surviving half remain.
      {"truncated to half", bytes.substr(0, bytes.size() / 2), kValues * 2 / 5},
      // One page is noise: only its own rows are lost.
      {"one damaged page", damaged, kValues - 12},
      {"first page lost", pageOneLost, kValues - 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    writeFile(folder / SettingsStore::kFileName, c.bytes);
    LogCapture logs;
    SettingsStore store(folder.path());
    ASSERT_TRUE(store.isOpen());
    const int found = countExact(store, values);
    EXPECT_GE(found, c.atLeast);
    // The number in the log must equal the number counted here, so the report can be relied on
    // when it differs from case to case.
    EXPECT_TRUE(logs.has(LogLevel::Error, {"moved it to", std::to_string(found) + " values"}))
        << logs.text();
    // The damage is summed up in at most two lines, not logged for each bad page or lost value.
    EXPECT_LE(logs.countAtLeast(LogLevel::Warning), 2u) << logs.text();
    ASSERT_TRUE(store.flush());
    // The same count from a new store shows that the flush wrote the recovered values and not just
    // new ones.
    EXPECT_EQ(countExact(SettingsStore(folder.path()), values), found) << "kept in the new file";
  }
}

// Asks only that the store opens, accepts a value and flushes, whatever the bytes are. Recovered
// texts are not compared, because noise inside a text can change it without breaking the file's
// structure.
TEST(SettingsStoreTest, ASaveDamagedAtRandomIsReadSafely) {
  ScratchFolder original;
  writeManyValues(original.path(), 400);
  const std::string bytes = readFile(original / SettingsStore::kFileName);
  std::mt19937 rng(11);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    std::string damaged = bytes;
    // Bursts of noise anywhere, page headers and cell pointers included.
    for (int burst = 0; burst < 6; ++burst) {
      const std::size_t at = rng() % damaged.size();
      // A burst is 1 to 64 bytes long and is cut short at the end of the file.
      const std::size_t length = std::min<std::size_t>(1 + rng() % 64, damaged.size() - at);
      for (std::size_t i = 0; i < length; ++i) damaged[at + i] = static_cast<char>(rng());
    }
    // Rounds 0, 5, 10, 15 and 20 also lose their tail; the new length may be anything from 0 to
    // one byte less than before.
    if (round % 5 == 0) damaged.resize(rng() % damaged.size());
    ScratchFolder folder;
    writeFile(folder / SettingsStore::kFileName, damaged);
    LogCapture logs;
    SettingsStore store(folder.path());
    store.setInt("O7ES", 3);
    EXPECT_TRUE(store.flush());
  }
}

// ---- a save folder that refuses writes ---------------------------------------------------

TEST(SettingsStoreTest, AReadOnlySaveFolderIsReadAsItIsAndNothingIsWrittenToIt) {
  ScratchFolder folder;
  const auto saves = folder / "saves";
  namespace fs = std::filesystem;
  // Open to everybody, so the child can create the saves folder after giving up root. It then owns
  // the files and may change their permissions itself.
  fs::permissions(folder.path(), fs::perms::all);
  const int code = runInChild([&] {
    // Root writes through permissions: become nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
    // With an error code the filesystem calls report failure through CHILD_CHECK instead of
    // throwing out of the child.
    std::error_code ec;
    {
      SettingsStore store(saves);
      store.setInt("O7ES", 5);
      store.setString("CHARANAME", "ぴよ");
      CHILD_CHECK(store.flush());
    }
    const auto file = saves / SettingsStore::kFileName;
    const std::string before = readFile(file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    ec);
    CHILD_CHECK(!ec);
    fs::permissions(saves,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    ec);
    CHILD_CHECK(!ec);
    LogCapture logs;
    {
      SettingsStore store(saves);
      CHILD_CHECK(store.getInt("O7ES") == 5);
      CHILD_CHECK(store.getString("CHARANAME") == "ぴよ");
      // Reading succeeded and saving is impossible, and the store reports the two separately.
      CHILD_CHECK(store.hasReadFile() && store.isReadOnly() && !store.canSave());
      store.setInt("O7ES", 6);
      CHILD_CHECK(!store.flush());
      // The second failed flush adds no log line, which the count of 2 below confirms.
      CHILD_CHECK(!store.flush());
      // The new value still counts for the running game, although the file keeps 5.
      CHILD_CHECK(store.getInt("O7ES") == 6);
      CHILD_CHECK(logs.has(LogLevel::Error, {"refuses writes", "read 2 saved values"}));
      CHILD_CHECK(logs.countAtLeast(LogLevel::Warning) == 2);  // the cause, and one flush line
    }
    CHILD_CHECK(readFile(file) == before);
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(saves, ec)) entries += entry.exists() ? 1u : 0u;
    CHILD_CHECK(entries == 1);  // no journal, no lock file, nothing moved aside
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(code, 0);
}

// ---- a save path too long for SQLite -----------------------------------------------------

TEST(SettingsStoreTest, ASavePathLongerThanSQLiteOpensSaysWhatIsWrong) {
  ScratchFolder folder;
  // The loop below adds folders with 60-letter names until the path has at least 600 bytes. Each
  // name is short enough for common filesystems, so it is the total length that stands in the way.
  std::filesystem::path deep = folder.path();
  while (deep.string().size() < 600) deep /= std::string(60, 'd');
  LogCapture logs;
  SettingsStore store(deep);
  EXPECT_FALSE(store.isOpen());
  EXPECT_TRUE(logs.has(LogLevel::Error, {"bytes long", "SQLite opens at most", "shorter"}))
      << logs.text();
  store.setInt("O7ES", 2);
  EXPECT_FALSE(store.flush());
  EXPECT_FALSE(store.flush());
  // The value stays usable in memory even though this path can never be opened.
  EXPECT_EQ(store.getInt("O7ES"), 2);
  EXPECT_LE(logs.countAtLeast(LogLevel::Warning), 2u) << "said once, not at every flush";
}

// ---- two games on one save folder --------------------------------------------------------

TEST(SettingsStoreTest, ASecondGameOnTheSameSaveFolderNeitherReadsNorWritesIt) {
  // Two processes are needed here, since stores within one process may share a folder, as earlier
  // tests do.
  ScratchFolder folder;
  {
    SettingsStore saved(folder.path());
    saved.setInt("O7ES", 4);
    ASSERT_TRUE(saved.flush());
  }
  // The first pipe tells the parent that the child's store is open; the second tells the child
  // that it may end.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  std::fflush(nullptr);
  const pid_t first = fork();
  if (first == 0) {
    // Opened after the fork, so the child process itself is the one holding the folder.
    SettingsStore store(folder.path());
    char byte = store.getInt("O7ES") == 4 ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Blocks until the parent has finished its checks, which keeps the store open for that whole
    // time.
    if (read(done[0], &byte, 1) != 1) _exit(1);
    // Skips the store's destructor, so the folder must become free through the end of the process
    // alone, as after a crash.
    _exit(0);
  }
  char byte = 0;
  // Waits for the child's byte before going on; otherwise the second store might open first and
  // find the folder free. The byte is 'y' only if the child read the saved 4.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  const std::string before = readFile(folder / SettingsStore::kFileName);
  {
    LogCapture logs;
    SettingsStore second(folder.path());
    EXPECT_TRUE(second.heldByAnotherGame());
    EXPECT_FALSE(second.contains("O7ES")) << "nothing read";
    second.setInt("O7ES", 9);
    // Nothing was read and nothing may be written, so the other game's progress cannot be replaced
    // by 9.
    EXPECT_FALSE(second.flush());
    EXPECT_TRUE(logs.has(LogLevel::Error, {"already running"})) << logs.text();
  }
  EXPECT_EQ(readFile(folder / SettingsStore::kFileName), before);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  // The child must have ended before the last store opens, or the folder could still count as
  // held.
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  // Once the first game has gone, the folder is free again.
  SettingsStore after(folder.path());
  // The first game's hold has gone with its process, and the saved 4 is intact.
  EXPECT_FALSE(after.heldByAnotherGame());
  EXPECT_EQ(after.getInt("O7ES"), 4);
}

}  // namespace
}  // namespace engine

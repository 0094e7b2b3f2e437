#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The game's saved state: a typed key-value store kept in one SQLite file per installation.
//
// A write changes the value in memory at once (reads see it) and reaches the disk only at
// `flush`, which commits every pending write in one durable transaction (WAL journal,
// synchronous=FULL). A kill at any moment keeps every flushed write and never corrupts the file.
// A file that is not a store is renamed aside and a fresh store starts; a damaged store of ours
// first gives up every value its surviving pages still hold. While the disk refuses writes (full,
// missing folder), values stay in memory and each flush tries again. A save folder or file that
// refuses writes is read as it is and nothing is written to it.
//
// Values written before the file could ever be read (it would not open at start) never
// overwrite it: if it turns out to hold a saved game, that game wins and this run saves nothing.
//
// A save file removed, overwritten or replaced while the game runs is noticed at the next flush:
// whatever is at the path then is moved aside and every value the store holds goes into a new
// file (one log line).
//
// The store holds a lock on its save folder while it lives, so two running games never share it.
//
// Main thread only.
class SettingsStore {
 public:
  static constexpr std::string_view kFileName = "settings.sqlite3";
  // Written into the file header so a foreign SQLite file is never taken for ours ("LMTD").
  static constexpr std::int32_t kApplicationId = 0x4C4D5444;
  static constexpr std::int32_t kSchemaVersion = 1;

  // An application's default save folder, by the names its host gives: $<variable>, else
  // $XDG_DATA_HOME/<folderName>, else ~/.local/share/<folderName>; empty without any of them.
  static std::filesystem::path defaultSaveFolder(const char* variable, std::string_view folderName);

  // Opens the store in `saveFolder`, creating the folder when it is missing. An empty path keeps
  // the settings in memory only.
  explicit SettingsStore(std::filesystem::path saveFolder);
  // Writes not yet flushed are dropped (with a warning): only `flush` writes to disk.
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Absent keys read as `defaultValue`. A number stored under another numeric type converts;
  // a text read as a number is parsed whole, else `defaultValue`; a number read as text gives
  // `defaultValue`.
  bool getBool(std::string_view key, bool defaultValue = false) const;
  int getInt(std::string_view key, int defaultValue = 0) const;
  // An int key holding a time keeps all 64 bits (past 2038).
  std::int64_t getInt64(std::string_view key, std::int64_t defaultValue = 0) const;
  float getFloat(std::string_view key, float defaultValue = 0.0f) const;
  double getDouble(std::string_view key, double defaultValue = 0.0) const;
  std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
  bool contains(std::string_view key) const;

  void setBool(std::string_view key, bool value);
  void setInt(std::string_view key, int value);
  void setInt64(std::string_view key, std::int64_t value);
  void setFloat(std::string_view key, float value);
  void setDouble(std::string_view key, double value);
  void setString(std::string_view key, std::string_view value);

  // Commits every pending write in one transaction and waits until it is on disk. On failure
  // the reason is logged, the values stay pending and the next flush tries again.
  [[nodiscard]] bool flush();

  std::size_t pendingWriteCount() const { return pending_.size(); }
  // Counters for benchmarks: values set, flushes that committed something, and the time those
  // commits took.
  struct Stats {
    std::uint64_t writes = 0;
    std::uint64_t commits = 0;
    std::uint64_t commitNanoseconds = 0;
  };
  const Stats& stats() const { return stats_; }
  // False while the file could not be opened; values then live in memory only.
  bool isOpen() const { return db_ != nullptr; }
  // Whether the file's content is in memory: read (or created) at some open.
  bool hasReadFile() const { return fileRead_; }
  // Whether writes can reach the disk: false while the store is read-only, held by another
  // game, kept off a saved game it could not read at start, or not open.
  bool canSave() const { return db_ != nullptr && refusal_ == Refusal::None; }
  // Another running game holds the save folder; this store neither reads nor writes the file.
  bool heldByAnotherGame() const { return refusal_ == Refusal::HeldElsewhere; }
  // The save folder or file refuses writes; what it held was read.
  bool isReadOnly() const { return refusal_ == Refusal::ReadOnly; }
  const std::filesystem::path& filePath() const { return filePath_; }
  // A file that could not be read as a store, moved aside when this store opened it, and how
  // many of its values were recovered into the fresh store.
  struct MovedAside {
    std::filesystem::path path;
    std::size_t valuesRecovered = 0;
  };
  const std::optional<MovedAside>& movedAside() const { return movedAside_; }

 private:
  using Value = std::variant<std::int64_t, double, std::string>;
  // Hashed: the game reads its values by key every frame. The keys are a few letters, where an
  // inline FNV-1a costs less than the library's out-of-line hash.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      std::uint64_t h = 14695981039346656037ull;
      for (const char c : key) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      }
      return static_cast<std::size_t>(h);
    }
  };
  using Values = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;
  // Why flushes write nothing, for the rest of the run (ReadOnly: until the disk allows it).
  enum class Refusal { None, ReadOnly, HeldElsewhere, KeptOffSavedGame, PathTooLong };

  void set(std::string_view key, Value value);
  const Value* find(std::string_view key) const;
  bool open();
  void close();
  enum class OpenOutcome { Ready, NotAStore, Damaged, Failed, KeptOff };
  OpenOutcome openConnection(bool readOnly, Values& fileValues, std::string& reason);
  bool lockFolder();
  void unlockFolder();
  bool folderRefusesWrites(std::string& reason) const;
  void openReadOnly(const std::string& why);
  bool readRows(Values& out, std::string& reason);
  OpenOutcome adopt(Values fileValues);
  void salvage(Values& out);
  bool renameAside(std::filesystem::path& aside, std::string& error);
  bool moveAside(std::string_view reason);
  bool sharesFolder() const;
  void recordFileStamps();
  std::string fileChange();
  bool writeAnew(std::string_view what);
  bool commitPending(std::string& reason, int& code);
  void rollback();

  std::filesystem::path folder_;
  std::filesystem::path filePath_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  Values values_;
  std::set<std::string, std::less<>> pending_;
  Stats stats_;
  std::uint64_t folderLock_ = 0;
  bool folderLocked_ = false;
  bool fileRead_ = false;
  Refusal refusal_ = Refusal::None;
  bool refusalLogged_ = false;
  std::optional<MovedAside> movedAside_;
  // The file the connection writes to and its WAL as last seen, to notice them removed or
  // replaced while the game runs.
  struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
  };
  FileStamp fileStamp_;
  FileStamp walStamp_;
  bool sharedAtLastCheck_ = false;
  // A checkpoint wrote into the file since its identity was last taken.
  bool checkpointed_ = false;
  // The WAL's path named another file (or none) when last looked at.
  bool walLost_ = false;
};

}  // namespace engine

// The player's saved game taken to another device (app.js): written out whole as one SQLite
// file, and a file brought in checked as the store checks the file it opens at start.
#include <emscripten/emscripten.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/SaveKeys.h"
#include "engine/storage/SettingsStore.h"
#include "hosts/web/WebSave.h"

extern "C" {

// The saved game as one file at `to`, the commits in its write-ahead log included; 1 when
// written. The store keeps its log's index in its own memory (exclusive locking), so a copy of
// the file and its log is read by a connection of its own, which replays the log.
EMSCRIPTEN_KEEPALIVE int lumetide_save_export(const char* to) {
  namespace fs = std::filesystem;
  const fs::path from = web::saveFolder() / engine::SettingsStore::kFileName;
  const fs::path copy = fs::path(to).parent_path() / "export-copy.sqlite3";
  std::error_code error;
  fs::remove(copy, error);
  fs::remove(copy.string() + "-wal", error);
  if (!fs::copy_file(from, copy, error)) return 0;
  const fs::path log = from.string() + "-wal";
  if (fs::exists(log, error) && !fs::copy_file(log, copy.string() + "-wal", error)) return 0;
  sqlite3* db = nullptr;
  int ok = 0;
  if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_stmt* vacuum = nullptr;
    if (sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &vacuum, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(vacuum, 1, to, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(vacuum) == SQLITE_DONE) {
      ok = 1;
    }
    sqlite3_finalize(vacuum);
  }
  sqlite3_close(db);
  fs::remove(copy, error);
  fs::remove(copy.string() + "-wal", error);
  return ok;
}

// Whether the store in `folder` (a file brought in, alone there) is a saved game: it opens and
// is read as it is, not damaged, foreign or moved aside, and it holds a creature.
EMSCRIPTEN_KEEPALIVE int lumetide_save_check(const char* folder) {
  engine::SettingsStore store{std::filesystem::path(folder)};
  const bool whole = store.isOpen() && store.hasReadFile() && !store.movedAside().has_value();
  return whole && store.contains(SaveKeys::kStage) && store.contains(SaveKeys::kCharacterName) ? 1
                                                                                               : 0;
}
}

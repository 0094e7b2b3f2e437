// The settings store opening a damaged or foreign save file: it must load it, salvage it or
// move it aside, never crash; and the store it leaves must still take a write.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <sqlite3.h>

#include "engine/storage/SettingsStore.h"
#include "fuzz/FuzzSupport.h"

namespace {
// Keys of the seed files, of every stored type.
constexpr std::string_view kKeys[] = {"O7ES", "OUIK", "CHARANAME", "N789", "O344", "absent"};
}  // namespace

// One process opens the files, one store at a time: SQLite's exclusive-lock VFS takes each lock
// once and keeps the WAL index in memory, where the default one spends a hundred fcntl calls and
// a shared mapping on every input. The store's code runs the same (its WAL, its checks).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sqlite3_vfs_register(sqlite3_vfs_find("unix-excl"), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const auto folder = fuzz::freshFolder("save");
  fuzz::writeFile(folder / engine::SettingsStore::kFileName, data, size);

  engine::SettingsStore store(folder);
  for (std::string_view key : kKeys) {
    (void)store.contains(key);
    (void)store.getBool(key);
    (void)store.getInt(key, -1);
    (void)store.getFloat(key);
    (void)store.getDouble(key);
    (void)store.getString(key, "none");
  }
  store.setInt("O7ES", 3);
  store.setString("CHARANAME", "fuzz");
  if (store.flush() && store.getInt("O7ES") != 3) __builtin_trap();
  return 0;
}

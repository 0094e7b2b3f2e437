// The settings store opening a damaged or foreign save file: it must load it, salvage it or
// move it aside, never crash; and the store it leaves must still take a write.
//
// Each input is opened exactly as the game opens its save: the store's own code, a real file
// in a real folder, SQLite's unix file handling. What this process changes is SQLite's
// surroundings, for speed: see LLVMFuzzerInitialize.

#include <sqlite3.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "engine/storage/SettingsStore.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Keys of the seed files, of every stored type.
constexpr std::string_view kKeys[] = {"O7ES", "OUIK", "CHARANAME", "N789", "O344", "absent"};

// SQLite's memory, kept on free lists by power-of-two size. The system's SQLite is built
// without its lookaside memory, so every statement it parses costs it hundreds of small
// mallocs; through ASan's allocator (its quarantine, a stack trace each) those were a quarter of
// an input's time. SQLite is not instrumented, so ASan only ever saw its allocations as sizes.
// Our code reads SQLite's memory only where the API hands it out (a column's text), and copies
// it at once. Large blocks still come from malloc each time, so -malloc_limit_mb sees them.
class PooledMemory {
 public:
  static sqlite3_mem_methods methods() {
    return {&allocate, &release, &reallocate, &sizeOf, &roundUp, &init, &shutdown, nullptr};
  }

 private:
  // Room before each block for its class and requested size; keeps 16-byte alignment.
  static constexpr std::size_t kHeader = 16;
  static constexpr int kClasses = 13;  // blocks of 32 bytes to 128 KiB, header included
  static constexpr std::int64_t kUnpooled = -1;

  struct Header {
    std::int64_t sizeClass;
    std::int64_t size;
  };
  static_assert(sizeof(Header) == kHeader);

  static std::array<void*, kClasses>& freeLists() {
    static std::array<void*, kClasses> lists{};
    return lists;
  }
  static std::size_t classBytes(int sizeClass) { return std::size_t{32} << sizeClass; }
  static Header* headerOf(void* block) {
    return reinterpret_cast<Header*>(static_cast<unsigned char*>(block) - kHeader);
  }

  static void* allocate(int bytes) {
    if (bytes <= 0) return nullptr;
    const auto wanted = static_cast<std::size_t>(bytes) + kHeader;
    int sizeClass = 0;
    while (sizeClass < kClasses && classBytes(sizeClass) < wanted) ++sizeClass;
    void* raw = nullptr;
    if (sizeClass == kClasses) {
      raw = std::malloc(wanted);
    } else if (void*& head = freeLists()[static_cast<std::size_t>(sizeClass)]; head != nullptr) {
      raw = head;
      head = *static_cast<void**>(raw);
    } else {
      raw = std::malloc(classBytes(sizeClass));
    }
    if (raw == nullptr) return nullptr;
    auto* header = static_cast<Header*>(raw);
    header->sizeClass = sizeClass == kClasses ? kUnpooled : sizeClass;
    header->size = bytes;
    return static_cast<unsigned char*>(raw) + kHeader;
  }

  static void release(void* block) {
    if (block == nullptr) return;
    Header* header = headerOf(block);
    if (header->sizeClass == kUnpooled) {
      std::free(header);
      return;
    }
    void*& head = freeLists()[static_cast<std::size_t>(header->sizeClass)];
    *reinterpret_cast<void**>(header) = head;
    head = header;
  }

  static void* reallocate(void* block, int bytes) {
    void* moved = allocate(bytes);
    if (moved == nullptr) return nullptr;  // SQLite keeps the old block
    if (block != nullptr) {
      const auto kept =
          static_cast<std::size_t>(std::min<std::int64_t>(headerOf(block)->size, bytes));
      std::memcpy(moved, block, kept);
      release(block);
    }
    return moved;
  }

  static int sizeOf(void* block) {
    return block == nullptr ? 0 : static_cast<int>(headerOf(block)->size);
  }
  static int roundUp(int bytes) { return bytes; }
  static int init(void*) { return SQLITE_OK; }
  static void shutdown(void*) {}
};

// The system's unix files with durability off: no sync of a file or of its folder. The files
// are gone at exit, so a sync buys nothing here, and an input's commits and journals asked for
// about ten. SQLite still asks for each one, so its code runs the same; every other call goes
// to SQLite's own unix file.
class NoSyncFiles {
 public:
  static void install(sqlite3_vfs* base) {
    base_() = base;
    static sqlite3_vfs vfs = *base;
    vfs.pNext = nullptr;
    vfs.zName = "lumetide-fuzz-nosync";
    vfs.xOpen = &open;
    sqlite3_vfs_register(&vfs, 1);
  }

 private:
  static sqlite3_vfs*& base_() {
    static sqlite3_vfs* base = nullptr;
    return base;
  }
  // SQLite's unix files use a few method tables (by locking style); one copy of each.
  static const sqlite3_io_methods* withoutSync(const sqlite3_io_methods* methods) {
    struct Copy {
      const sqlite3_io_methods* original;
      sqlite3_io_methods copy;
    };
    static std::array<Copy, 8> copies{};
    for (Copy& c : copies) {
      if (c.original == methods) return &c.copy;
      if (c.original == nullptr) {
        c.original = methods;
        c.copy = *methods;
        c.copy.xSync = [](sqlite3_file*, int) { return SQLITE_OK; };
        return &c.copy;
      }
    }
    return methods;  // more styles than expected: those files keep their syncs
  }
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* outFlags) {
    sqlite3_vfs* base = base_();
    const int rc = base->xOpen(base, name, file, flags, outFlags);
    if (file->pMethods != nullptr) file->pMethods = withoutSync(file->pMethods);
    return rc;
  }
};

// Running as root, as CI does, SQLite hands each journal it creates to the database's owner:
// here the fuzzer's own files, so the call never changes anything.
void skipJournalOwnerChange(sqlite3_vfs* unix) {
  unix->xSetSystemCall(unix, "geteuid",
                       reinterpret_cast<sqlite3_syscall_ptr>(+[]() -> uid_t { return 1; }));
}

void configure(int option, const char* what, auto... arguments) {
  if (sqlite3_config(option, arguments...) != SQLITE_OK) {
    std::fprintf(stderr, "settings_store fuzzer: SQLite refused %s\n", what);
    std::abort();
  }
}

}  // namespace

// SQLite's settings for this process, before it starts (any SQLite call starts it):
// - one thread, so SQLite takes no mutex (the game, too, uses its store on one thread only);
// - no memory statistics, whose counting takes a mutex of its own;
// - its memory pooled (PooledMemory) and its files unsynced (NoSyncFiles);
// - files opened through SQLite's exclusive-lock VFS: it takes each lock once and keeps the WAL
//   index in memory, where the default one spends a hundred fcntl calls and a shared mapping
//   on every input. Only one process, and one store at a time, opens these files.
// None of these changes what the store asks of SQLite or what SQLite reads from a file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  configure(SQLITE_CONFIG_SINGLETHREAD, "the single-thread mode");
  configure(SQLITE_CONFIG_MEMSTATUS, "turning memory statistics off", 0);
  static const sqlite3_mem_methods memory = PooledMemory::methods();
  configure(SQLITE_CONFIG_MALLOC, "the pooled memory", &memory);
  sqlite3_vfs* exclusive = sqlite3_vfs_find("unix-excl");
  if (exclusive == nullptr) {
    std::fprintf(stderr, "settings_store fuzzer: SQLite has no unix-excl VFS\n");
    std::abort();
  }
  skipJournalOwnerChange(exclusive);
  NoSyncFiles::install(exclusive);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  // The process's own scratch folder is the save folder: SQLite looks at every folder on the
  // path whenever it opens the file, and one level fewer is a few calls fewer.
  const std::filesystem::path& folder = fuzz::scratchFolder();
  fuzz::emptyFolder(folder);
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

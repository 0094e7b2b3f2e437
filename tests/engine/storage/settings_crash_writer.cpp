// Writes and flushes the settings store in a loop until killed, reporting each step number
// (an int64 on stdout) once its flush has returned success.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "engine/storage/SettingsStore.h"
#include "tests/engine/storage/CrashWriterProtocol.h"

namespace cw = engine::testing::crash_writer;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SAVE_FOLDER\n", argv[0]);
    return 2;
  }
  engine::SettingsStore store{std::filesystem::path(argv[1])};
  for (std::int64_t n = store.getInt(cw::kCounterKey) + 1;; ++n) {
    cw::writeStep(store, n);
    if (!store.flush()) return 3;
    const auto* bytes = reinterpret_cast<const char*>(&n);
    std::size_t sent = 0;
    while (sent < sizeof n) {
      const ssize_t w = write(STDOUT_FILENO, bytes + sent, sizeof n - sent);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return 4;
      sent += static_cast<std::size_t>(w);
    }
  }
}

// lumetide-coin-server: holds the game's coins.
//   lumetide-coin-server [--config FILE] [--listen HOST:PORT] [--db URL] [--web-root DIR]
//                        [--development]
//   URL: sqlite:PATH, postgresql://..., a libpq key=value text, or memory:
//   lumetide-coin-server admin [--config FILE] [--db URL] --device DID
//   lumetide-coin-server admin [--config FILE] [--db URL] backup PATH

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "coin-server/CoinService.h"
#include "coin-server/Config.h"
#include "coin-server/HttpFront.h"
#include "coin-server/MemoryStore.h"
#include "coin-server/PgStore.h"
#include "coin-server/RequestLog.h"
#include "coin-server/SqliteStore.h"

#ifndef LUMETIDE_COIN_SERVER_DEFAULT_CONFIG
// A build may define its own path; this default is relative, so it depends on the folder the
// server is started in.
#define LUMETIDE_COIN_SERVER_DEFAULT_CONFIG "coin-server/config/lumetide-coin-server.json"
#endif
#ifndef LUMETIDE_SOURCE_DIR
#define LUMETIDE_SOURCE_DIR ""
#endif
// The development store key's public PEM without its line breaks: the key whose private half
// is published with the source, so that anyone can sign receipts with it.
#ifndef LUMETIDE_DEV_STORE_KEY_COMPACT
#define LUMETIDE_DEV_STORE_KEY_COMPACT ""
#endif

namespace {

// Goes to stderr with exit code 2 on a wrong command line, and to stdout with code 0 when help is
// asked for.
constexpr const char* kUsage =
    "usage: lumetide-coin-server [--config FILE] [--listen HOST:PORT] [--db URL]\n"
    "                            [--web-root DIR] [--development]\n"
    "       lumetide-coin-server admin [--config FILE] [--db URL] --device DID\n"
    "       lumetide-coin-server admin [--config FILE] [--db URL] backup PATH\n"
    "  URL: sqlite:PATH, postgresql://..., a libpq key=value text, or memory:\n"
    "  --web-root DIR   also serve the files of a built web game from DIR\n"
    "  --development    accept the development store key (never on a public server)\n"
    "  admin --device   print a device's balance and ledger\n"
    "  admin backup     copy a SQLite database to PATH while it is in use\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Drops spaces, tabs and line ends, so that one PEM text compares equal however it is wrapped.
std::string compact(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') out.push_back(c);
  }
  return out;
}

// Why the configured store key must not be used on a public server, or "" when it may.
std::string developmentKeyReason(const coin::Config& config) {
  // An empty macro turns this comparison off; otherwise every empty key would count as the
  // development key.
  const std::string dev = LUMETIDE_DEV_STORE_KEY_COMPACT;
  if (!dev.empty() && compact(config.storePublicKeyPem) == dev) {
    return "the store key is the development key, whose private half is published with the "
           "source";
  }
  const std::string source = LUMETIDE_SOURCE_DIR;
  if (!source.empty() && !config.storePublicKeyFile.empty()) {
    std::error_code ec;
    const auto root = std::filesystem::weakly_canonical(source, ec).string();
    const std::string& file = config.storePublicKeyFile;
    // The slash test keeps neighbours apart: with a source tree at /src/game, the file
    // /src/game-keys/k.pem shares the prefix but is not inside.
    if (!ec && file.size() > root.size() && file.compare(0, root.size(), root) == 0 &&
        file[root.size()] == '/') {
      return "the store key file " + file + " lies inside the source tree";
    }
  }
  return {};
}

// Picks the engine by the form of the address and throws StoreError when none fits, which main()
// turns into a message and exit code 1. A bare "sqlite:" without a path is not taken as SQLite.
std::shared_ptr<coin::Store> openStore(const std::string& url, const coin::Config& config) {
  if (url.rfind("sqlite:", 0) == 0 && url.size() > 7) {
    return std::make_shared<coin::SqliteStore>(url.substr(7), 256, config.dbTimeoutMs);
  }
  if (url == "memory:") return std::make_shared<coin::MemoryStore>();
  if (coin::isPostgresAddress(url)) {
    return std::make_shared<coin::PgStore>(url, config.dbConnections, config.dbTimeoutMs);
  }
  throw coin::StoreError(
      "unknown database address (use sqlite:PATH, postgresql://..., key=value or memory:)");
}

bool splitHostPort(const std::string& text, std::string& host, int& port) {
  // The last colon divides host and port, so a host that itself holds colons keeps them:
  // "[::1]:8080" gives "[::1]" and 8080.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  char* end = nullptr;
  const long p = std::strtol(text.c_str() + colon + 1, &end, 10);
  // The whole rest must be a number: "80x" stops early and an empty port reads no digit, so both
  // fail. A number too large for long is clamped by strtol and then fails the range test. On
  // failure `host` may already be set.
  if (*end != '\0' || end == text.c_str() + colon + 1 || p < 0 || p > 65535) return false;
  port = static_cast<int>(p);
  return true;
}

// Prints the stored balance first and the sum of the rows last, so an operator can see whether the
// two agree. A StoreError from either read passes to the caller.
int admin(coin::Store& store, const std::string& device) {
  const auto rows = store.ledger(device);
  std::printf("balance %lld\n", static_cast<long long>(store.balance(device)));
  std::int64_t sum = 0;
  for (const auto& e : rows) {
    // The UTC form takes 20 characters and a terminator for a four-digit year.
    char when[32];
    const std::time_t t = static_cast<std::time_t>(e.time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    sum += e.amount;
    std::printf("%lld %s %-9s %+lld %s (%s)\n", static_cast<long long>(e.id), when, e.kind.c_str(),
                static_cast<long long>(e.amount), e.event.c_str(), e.requestId.c_str());
  }
  std::printf("ledger sum %lld over %zu rows\n", static_cast<long long>(sum), rows.size());
  return 0;
}

}  // namespace

// Runs in a fixed order: signals, arguments, configuration, checks, store, then the admin command
// or the server. Exit codes are 2 for a wrong command line, 1 for a failure and 0 for success.
int main(int argc, char** argv) {
  // Every thread started from here on leaves SIGTERM and SIGINT to the waiter below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  bool adminMode = false, development = false;
  std::string configPath = LUMETIDE_COIN_SERVER_DEFAULT_CONFIG, listen, db, device, webRoot,
              backupPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves `i` past it, so the loop does not
    // read it as an option. It returns false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // "admin" counts only as the first argument. The flag is therefore settled before the options
    // that depend on it are read.
    if (i == 1 && arg == "admin") {
      adminMode = true;
    } else if (arg == "--config") {
      if (!value(configPath)) return usage();
    } else if (arg == "--listen") {
      if (!value(listen)) return usage();
    } else if (arg == "--db") {
      if (!value(db)) return usage();
    } else if (arg == "--device" && adminMode) {
      if (!value(device)) return usage();
    } else if (arg == "backup" && adminMode) {
      if (!value(backupPath)) return usage();
    } else if (arg == "--web-root" && !adminMode) {
      if (!value(webRoot)) return usage();
    } else if (arg == "--development" && !adminMode) {
      development = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return usage();
    }
  }

  std::string error;
  auto config = coin::loadConfig(configPath, error);
  if (!config) {
    std::fprintf(stderr, "lumetide-coin-server: %s\n", error.c_str());
    return 1;
  }
  // The command line wins over the configuration file. An empty string means the option was not
  // given.
  if (!listen.empty()) config->listen = listen;
  if (!db.empty()) config->db = db;
  if (config->db.empty()) {
    std::fprintf(stderr,
                 "lumetide-coin-server: no database (--db sqlite:PATH or postgresql://...)\n");
    return 1;
  }
  // This check and the address check below also run in admin mode, so a bad zone or listen address
  // stops the admin commands too.
  const auto clock = coin::ClockCheck::make(config->clockZone, config->clockWindowSeconds);
  if (!clock) {
    std::fprintf(stderr, "lumetide-coin-server: unknown clock_zone \"%s\"\n",
                 config->clockZone.c_str());
    return 1;
  }
  std::string host;
  int port = 0;
  if (!splitHostPort(config->listen, host, port)) {
    std::fprintf(stderr, "lumetide-coin-server: --listen wants HOST:PORT\n");
    return 1;
  }

  // Backup ends before openStore(), so it works from the database path alone and never opens the
  // server's store. If --device is given as well, backup wins.
  if (adminMode && !backupPath.empty()) {
    if (config->db.rfind("sqlite:", 0) != 0) {
      std::fprintf(stderr,
                   "lumetide-coin-server: admin backup copies SQLite databases; for PostgreSQL "
                   "use pg_dump --format=custom (see the README)\n");
      return 1;
    }
    std::string why;
    if (!coin::SqliteStore::backup(config->db.substr(7), backupPath, why)) {
      std::fprintf(stderr, "lumetide-coin-server: backup failed: %s\n", why.c_str());
      return 1;
    }
    std::printf("backed up %s to %s\n", config->db.substr(7).c_str(), backupPath.c_str());
    return 0;
  }
  if (!adminMode) {
    if (config->storePublicKeyPem.empty()) {
      std::fprintf(stderr,
                   "lumetide-coin-server: no store key: give the store's public key as "
                   "\"store_public_key_file\" in %s\n",
                   configPath.c_str());
      return 1;
    }
    // The reason is kept apart from the decision: without --development it stops the start, and
    // with it the same text is still printed as a warning.
    const std::string reason = developmentKeyReason(*config);
    if (!reason.empty() && !development) {
      std::fprintf(stderr,
                   "lumetide-coin-server: %s: anyone could mint coins with it. Give the store's "
                   "own key, or start with --development on a machine of your own.\n",
                   reason.c_str());
      return 1;
    }
    if (!reason.empty()) {
      std::fprintf(stderr, "lumetide-coin-server: development mode: %s\n", reason.c_str());
    }
    if (!webRoot.empty()) {
      std::error_code ec;
      // The static file lookup compares canonical paths with the root as text, so a relative or
      // linked root would match no file. An empty --web-root skips this.
      const auto root = std::filesystem::canonical(webRoot, ec);
      if (ec || !std::filesystem::is_directory(root, ec)) {
        std::fprintf(stderr, "lumetide-coin-server: --web-root %s is no folder\n", webRoot.c_str());
        return 1;
      }
      webRoot = root.string();
    }
    // Every idle keep-alive connection holds a descriptor: allow as many as the system does.
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege. If that fails, the server
    // goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
    }
  }

  std::shared_ptr<coin::Store> store;
  // Opening is done before the service and the listening socket exist, so a database that cannot
  // be opened ends the start with nothing to undo.
  try {
    store = openStore(config->db, *config);
  } catch (const coin::StoreError& e) {
    std::fprintf(stderr, "lumetide-coin-server: %s\n", e.what());
    return 1;
  }
  if (adminMode) {
    // In admin mode without a backup path, --device is the only command left, so its absence is a
    // usage error.
    if (device.empty()) return usage();
    try {
      return admin(*store, device);
    } catch (const coin::StoreError& e) {
      std::fprintf(stderr, "lumetide-coin-server: %s\n", e.what());
      return 1;
    }
  }

  // Copied before the configuration is moved into the service on the next line; afterwards
  // `*config` must not be read for it.
  const coin::HttpLimits limits = config->http;
  coin::CoinService service(std::move(*config), *clock, store);
  // Declared after the service it is built on, so it is destroyed first.
  coin::HttpFront front(service, limits, webRoot);
  const int bound = front.bind(host, port);
  if (bound < 0) {
    std::fprintf(stderr, "lumetide-coin-server: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  // Prints the port bind() returned, not the one asked for: they differ with port 0, where the
  // system chooses.
  std::printf("listening on %s:%d\n", host.c_str(), bound);
  // Standard output is buffered when it is not a terminal; the flush lets a program waiting on
  // this line see it at once.
  std::fflush(stdout);

  // sigwait() takes the blocked signal in an ordinary thread, so stop() runs as normal code, free
  // of the limits on signal handlers.
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    front.stop();
  });
  const bool served = front.serve();
  // serve() also ends when listening fails; wake the waiter so that it can be joined.
  if (!served) front.stop();
  // The waiter inherited the blocked mask, so this SIGTERM can only satisfy its sigwait() and not
  // end the process. If it has already taken a real signal, this one merely stays pending. The
  // handle remains valid until the join.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  coin::flushLog();
  std::fprintf(stderr, "lumetide-coin-server: stopped\n");
  // A stop by signal exits with 0 when serve() reports success; a failure to serve exits with 1,
  // so a supervisor can tell them apart.
  return served ? 0 : 1;
}

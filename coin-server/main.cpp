// lumetide-coin-server: holds the game's coins.
//   lumetide-coin-server [--config FILE] [--listen HOST:PORT] [--db URL]
//   URL: sqlite:PATH, postgresql://..., a libpq key=value text, or memory:
//   lumetide-coin-server admin [--config FILE] [--db URL] --device DID

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "coin-server/CoinService.h"
#include "coin-server/Config.h"
#include "coin-server/HttpFront.h"
#include "coin-server/MemoryStore.h"
#include "coin-server/PgStore.h"
#include "coin-server/SqliteStore.h"

#ifndef LUMETIDE_COIN_SERVER_DEFAULT_CONFIG
#define LUMETIDE_COIN_SERVER_DEFAULT_CONFIG "coin-server/config/lumetide-coin-server.json"
#endif

namespace {

// Returns the exit status as well as printing, so a caller can write "return usage()". Status 2
// marks a wrong command line, while failures after parsing end with 1.
int usage() {
  std::fprintf(stderr,
               "usage: lumetide-coin-server [--config FILE] [--listen HOST:PORT] [--db URL]\n"
               "       lumetide-coin-server admin [--config FILE] [--db URL] --device DID\n"
               "  URL: sqlite:PATH, postgresql://..., a libpq key=value text, or memory:\n");
  return 2;
}

// Picks the store by the form of the address. The length test keeps a bare "sqlite:" from opening
// an empty path, and "sqlite:coins.db" passes on "coins.db". The connection count reaches only the
// PostgreSQL store.
std::shared_ptr<coin::Store> openStore(const std::string& url, std::size_t connections) {
  if (url.rfind("sqlite:", 0) == 0 && url.size() > 7) {
    return std::make_shared<coin::SqliteStore>(url.substr(7));
  }
  if (url == "memory:") return std::make_shared<coin::MemoryStore>();
  if (coin::isPostgresAddress(url)) return std::make_shared<coin::PgStore>(url, connections);
  throw coin::StoreError(
      "unknown database address (use sqlite:PATH, postgresql://..., key=value or memory:)");
}

// Splits at the last colon, so "::1:8080" gives host "::1" and port 8080. An empty host, an empty
// port, trailing characters as in "host:80x" and ports above 65535 are refused. Port 0 is
// accepted. The host is written before the port is checked, so use it only when the result is
// true.
bool splitHostPort(const std::string& text, std::string& host, int& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  char* end = nullptr;
  const long p = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || end == text.c_str() + colon + 1 || p < 0 || p > 65535) return false;
  port = static_cast<int>(p);
  return true;
}

// Prints the balance the store reports and, separately, the sum of the ledger rows, so the two can
// be compared by eye.
int admin(coin::Store& store, const std::string& device) {
  const auto rows = store.ledger(device);
  std::printf("balance %lld\n", static_cast<long long>(store.balance(device)));
  std::int64_t sum = 0;
  for (const auto& e : rows) {
    char when[32];
    const std::time_t t = static_cast<std::time_t>(e.time);
    std::tm tm{};
    // UTC, to agree with the literal Z in the format below. A four-digit year gives 20 characters
    // and the terminator, which fits in the 32 bytes.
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

int main(int argc, char** argv) {
  // Every thread started from here on leaves SIGTERM and SIGINT to the waiter below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // A blocked signal stays pending, so one that arrives during start-up waits for the waiter's
  // sigwait instead of ending the process halfway.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed would otherwise kill the whole process; now the
  // write fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  bool adminMode = false;
  std::string configPath = LUMETIDE_COIN_SERVER_DEFAULT_CONFIG, listen, db, device;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves the loop's own index past it. It
    // fails only at the end of the list: a value that looks like an option is still taken as a
    // value.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // The admin word counts only in first place, and --device is accepted only once it has been
    // seen.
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
  // The command line wins over the file. An empty value counts as not given and leaves the file's
  // setting in place.
  if (!listen.empty()) config->listen = listen;
  if (!db.empty()) config->db = db;
  if (config->db.empty()) {
    std::fprintf(stderr,
                 "lumetide-coin-server: no database (--db sqlite:PATH or postgresql://...)\n");
    return 1;
  }
  const auto clock = coin::ClockCheck::make(config->clockZone, config->clockWindowSeconds);
  if (!clock) {
    std::fprintf(stderr, "lumetide-coin-server: unknown clock_zone \"%s\"\n",
                 config->clockZone.c_str());
    return 1;
  }
  std::string host;
  int port = 0;
  // This check comes before the admin branch, so admin mode also needs a well-formed listen
  // address although it never binds it.
  if (!splitHostPort(config->listen, host, port)) {
    std::fprintf(stderr, "lumetide-coin-server: --listen wants HOST:PORT\n");
    return 1;
  }

  std::shared_ptr<coin::Store> store;
  try {
    store = openStore(config->db, config->dbConnections);
  } catch (const coin::StoreError& e) {
    std::fprintf(stderr, "lumetide-coin-server: %s\n", e.what());
    return 1;
  }
  if (adminMode) {
    if (device.empty()) return usage();
    try {
      return admin(*store, device);
    } catch (const coin::StoreError& e) {
      std::fprintf(stderr, "lumetide-coin-server: %s\n", e.what());
      return 1;
    }
  }

  // Copied now because the next line moves the configuration into the service; nothing may read
  // config after that. The service is declared before the front that uses it, so it is destroyed
  // after it.
  const coin::HttpLimits limits = config->http;
  coin::CoinService service(std::move(*config), *clock, store);
  coin::HttpFront front(service, limits);
  // Negative means failure. Otherwise this is the port to announce, which is why the line below
  // prints it and not the requested one.
  const int bound = front.bind(host, port);
  if (bound < 0) {
    std::fprintf(stderr, "lumetide-coin-server: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  std::printf("listening on %s:%d\n", host.c_str(), bound);
  // Output to a pipe or file is buffered, so without the flush a parent process waiting for this
  // line might not see it while the server runs.
  std::fflush(stdout);

  // Turns a signal into an ordinary call: stop() runs on this thread and not inside a signal
  // handler, so it is not limited to the few functions a handler may call.
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    front.stop();
  });
  const bool served = front.serve();
  // serve() also ends when listening fails; wake the waiter so that it can be joined.
  if (!served) front.stop();
  // SIGTERM is blocked in the waiter, so this wakes its sigwait and does not end the process. It
  // must come before the join, after which the thread handle is no longer valid.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  std::fprintf(stderr, "lumetide-coin-server: stopped\n");
  return served ? 0 : 1;
}

// The coin server's querypnt under load: the SQLite engine (durable, batched commits) beside
// the same server on an in-memory store, at 1, 16 and 64 keep-alive connections, in one run.
// Each request is a durable offer-wall credit of 1 to 100 coins from its connection's device.
//   bench_coin_server [--seconds S] [--benchmark_min_time=T]  (the latter: a short smoke run)

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coin-server/CoinService.h"
#include "coin-server/HttpFront.h"
#include "coin-server/MemoryStore.h"
#include "coin-server/SqliteStore.h"
#include "protocol/Protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string tStr(std::time_t at) {
  std::tm tm{};
  localtime_r(&at, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d %d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
  return text;
}

double fsyncSeconds(const std::string& folder) {
  const std::string path = folder + "/fsync-probe";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  const auto start = Clock::now();
  constexpr int kRounds = 50;
  for (int i = 0; i < kRounds; ++i) {
    if (write(fd, "x", 1) != 1 || fsync(fd) != 0) break;
  }
  close(fd);
  unlink(path.c_str());
  return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
}

struct Figures {
  std::size_t requests = 0, failures = 0;
  double seconds = 0, p50Ms = 0, p99Ms = 0;
};

Figures load(int port, int connections, double seconds, const std::string& tag) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::atomic<std::size_t> failures{0};
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(10, 0);
      const std::string did = "bench-" + tag + "-" + std::to_string(c);
      const std::time_t base = std::time(nullptr);
      for (long k = 0; Clock::now() < end; ++k) {
        // A different (time, amount) pair per request, all within the clock window.
        const std::string amount = std::to_string(1 + k % 100);
        const std::string t = tStr(base - 240 + (k / 100) % 480);
        const httplib::Headers headers = {{"version", "1.0.0"},
                                          {"platform", "Android"},
                                          {"os-version", "bench"},
                                          {"device", "bench"},
                                          {"did", did},
                                          {"t-str", t},
                                          {"t-enc", protocol::encryptDate(t)},
                                          {"device-time", t},
                                          {"accept-language", "ja_JP"}};
        const std::map<std::string, std::string> form = {
            {"amount", amount},
            {"event", "coin"},
            {"r-valid", protocol::requestSignature(did, amount)}};
        const auto sent = Clock::now();
        const auto res =
            client.Post(std::string(protocol::kQueryPointPath).c_str(), headers,
                        protocol::formBody(form), "multipart/form-data; boundary=xcc2009");
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        if (!res || res->status != 200 || res->body.find("\"value\"") == std::string::npos) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  Figures f;
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  f.requests = all.size();
  f.failures = failures;
  if (!all.empty()) {
    f.p50Ms = all[all.size() / 2];
    f.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0) seconds = 0.3;
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
  }
  char pattern[] = "/tmp/lumetide-coin-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const double fsync = fsyncSeconds(folder);

  coin::Config config;
  config.offerWallItems = {"coin"};
  config.offerWallDailyCap = protocol::kMaxBalance;
  config.http.threads = 80;
  const auto clock = coin::ClockCheck::make("local", 300);

  std::printf(
      "workload: querypnt, one offer-wall credit (1-100 coins) per request, one device\n"
      "per keep-alive connection, %.1f s per row; SQLite: WAL, synchronous=FULL,\n"
      "batched commits; one fsync here takes %.3f ms (%.0f per second)\n\n",
      seconds, fsync * 1000, fsync > 0 ? 1 / fsync : 0.0);
  std::printf("%-8s %5s %10s %10s %9s %9s %8s\n", "store", "conns", "requests", "req/s", "p50 ms",
              "p99 ms", "failed");
  for (int connections : {1, 16, 64}) {
    for (const std::string engine : {"memory", "sqlite"}) {
      std::shared_ptr<coin::Store> store;
      const std::string db = folder + "/coins-" + std::to_string(connections) + ".db";
      if (engine == "memory") {
        store = std::make_shared<coin::MemoryStore>();
      } else {
        store = std::make_shared<coin::SqliteStore>(db);
      }
      coin::CoinService service(config, *clock, store);
      coin::HttpFront front(service, config.http);
      const int port = front.bind("127.0.0.1", 0);
      std::thread server([&] { front.serve(); });
      // The front logs a line per request; keep the table readable.
      std::fflush(stderr);
      const int savedErr = dup(2);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 2);
      const Figures f = load(port, connections, seconds, engine + std::to_string(connections));
      dup2(savedErr, 2);
      close(devNull);
      close(savedErr);
      front.stop();
      server.join();
      std::printf("%-8s %5d %10zu %10.0f %9.2f %9.2f %8zu\n", engine.c_str(), connections,
                  f.requests, static_cast<double>(f.requests) / f.seconds, f.p50Ms, f.p99Ms,
                  f.failures);
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}

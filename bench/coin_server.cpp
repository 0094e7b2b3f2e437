// The coin server's querypnt in a steady state: 10,000 devices, a database already holding a
// million ledger rows, each row of the table a long run (60 s by default), wrk as the client.
// Every request is a durable offer-wall credit. Rows: SQLite and PostgreSQL at 64 and 256
// connections, SQLite at 64 while hostile clients attack the server, the in-memory store and
// /healthz as the HTTP layer's floor; beside them one 4 KiB write+fdatasync's rate on the same
// disk, measured in the same run.
//   bench_coin_server [--seconds S] [--devices N] [--prefill ROWS] [--no-postgresql]
//   bench_coin_server --benchmark_min_time=T   (scripts/test: every row, 2 s each)

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "coin-server/CoinService.h"
#include "coin-server/HttpFront.h"
#include "coin-server/MemoryStore.h"
#include "coin-server/PgStore.h"
#include "coin-server/RequestLog.h"
#include "coin-server/SqliteStore.h"
#include "coin-server/StageTimes.h"
#include "protocol/Protocol.h"
#include "tests/coin-server/LoopbackClient.h"
#include "tests/coin-server/PgCluster.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAmounts = 8;

// One 4 KiB block rewritten and made durable, as a commit's WAL append is: the disk's rate of
// durable writes, which batched commits must beat.
double fdatasyncSeconds(const std::string& folder) {
  const std::string path = folder + "/fdatasync-probe";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  char block[4096];
  std::memset(block, 'x', sizeof block);
  constexpr int kRounds = 200;
  const auto start = Clock::now();
  int done = 0;
  for (; done < kRounds; ++done) {
    if (pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block) ||
        fdatasync(fd) != 0) {
      break;
    }
  }
  close(fd);
  unlink(path.c_str());
  return done ? std::chrono::duration<double>(Clock::now() - start).count() / done : 0;
}

// In load(), requests includes the failed ones, and their latencies count towards the percentiles
// too.
struct Figures {
  std::size_t requests = 0, failures = 0;
  double seconds = 0, p50Ms = 0, p99Ms = 0;
};

std::optional<Figures> runWrk(const std::string& lua, int port, int threads, int connections,
                              double seconds, const std::string& script, const std::string& path);

// Writes text as a Lua string literal: a"b becomes "a\"b". Line breaks must be escaped because a
// raw one inside a quoted Lua string is a syntax error.
std::string luaQuote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// Each wrk thread takes its share of the devices in turn; each request a different (time,
// amount) pair within the clock window. The r-valid texts are worked out here, Lua having no
// SHA-1.
std::optional<Figures> loadWithWrk(int port, int connections, double seconds, int devices,
                                   const std::string& tag, const std::string& folder) {
  const int threads = std::min(connections, 4);
  const int perThread = std::max(1, devices / threads);
  std::string lua = "local code = {";
  for (std::size_t i = 0; i < protocol::kCode01.size(); ++i) {
    lua.append("[").append(luaQuote(std::string(1, protocol::kCode01[i])));
    lua.append("] = ").append(luaQuote(std::string(protocol::kCode02[i]))).append(", ");
  }
  lua += "}\nlocal valid = {\n";
  for (int d = 0; d < threads * perThread; ++d) {
    const std::string did = "device-" + std::to_string(d);
    lua.append("[").append(luaQuote(did)).append("] = {");
    for (int a = 1; a <= kAmounts; ++a) {
      lua += luaQuote(protocol::requestSignature(did, std::to_string(a))) + ",";
    }
    lua += "},\n";
  }
  const std::string body = protocol::formBody(
      std::map<std::string, std::string>{{"amount", "@A@"}, {"event", "coin"}, {"r-valid", "@V@"}});
  const auto a = body.find("@A@"), v = body.find("@V@");
  lua += "}\nlocal head, middle, tail = " + luaQuote(body.substr(0, a)) + ", " +
         luaQuote(body.substr(a + 3, v - a - 3)) + ", " + luaQuote(body.substr(v + 3)) + "\n";
  lua +=
      "local path, perThread, amounts, tag = " + luaQuote(std::string(protocol::kQueryPointPath)) +
      ", " + std::to_string(perThread) + ", " + std::to_string(kAmounts) + ", " + luaQuote(tag) +
      "\n";
  lua += R"lua(
local threads, nextId = {}, 0
function setup(thread)
  thread:set("id", nextId)
  nextId = nextId + 1
  table.insert(threads, thread)
end
function init(args)
  counter, refused, base = 0, 0, os.time()
  first = id * perThread
  step, t, tEnc = -1, "", ""
end
local function encrypt(s)
  local out = {}
  for i = 1, #s do out[#out + 1] = code[s:sub(i, i)] end
  return table.concat(out)
end
function request()
  local did = "device-" .. (first + counter % perThread)
  local k = math.floor(counter / perThread)
  counter = counter + 1
  local amount = 1 + k % amounts
  -- the rows of one run differ by their tag in the event's time: no key repeats a run's
  local s = (math.floor(k / amounts) + tag) % 480
  if s ~= step then
    step = s
    t = os.date("%Y-%m-%d %H:%M:%S", base - 240 + s) .. " 0"
    tEnc = encrypt(t)
  end
  local headers = {["version"] = "1.0.0", ["platform"] = "Android", ["os-version"] = "bench",
    ["device"] = "bench", ["did"] = did, ["t-str"] = t, ["t-enc"] = tEnc, ["device-time"] = t,
    ["accept-language"] = "ja_JP",
    ["Content-Type"] = "multipart/form-data; boundary=xcc2009"}
  return wrk.format("POST", path, headers, head .. amount .. middle .. valid[did][amount] .. tail)
end
function response(status, headers, body)
  if status ~= 200 or not body:find('"result-code":0', 1, true) then refused = refused + 1 end
end
function done(summary, latency, requests)
  local failed = summary.errors.connect + summary.errors.read + summary.errors.write +
    summary.errors.timeout
  for _, thread in ipairs(threads) do failed = failed + thread:get("refused") end
  io.write(string.format("RESULT %d %d %.6f %.3f %.3f\n", summary.requests, failed,
    summary.duration / 1e6, latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
)lua";
  return runWrk(lua, port, threads, connections, seconds, folder + "/load-" + tag + ".lua", "/");
}

// The HTTP layer alone: GET /healthz, which touches no store.
std::optional<Figures> healthWithWrk(int port, int connections, double seconds,
                                     const std::string& folder, int threads) {
  // With no request() in the script, wrk sends a plain GET to the URL it is given. An answer other
  // than 200 counts as failed.
  const std::string lua = R"lua(
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) refused = 0 end
function response(status, headers, body) if status ~= 200 then refused = refused + 1 end end
function done(summary, latency, requests)
  local failed = summary.errors.connect + summary.errors.read + summary.errors.write +
    summary.errors.timeout
  for _, thread in ipairs(threads) do failed = failed + thread:get("refused") end
  io.write(string.format("RESULT %d %d %.6f %.3f %.3f\n", summary.requests, failed,
    summary.duration / 1e6, latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
)lua";
  return runWrk(lua, port, threads, connections, seconds,
                folder + "/health-" + std::to_string(connections) + ".lua",
                std::string(protocol::kHealthPath));
}

std::optional<Figures> runWrk(const std::string& lua, int port, int threads, int connections,
                              double seconds, const std::string& script, const std::string& path) {
  std::ofstream(script) << lua;
  // wrk refuses sockets whose numbers pass its event loop's size, so it must not inherit the
  // server's (or the hostile clients') descriptors.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (fd > 2) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  char command[1024];
  std::snprintf(command, sizeof command,
                "wrk -t %d -c %d -d %.0fs --timeout 10s -s '%s' http://127.0.0.1:%d%s 2>&1",
                threads, connections, std::max(1.0, seconds), script.c_str(), port, path.c_str());
  FILE* out = popen(command, "r");
  if (!out) return std::nullopt;
  std::optional<Figures> f;
  char line[512];
  std::string all;
  while (std::fgets(line, sizeof line, out)) {
    all += line;
    Figures g;
    if (std::sscanf(line, "RESULT %zu %zu %lf %lf %lf", &g.requests, &g.failures, &g.seconds,
                    &g.p50Ms, &g.p99Ms) == 5) {
      f = g;
    }
  }
  if (pclose(out) != 0 || !f) {
    std::fprintf(stderr, "wrk failed:\n%s\n", all.c_str());
    return std::nullopt;
  }
  return f;
}

// CPU time of this process: the server's alone while wrk loads it, server and clients
// together with the in-process client.
double cpuSeconds() {
  rusage u{};
  // User and system time of all threads in this process. wrk is a child process, so RUSAGE_SELF
  // leaves it out.
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool haveWrk() {
  // The shift takes the exit code out of the wait status. A shell that cannot find wrk exits with
  // 127, which fails the comparison.
  return std::system("wrk --version >/dev/null 2>&1") >> 8 == 1;  // it exits 1 after its banner
}

// The first field of /proc/loadavg is the one-minute average; where the file cannot be read the
// result is "?".
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

// --- hostile clients, from loopback addresses of their own, until told to stop -------------

using coin::testing::connectFrom;

// Opens `count` connections, sends each `head`, then a byte of `drip` every 100 ms; a
// connection the server closed is opened again.
void hostile(int port, const std::string& source, std::size_t count, const std::string& head,
             const std::string& drip, const std::atomic<bool>& stop) {
  std::vector<int> fds(count, -1);
  while (!stop) {
    for (int& fd : fds) {
      if (fd >= 0 && send(fd, drip.data(), drip.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN) {
        close(fd);
        fd = -1;
      }
      if (fd < 0 && !stop) {
        fd = connectFrom(source, port);
        if (fd >= 0 && !head.empty()) send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      }
      char sink[4096];
      while (fd >= 0 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

std::vector<std::thread> startHostiles(int port, const std::atomic<bool>& stop) {
  const std::string query(protocol::kQueryPointPath);
  std::string flood;
  while (flood.size() < 65536) flood += "X-Flood: " + std::string(100, 'a') + "\r\n";
  std::vector<std::thread> t;
  auto add = [&](std::string source, std::size_t count, std::string head, std::string drip) {
    t.emplace_back([=, &stop] { hostile(port, source, count, head, drip, stop); });
  };
  add("127.0.1.1", 100, "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ", "a");  // slow head
  add("127.0.1.2", 100, "POST " + query + " HTTP/1.1\r\nHost: x\r\nContent-Length: 900\r\n\r\n",
      "a");                                                               // slow body
  add("127.0.1.3", 200, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", "");  // idle
  add("127.0.1.4", 2, "GET /healthz HTTP/1.1\r\nHost: x\r\n", flood);     // header flood
  add("127.0.1.5", 400, "", "");  // many connections from one address
  add("127.0.1.6", 20,
      "POST " + query +
          " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
      "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");  // a refused chunked body, then requests
  return t;
}

// --- databases -------------------------------------------------------------------------------

// `rows` ledger rows over the devices, the oldest a year back, and their balances.
bool prefillSqlite(const std::string& path, int devices, long rows) {
  { coin::SqliteStore schema(path); }
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  const std::string now = std::to_string(std::time(nullptr));
  const std::string sql =
      "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows - 1) +
      ") INSERT INTO ledger (device, kind, event, amount, request_id, created_at)"
      " SELECT 'device-' || (i % " +
      std::to_string(devices) + "), 'offerwall', 'coin', 1, 'pre' || i, " + now +
      " - 86400 - i * 31536000 / " + std::to_string(rows) +
      " FROM n; INSERT INTO balances (device, balance) SELECT device, SUM(amount) FROM ledger"
      " GROUP BY device; COMMIT; ANALYZE;";
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

bool prefillPg(const std::string& conninfo, int devices, long rows) {
  { coin::PgStore schema(conninfo, 1, 60000); }
  PGconn* c = PQconnectdb(conninfo.c_str());
  const std::string now = std::to_string(std::time(nullptr));
  const std::string sql =
      "INSERT INTO ledger (device, kind, event, amount, request_id, created_at)"
      " SELECT 'device-' || (i % " +
      std::to_string(devices) + "), 'offerwall', 'coin', 1, 'pre' || i, " + now +
      " - 86400 - i * 31536000 / " + std::to_string(rows) + " FROM generate_series(0::BIGINT, " +
      std::to_string(rows - 1) +
      ") AS i; INSERT INTO balances (device, balance) SELECT device, SUM(amount) FROM ledger"
      " GROUP BY device";
  bool ok = true;
  for (const std::string& statement : {sql, std::string("VACUUM ANALYZE")}) {
    PGresult* r = PQexec(c, statement.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "prefill: %s\n", PQerrorMessage(c));
      ok = false;
    }
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

int usage(FILE* to) {
  std::fprintf(
      to,
      "usage: bench_coin_server [--seconds S] [--devices N] [--prefill ROWS]\n"
      "                         [--no-postgresql] [--only ROWS] [--stages]\n"
      "                         [--benchmark_min_time=T]\n"
      "  --seconds S        each row's run (default 60: a steady state)\n"
      "  --devices N        devices the credits are spread over (default 10000)\n"
      "  --prefill ROWS     ledger rows in the database before the runs (default 1000000)\n"
      "  --no-postgresql    leave out the PostgreSQL rows\n"
      "  --only ROWS        only these rows, comma-separated: healthz, memory, sqlite, hostile,\n"
      "                     postgresql (the 256-connection ratio needs its store's 64 row)\n"
      "  --stages           under each row, where the server's time went, stage by stage\n"
      "  --benchmark_min_time=T  a short run of every row (2 s each), as scripts/test does\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int devices = 10000;
  long prefill = 1000000;
  bool postgres = true;
  std::string only;
  bool stageTimes = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_min_time=", 0) == 0) {
      seconds = 2;
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--devices" && i + 1 < argc) {
      devices = std::atoi(argv[++i]);
    } else if (arg == "--prefill" && i + 1 < argc) {
      prefill = std::atol(argv[++i]);
    } else if (arg == "--stages") {
      stageTimes = true;
    } else if (arg == "--only" && i + 1 < argc) {
      only = "," + std::string(argv[++i]) + ",";
    } else if (arg == "--no-postgresql") {
      postgres = false;
    } else if (arg == "--help" || arg == "-h") {
      return usage(stdout);
    } else {
      return usage(stderr);
    }
  }
  if (seconds <= 0 || devices <= 0 || prefill <= 0) return usage(stderr);
  if (!only.empty() && only.find(",postgresql,") == std::string::npos) postgres = false;
  if (!haveWrk()) {
    std::printf("bench_coin_server: wrk is not installed (scripts/setup installs it)\n");
    return 0;
  }
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  char pattern[] = "/tmp/lumetide-coin-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const double sync = fdatasyncSeconds(folder);
  coin::stages::enable(stageTimes);

  // The shipped server's limits; only the earning rules are opened up, so that every request
  // is a credit.
  coin::Config config;
  config.offerWallItems = {"coin"};
  config.offerWallDailyCap = protocol::kMaxBalance;
  config.http.maxConnectionsPerAddress = 1024;
  config.dbConnections = 16;
  const auto clock = coin::ClockCheck::make("device", 300);

  std::unique_ptr<coin::testing::PgCluster> cluster;
  std::string pgWhy;
  if (postgres) {
    coin::testing::PgCluster::Status status{};
    cluster = coin::testing::PgCluster::start(status, pgWhy);
    if (cluster) {
      // The throwaway cluster trades durability for speed; here it must be durable as SQLite.
      std::ofstream(cluster->folder() + "/data/postgresql.conf", std::ios::app)
          << "fsync = on\nsynchronous_commit = on\nfull_page_writes = on\n"
          << "shared_buffers = 256MB\n";
      if (!cluster->halt() || !cluster->resume()) cluster.reset();
    }
  }

  std::printf(
      "workload: querypnt from wrk (up to 4 epoll threads, keep-alive connections), each request\n"
      "a durable offer-wall credit (1-%d coins) of one of %d devices in turn, a new ledger row;\n"
      "the database pre-filled with %ld ledger rows; %.0f s per row. Server in this process:\n"
      "Boost.Beast front, %zu I/O threads (the checks and answers too), log lines to /dev/null.\n"
      "SQLite: WAL, one writer, batches of whatever waits, each answered after an fdatasync of\n"
      "the WAL that covers it. PostgreSQL: %zu connections, a thread each; %s.\n"
      "baseline: one 4 KiB write+fdatasync on the same disk takes %.3f ms (%.0f per second).\n"
      "Machine: %u cores, load average %s at the start (shared with other work).\n\n",
      kAmounts, devices, prefill, seconds, config.http.ioThreads, config.dbConnections,
      cluster ? "a cluster of its own on a unix socket, fsync and synchronous_commit on"
              : ("left out: " + (postgres ? pgWhy : std::string("--no-postgresql"))).c_str(),
      sync * 1000, sync > 0 ? 1 / sync : 0.0, std::thread::hardware_concurrency(),
      loadAverage().c_str());
  std::printf("%-10s %5s %-8s %9s %9s %8s %8s %7s %9s %10s %s\n", "store", "conns", "beside",
              "requests", "req/s", "p50 ms", "p99 ms", "failed", "cpu us/r", "x fdatasync",
              "goals");

  struct Row {
    std::string engine;
    int connections;
    bool hostile;
  };
  std::vector<Row> rows = {{"healthz", 64, false},
                           {"memory", 64, false},
                           {"sqlite", 64, false},
                           {"sqlite", 256, false},
                           {"sqlite", 64, true}};
  if (cluster) {
    rows.push_back({"postgresql", 64, false});
    rows.push_back({"postgresql", 256, false});
  }
  if (!only.empty()) {
    std::erase_if(rows, [&](const Row& r) {
      const std::string name = r.hostile ? "hostile" : r.engine;
      return only.find("," + name + ",") == std::string::npos;
    });
  }
  std::map<std::string, Figures> at64;
  int run = 0;
  std::string sqlitePath = folder + "/coins.db";
  std::string pgInfo;
  if (!prefillSqlite(sqlitePath, devices, prefill)) {
    std::printf("bench_coin_server: the SQLite database could not be filled\n");
    return 1;
  }
  if (cluster) {
    std::string why;
    const std::string name = cluster->createDatabase(why);
    pgInfo = name.empty() ? "" : cluster->conninfo(name);
    if (pgInfo.empty() || !prefillPg(pgInfo, devices, prefill)) {
      std::printf("bench_coin_server: the PostgreSQL database could not be filled: %s\n",
                  why.c_str());
      std::erase_if(rows, [](const Row& r) { return r.engine == "postgresql"; });
    }
  }
  for (const Row& row : rows) {
    ++run;
    std::shared_ptr<coin::Store> store;
    if (row.engine == "sqlite") {
      store = std::make_shared<coin::SqliteStore>(sqlitePath, 256, config.dbTimeoutMs);
    } else if (row.engine == "postgresql") {
      store = std::make_shared<coin::PgStore>(pgInfo, config.dbConnections, config.dbTimeoutMs);
    } else {
      store = std::make_shared<coin::MemoryStore>();
    }
    coin::CoinService service(config, *clock, store);
    coin::HttpFront front(service, config.http);
    const int port = front.bind("127.0.0.1", 0);
    std::thread server([&] { front.serve(); });
    std::fflush(stderr);
    const int savedErr = dup(2);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 2);
    std::atomic<bool> stop{false};
    std::vector<std::thread> hostiles;
    if (row.hostile) hostiles = startHostiles(port, stop);
    const double cpuBefore = cpuSeconds();
    const std::string tag = std::to_string(run * 60);
    const std::optional<Figures> f =
        row.engine == "healthz"
            ? healthWithWrk(port, row.connections, seconds, folder, std::min(row.connections, 4))
            : loadWithWrk(port, row.connections, seconds, devices, tag, folder);
    const double cpu = cpuSeconds() - cpuBefore;
    stop = true;
    for (auto& t : hostiles) t.join();

    front.stop();
    server.join();
    coin::flushLog();  // the row's lines to /dev/null, not to the table
    dup2(savedErr, 2);
    close(devNull);
    close(savedErr);
    const char* beside = row.hostile ? "hostile" : "-";
    if (!f) {
      std::printf("%-10s %5d %-8s (wrk failed)\n", row.engine.c_str(), row.connections, beside);
      continue;
    }
    const double rate = static_cast<double>(f->requests) / f->seconds;
    char ratio[32] = "-";
    if (row.engine == "sqlite" || row.engine == "postgresql") {
      std::snprintf(ratio, sizeof ratio, "%.2f", rate * sync);
    }
    // Each goal this row is held to, beside its figure.
    std::string against;
    auto goal = [&](const char* format, double value, bool met) {
      char text[96];
      std::snprintf(text, sizeof text, format, value);
      if (!against.empty()) against += "; ";
      against += text;
      against += met ? " met" : " NOT MET";
    };
    const std::string key = row.engine;
    const bool durable = row.engine == "sqlite" || row.engine == "postgresql";
    if (durable && row.connections == 64 && !row.hostile) {
      goal("x fdatasync %.2f >= 2", rate * sync, rate * sync >= 2);
      goal("p99 %.2f < 10 ms", f->p99Ms, f->p99Ms < 10);
      at64[key] = *f;
    }
    if (row.connections == 256 && at64.count(key)) {
      const double times = f->p99Ms / std::max(at64[key].p99Ms, 1e-3);
      goal("p99 %.2fx of 64 conns' <= 1.5", times, times <= 1.5);
    }
    if (row.hostile && at64.count(key)) {
      const double times = rate / (static_cast<double>(at64[key].requests) / at64[key].seconds);
      goal("req/s %.2fx of without >= 0.8", times, times >= 0.8);
    }
    if (against.empty()) against = "-";
    std::printf("%-10s %5d %-8s %9zu %9.0f %8.2f %8.2f %7zu %9.1f %10s %s\n", row.engine.c_str(),
                row.connections, beside, f->requests, rate, f->p50Ms, f->p99Ms, f->failures,
                f->requests ? cpu * 1e6 / static_cast<double>(f->requests) : 0.0, ratio,
                against.c_str());
    if (stageTimes) std::printf("%s", coin::stages::report().c_str());
    std::fflush(stdout);
  }
  std::printf(
      "\nhealthz: GET /healthz, the HTTP layer's own floor; memory: the rules without a disk.\n"
      "hostile: slow heads, slow bodies, idle keep-alives, header floods, 400 connections from\n"
      "one address and refused chunked bodies, all the while, from other loopback addresses.\n"
      "cpu us/r: CPU time of this process (the server's) per request.\n"
      "x fdatasync: durable credits per second over the disk's write+fdatasync rate.\n"
      "goals, for each engine: at 64 connections x fdatasync >= 2 and p99 < 10 ms; at 256\n"
      "connections p99 within 1.5x of 64's; beside the hostile clients at least 0.8x of the\n"
      "honest clients' rate without them.\n"
      "A p99 in ms means something only on a quiet machine: see the load averages.\n"
      "load average at the end: %s\n",
      loadAverage().c_str());
  cluster.reset();
  std::filesystem::remove_all(folder);
  return 0;
}

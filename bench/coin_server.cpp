// The coin server's querypnt under load: the SQLite engine (durable, batched commits) beside
// the same server on an in-memory store, at 1, 16 and 64 keep-alive connections, in one run.
// Each request is a durable offer-wall credit of 1 to 100 coins from its connection's device.
//   bench_coin_server [--seconds S] [--benchmark_min_time=T]  (the latter: a short smoke run)

#include <fcntl.h>
#include <httplib.h>
#include <sys/resource.h>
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

// Average time of a one-byte append followed by fsync, over 50 rounds. It returns 0 when the probe
// file cannot be opened, and main() then leaves out the figures that depend on it.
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

// In load(), requests includes the failed ones, and their latencies count towards the percentiles
// too.
struct Figures {
  std::size_t requests = 0, failures = 0;
  double seconds = 0, p50Ms = 0, p99Ms = 0;
};

// Each connection has its own thread, which sends its next request only after the previous answer,
// so the number of requests in flight never exceeds the number of connections.
Figures load(int port, int connections, double seconds, const std::string& tag) {
  // Sized before the threads start and never resized; each thread appends to its own inner vector,
  // so no lock is needed.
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
      // One device per connection. The tag differs from run to run, so no device name is used in
      // two rows.
      const std::string did = "bench-" + tag + "-" + std::to_string(c);
      const std::time_t base = std::time(nullptr);
      // The time is checked before a request, not during it: one sent just before the end is still
      // awaited and counted.
      for (long k = 0; Clock::now() < end; ++k) {
        // A different (time, amount) pair per request, all within the clock window.
        const std::string amount = std::to_string(1 + k % 100);
        // The amount goes round every 100 requests and then the time moves on a second: k = 99
        // gives 100 coins at base - 240, k = 100 gives 1 coin at base - 239. Pairs repeat after
        // 48,000 requests. The times run from 240 seconds before base to 239 after it, to stay
        // within the 300 that main() gives ClockCheck.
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
        // Taken after the headers and the signature are built, so the latency leaves out that
        // work, though the request rate does not.
        const auto sent = Clock::now();
        const auto res =
            client.Post(std::string(protocol::kQueryPointPath).c_str(), headers,
                        protocol::formBody(form), "multipart/form-data; boundary=xcc2009");
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        // A 200 answer without a "value" in its body is a refusal and counts as a failure.
        if (!res || res->status != 200 || res->body.find("\"value\"") == std::string::npos) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  Figures f;
  // Measured up to the last join, so requests that finish after the deadline are matched by the
  // time they took.
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  f.requests = all.size();
  f.failures = failures;
  if (!all.empty()) {
    // With 200 sorted latencies these are elements 100 and 198; with a single one both are element
    // 0.
    f.p50Ms = all[all.size() / 2];
    f.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return f;
}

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

// The same workload as load(), from wrk: a C load generator on a few epoll threads in a
// process of its own. Its script builds each request as the game does; the r-valid texts are
// worked out here, Lua having no SHA-1.
std::optional<Figures> loadWithWrk(int port, int connections, double seconds,
                                   const std::string& tag, const std::string& folder, int threads) {
  // 64 connections on 4 threads give 16 devices per thread; the minimum of 1 keeps the device list
  // from being empty, which request() could not index.
  const int perThread = std::max(1, connections / threads);
  // The table lets the script's encrypt() replace each character by lookup; it has to give the
  // same text as protocol::encryptDate().
  std::string lua = "local code = {";
  for (std::size_t i = 0; i < protocol::kCode01.size(); ++i) {
    lua.append("[").append(luaQuote(std::string(1, protocol::kCode01[i])));
    lua.append("] = ").append(luaQuote(std::string(protocol::kCode02[i]))).append(", ");
  }
  lua += "}\nlocal valid = {\n";
  // One list of 100 signatures per device. Lua lists count from 1, so valid[did][amount] needs no
  // offset. At 4 threads of 16 devices that is 6,400 signatures, all worked out before wrk starts.
  for (int t = 0; t < threads; ++t) {
    for (int c = 0; c < perThread; ++c) {
      // Must match the names that init() builds in the script, where id is the thread's number
      // from setup(), counted from 0.
      const std::string did = "bench-" + tag + "-" + std::to_string(t) + "-" + std::to_string(c);
      lua.append("[").append(luaQuote(did)).append("] = {");
      for (int a = 1; a <= 100; ++a) {
        lua += luaQuote(protocol::requestSignature(did, std::to_string(a))) + ",";
      }
      lua += "},\n";
    }
  }
  // The body is built once with two markers and cut around them, so that the script only joins
  // strings. The cut needs the amount to come before r-valid; the 3 is the length of a marker.
  const std::string body = protocol::formBody(
      std::map<std::string, std::string>{{"amount", "@A@"}, {"event", "coin"}, {"r-valid", "@V@"}});
  const auto a = body.find("@A@"), v = body.find("@V@");
  lua += "}\nlocal head, middle, tail = " + luaQuote(body.substr(0, a)) + ", " +
         luaQuote(body.substr(a + 3, v - a - 3)) + ", " + luaQuote(body.substr(v + 3)) + "\n";
  lua += "local path, tag, perThread = " + luaQuote(std::string(protocol::kQueryPointPath)) + ", " +
         luaQuote(tag) + ", " + std::to_string(perThread) + "\n";
  // wrk calls setup() in its main Lua state and init(), request() and response() in each thread's
  // own state. refused is therefore a global, which done() can fetch with thread:get. A thread
  // takes its devices in turn: with 16 of them, requests 0 to 15 credit 1 coin, the next 16 credit
  // 2, and request 1,600 moves to the next second. The encrypted time is kept until that second
  // changes. wrk reports microseconds, hence the divisions in done().
  lua += R"lua(
local threads, nextId = {}, 0
function setup(thread)
  thread:set("id", nextId)
  nextId = nextId + 1
  table.insert(threads, thread)
end
function init(args)
  devices, counter, refused, base = {}, 0, 0, os.time()
  for c = 0, perThread - 1 do devices[#devices + 1] = "bench-" .. tag .. "-" .. id .. "-" .. c end
  step, t, tEnc = -1, "", ""
end
local function encrypt(s)
  local out = {}
  for i = 1, #s do out[#out + 1] = code[s:sub(i, i)] end
  return table.concat(out)
end
function request()
  local did = devices[counter % #devices + 1]
  local k = math.floor(counter / #devices)
  counter = counter + 1
  local amount = 1 + k % 100
  -- a different (time, amount) pair per request, all within the clock window
  local s = math.floor(k / 100) % 480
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
  if status ~= 200 or not body:find('"value"', 1, true) then refused = refused + 1 end
end
function done(summary, latency, requests)
  local failed = summary.errors.connect + summary.errors.read + summary.errors.write +
    summary.errors.timeout
  for _, thread in ipairs(threads) do failed = failed + thread:get("refused") end
  io.write(string.format("RESULT %d %d %.6f %.3f %.3f\n", summary.requests, failed,
    summary.duration / 1e6, latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
)lua";
  // The connection count is rebuilt from perThread so that it matches the devices prepared. The
  // "/" only completes the URL; request() sets the real path.
  return runWrk(lua, port, threads, threads * perThread, seconds, folder + "/load-" + tag + ".lua",
                "/");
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
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before wrk reads it.
  std::ofstream(script) << lua;
  char command[1024];
  // wrk gets whole seconds, so 0.3 is raised to "1s". Its error output is joined to the pipe and
  // ends up in the text kept for the failure message.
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
    // wrk's own report lines do not match and are skipped; the RESULT line printed by the script's
    // done() fills all five fields.
    if (std::sscanf(line, "RESULT %zu %zu %lf %lf %lf", &g.requests, &g.failures, &g.seconds,
                    &g.p50Ms, &g.p99Ms) == 5) {
      f = g;
    }
  }
  // Both a zero exit status and a RESULT line are required.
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

}  // namespace

// Prints one row for each mix of connection count, client and engine that the options allow. Every
// row gets a new store, service, front and server thread, so no row works on the ledger of an
// earlier one.
int main(int argc, char** argv) {
  double seconds = 2.0;
  bool inProcessOnly = false;
  std::size_t serverThreads = 0;  // 0: as shipped
  std::string only;               // one store's rows (for profiling)
  bool smoke = false;             // a short run: wrk (a second at least) at 64 connections only
  for (int i = 1; i < argc; ++i) {
    // The value after the equals sign is not read: the flag itself means 0.3 seconds. A --seconds
    // further along the command line replaces that.
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0) {
      seconds = 0.3;
      smoke = true;
    }
    // A flag that is last on the line, with no value after it, is ignored.
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    if (std::strcmp(argv[i], "--in-process-client") == 0) inProcessOnly = true;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--server-threads") == 0 && i + 1 < argc) {
      serverThreads = std::strtoul(argv[++i], nullptr, 10);
    }
  }
  char pattern[] = "/tmp/lumetide-coin-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  // Probed in the folder that will hold the databases, so that both are on the same disk.
  const double fsync = fsyncSeconds(folder);
  const bool wrk = !inProcessOnly && haveWrk();

  // The shipped server's limits; only the earning rules are opened up, so that every request
  // is a credit.
  coin::Config config;
  config.offerWallItems = {"coin"};
  config.offerWallDailyCap = protocol::kMaxBalance;
  if (serverThreads > 0) config.http.threads = serverThreads;
  const auto clock = coin::ClockCheck::make("local", 300);

  std::printf(
      "workload: querypnt, one offer-wall credit (1-100 coins) per request, each one a new\n"
      "ledger row; keep-alive connections, one device each (wrk: per wrk thread, in turn);\n"
      "%.1f s per row. Server in this process: cpp-httplib, %zu worker threads, log lines to\n"
      "/dev/null. SQLite: WAL, synchronous=FULL, batched commits; one fsync here takes\n"
      "%.3f ms (%.0f per second). Clients: %s.\n"
      "Machine: %u cores, load average %s at the start (shared with other work).\n\n",
      seconds, config.http.threads, fsync * 1000, fsync > 0 ? 1 / fsync : 0.0,
      wrk ? "wrk (its own process, up to 4 epoll threads) and, for comparison, one "
            "cpp-httplib client thread per connection in this process"
          : "one cpp-httplib client thread per connection in this process (wrk not found)",
      std::thread::hardware_concurrency(), loadAverage().c_str());
  std::printf("%-8s %5s %-10s %9s %9s %8s %8s %7s %9s %9s\n", "store", "conns", "client",
              "requests", "req/s", "p50 ms", "p99 ms", "failed", "cpu us/r", "x 1/fsync");
  std::vector<std::string> clients;
  if (wrk) clients.push_back("wrk");
  clients.push_back("in-process");
  int run = 0;
  for (int connections : {1, 16, 64}) {
    for (const std::string& client : clients) {
      for (const std::string engine : {"healthz", "memory", "sqlite"}) {
        // The health check exists only as a wrk script, so without wrk there are no healthz rows.
        if (engine == "healthz" && client != "wrk") continue;
        if (!only.empty() && engine != only) continue;
        if (smoke && client == "wrk" && connections != 64) continue;
        std::shared_ptr<coin::Store> store;
        // The run number keeps database files, scripts and devices apart. In a full run with wrk,
        // its SQLite row at 16 connections is the eighth and gets "sqlite16r8".
        const std::string tag = engine + std::to_string(connections) + "r" + std::to_string(++run);
        if (engine == "memory") {
          store = std::make_shared<coin::MemoryStore>();
        } else {
          // The healthz rows get a SQLite store as well, because the service needs one; their
          // requests do not use it.
          store = std::make_shared<coin::SqliteStore>(folder + "/coins-" + tag + ".db");
        }
        coin::CoinService service(config, *clock, store);
        coin::HttpFront front(service, config.http);
        // Port 0 asks the system for a free port; bind() returns the one chosen, which the clients
        // need.
        const int port = front.bind("127.0.0.1", 0);
        std::thread server([&] { front.serve(); });
        // The front logs a line per request; keep the table readable.
        std::fflush(stderr);
        // Descriptor 2 belongs to the whole process, so it is saved here and put back once the
        // server thread has ended. Flushing first sends earlier output to its old target.
        const int savedErr = dup(2);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 2);
        const double cpuBefore = cpuSeconds();
        std::optional<Figures> f;
        if (engine == "healthz") {
          f = healthWithWrk(port, connections, seconds, folder, std::min(connections, 4));
        } else if (client == "wrk") {
          f = loadWithWrk(port, connections, seconds, tag, folder, std::min(connections, 4));
        } else {
          f = load(port, connections, seconds, tag);
        }
        // Read before the server stops, so the shutdown is not charged to the requests.
        const double cpu = cpuSeconds() - cpuBefore;
        // The thread uses front by reference, so it has to be stopped and joined before front and
        // service go out of scope.
        front.stop();
        server.join();
        dup2(savedErr, 2);
        close(devNull);
        close(savedErr);
        // Checked only after the clean-up, so a failed row also leaves the server stopped and
        // stderr restored.
        if (!f) {
          std::printf("%-8s %5d %-10s (the load generator failed)\n", engine.c_str(), connections,
                      client.c_str());
          continue;
        }
        const double rate = static_cast<double>(f->requests) / f->seconds;
        char ratio[32] = "-";
        // Rate times fsync time equals rate divided by fsyncs per second: 4,000 requests a second
        // at 0.5 ms give 2.00. Above 1, several credits shared one fsync. The other engines show
        // "-".
        if (engine == "sqlite" && fsync > 0)
          std::snprintf(ratio, sizeof ratio, "%.2f", rate * fsync);
        std::printf("%-8s %5d %-10s %9zu %9.0f %8.2f %8.2f %7zu %9.1f %9s\n", engine.c_str(),
                    connections, client.c_str(), f->requests, rate, f->p50Ms, f->p99Ms, f->failures,
                    f->requests ? cpu * 1e6 / static_cast<double>(f->requests) : 0.0, ratio);
        // Lets each row appear as soon as it is done, even when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
      }
    }
  }
  std::printf(
      "\nhealthz: GET /healthz on the same server, the HTTP layer's own floor.\n"
      "cpu us/r: CPU time of this process per request (the server's alone for wrk).\n"
      "x 1/fsync: durable credits per second over fsyncs per second (goal: at least 1).\n"
      "load average at the end: %s\n",
      loadAverage().c_str());
  // Removes the scripts and databases; the stores that used them ended with their loop rounds.
  std::filesystem::remove_all(folder);
  return 0;
}

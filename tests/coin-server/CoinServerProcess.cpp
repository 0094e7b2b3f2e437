/*
 * Runs the real coin server as a child process for tests and talks to it over HTTP as a game
 * device would. The constructor prepares a temporary folder with the configuration; start() forks
 * the server and learns its port from the first line it prints; kill() or terminate() ends and
 * reaps it. The folder outlives a stop, so a later start() finds the same configuration and
 * database file. Device builds the request headers, and post() turns each response into an Answer
 * that tests can inspect.
 */
#include "tests/coin-server/CoinServerProcess.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "protocol/Protocol.h"
#include "tests/coin-server/PgCluster.h"

namespace coin::testing {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CoinServerProcess::CoinServerProcess(Options options) : options_(std::move(options)) {
  char pattern[] = "/tmp/lumetide-coin-XXXXXX";
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
  folder_ = mkdtemp(pattern);
  std::string shipped = readFile(
      options_.baseConfig.empty()
          ? std::string(LUMETIDE_SOURCE_DIR "/coin-server/config/lumetide-coin-server.json")
          : options_.baseConfig);
  // Members given first win: RapidJSON's FindMember takes the first of a name.
  if (!options_.configPatch.empty()) {
    // The patch holds bare members without braces: "a":1 before {"b":2} gives {"a":1,"b":2}.
    shipped = "{" + options_.configPatch + "," + shipped.substr(shipped.find('{') + 1);
  }
  std::ofstream(configPath()) << shipped;
}

// The server is stopped and reaped first, so it no longer uses the folder when that is removed.
CoinServerProcess::~CoinServerProcess() {
  if (pid_ > 0) terminate();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// An explicit url wins over the db option. The SQLite file lies in the process's own folder, which
// is why its data is still there after a restart.
std::string CoinServerProcess::dbUrl() const {
  if (!options_.url.empty()) return options_.url;
  return options_.db == "memory" ? "memory:" : "sqlite:" + folder_ + "/coins.db";
}

std::string CoinServerProcess::log() const {
  return readFile(folder_ + "/server.log");
}

// Blocks until the child prints its first line or closes its output, so on success the caller can
// connect at once. After a failure pid_ stays set, and terminate() or the destructor still reaps
// the child.
bool CoinServerProcess::start() {
  int out[2];
  if (pipe(out) != 0) return false;
  const std::string logPath = folder_ + "/server.log";
  const std::string config = configPath();
  const std::string db = dbUrl();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    // Append mode keeps the output of earlier runs when the server is started again, so log()
    // covers them all.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(log, 2);
    close(out[0]);
    // Port 0 lets the system choose a free port, so servers running side by side don't collide.
    std::vector<std::string> args = {LUMETIDE_COIN_SERVER, "--config", config, "--listen",
                                     "127.0.0.1:0",        "--db",     db};
    if (options_.development) args.emplace_back("--development");
    for (const std::string& a : options_.extraArguments) args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(LUMETIDE_COIN_SERVER, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent; the parent then reads end of file and start() returns false.
    _exit(127);
  }
  // While the parent held its own write end open, the read below would never see end of file from
  // a child that died.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  const auto colon = line.rfind(':');
  if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return false;
  port_ = std::atoi(line.c_str() + colon + 1);
  return port_ > 0;
}

void CoinServerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Once reaped, the id may go to another process; -1 keeps later calls from signalling it.
  pid_ = -1;
}

// Returns the raw waitpid status, not the exit code: 0 means a normal exit with code 0, and -1
// that no child was there to stop.
int CoinServerProcess::terminate() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

// On failure the result is empty and why holds the reason; skip, set while getting the cluster,
// picks the wording of its prefix.
std::string freshPgDatabase(bool& skip, std::string& why, bool keyValueForm) {
  PgCluster* cluster = sharedPgCluster(skip, why);
  if (!cluster) {
    why = (skip ? "PostgreSQL half skipped: " : "no PostgreSQL test cluster: ") + why;
    return {};
  }
  const std::string name = cluster->createDatabase(why);
  if (name.empty()) return {};
  return keyValueForm ? cluster->conninfo(name) : cluster->uri(name);
}

// Local time in the process's zone, shifted by offsetSeconds, with a trailing 0 field, as in
// "2024-05-01 09:05:00 0".
std::string Device::tStr(long offsetSeconds) {
  const std::time_t now = std::time(nullptr) + offsetSeconds;
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d %d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
  return text;
}

// The same text goes out plain in t-str and device-time and encrypted in t-enc, so the three
// agree.
httplib::Headers Device::headers(const std::string& t) const {
  return {{"version", "1.0.0"},
          {"platform", "Android"},
          {"os-version", "desktop"},
          {"device", "test"},
          {"did", did},
          {"t-str", t},
          {"t-enc", protocol::encryptDate(t)},
          {"device-time", t},
          {"accept-language", "ja_JP"}};
}

// Gives a balance only when the record carries the echo the caller expects; a missing value, an
// unsplittable record or another echo gives nullopt.
std::optional<long long> Answer::balance(const std::string& echo) const {
  const auto it = texts.find("value");
  if (it == texts.end()) return std::nullopt;
  const auto record = protocol::splitBalanceRecord(it->second);
  if (!record || record->echo != echo) return std::nullopt;
  return std::atoll(record->balance.c_str());
}

Answer post(int port, const std::string& path, const httplib::Headers& headers,
            const std::string& body, const std::string& contentType) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  client.set_tcp_nodelay(true);
  Answer a;
  const auto res = client.Post(path.c_str(), headers, body, contentType.c_str());
  // Without a response the status stays 0, which no HTTP reply has.
  if (!res) return a;
  a.status = res->status;
  a.body = res->body;
  rapidjson::Document doc;
  doc.Parse(a.body.c_str());
  // A body that isn't a JSON object still comes back with its status and raw text; json stays
  // false and both maps empty.
  if (doc.HasParseError() || !doc.IsObject()) return a;
  a.json = true;
  for (const auto& m : doc.GetObject()) {
    // Only string and 64-bit integer members are kept; others, such as nested objects, can be read
    // from body alone.
    if (m.value.IsString()) a.texts[m.name.GetString()] = m.value.GetString();
    if (m.value.IsInt64()) a.integers[m.name.GetString()] = m.value.GetInt64();
  }
  return a;
}

Answer postForm(int port, const std::string& path, const Device& device,
                const std::map<std::string, std::string>& form) {
  return post(port, path, device.headers(), protocol::formBody(form));
}

}  // namespace coin::testing

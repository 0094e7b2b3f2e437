/*
 * Builds, runs and removes disposable PostgreSQL clusters by forking the server's own command-line
 * tools, and creates databases in them over libpq. Starting goes in a fixed order: binaries,
 * account, folder, initdb, configuration, server. When a step after the folder is made fails, the
 * half-built object is dropped and its destructor clears the folder. A small key=value file
 * describes a cluster to other processes, which attach to it without owning it. Within one process
 * a mutex guards a static cluster, and the outcome of the first request for it, good or bad, is
 * reused.
 */
#include "tests/coin-server/PgCluster.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace coin::testing {

namespace fs = std::filesystem;

namespace {

// The socket lives in the cluster's own folder, so one port number serves every cluster.
constexpr const char* kPort = "5432";
constexpr const char* kSuperuser = "lumetide";

// All three tools must be executable, so a folder that holds only client programs, which pg_config
// may well name, is passed over.
bool hasServerBinaries(const std::string& dir) {
  for (const char* tool : {"initdb", "pg_ctl", "postgres"}) {
    if (access((dir + "/" + tool).c_str(), X_OK) != 0) return false;
  }
  return true;
}

// Debian keeps the server binaries out of PATH, one folder per major version.
std::string findBindir() {
  std::vector<std::string> candidates;
  if (FILE* out = popen("pg_config --bindir 2>/dev/null", "r")) {
    char line[512];
    if (std::fgets(line, sizeof line, out)) {
      std::string dir = line;
      while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
      candidates.push_back(dir);
    }
    pclose(out);
  }
  // The number is the sort key because text would put "9" above "15". Sorting through reverse
  // iterators leaves the newest version first.
  std::vector<std::pair<long, std::string>> versions;
  std::error_code ec;
  // With an error_code, a folder that does not exist gives an empty range instead of an exception.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    versions.emplace_back(std::atol(name.c_str()), entry.path().string() + "/bin");
  }
  std::sort(versions.rbegin(), versions.rend());
  for (const auto& [version, dir] : versions) candidates.push_back(dir);
  for (const std::string& dir : candidates) {
    if (!dir.empty() && hasServerBinaries(dir)) return dir;
  }
  return {};
}

// initdb refuses to run as root. Debian's server package creates the "postgres" account for
// exactly this; "nobody" is the fallback where that account is missing.
std::string unprivilegedUser() {
  // An empty name here means that no change of user is needed; start() checks for root again to
  // tell this from finding no account.
  if (geteuid() != 0) return {};
  for (const char* name : {"postgres", "nobody"}) {
    if (getpwnam(name)) return name;
  }
  return {};
}

// Splits at the first '=', so a value may hold more of them: "failed=a=b" gives "a=b" under
// "failed". A file that cannot be opened gives an empty map.
std::map<std::string, std::string> readState(const std::string& path) {
  std::map<std::string, std::string> state;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return state;
}

}  // namespace

// Waits for the tool and returns its exit status, 0 being success. The child exits with 126 when
// it cannot enter the folder and 127 when exec fails; a failed fork or a death by signal gives -1.
int PgCluster::runTool(const std::string& tool, const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  if (!user_.empty()) argv = {"/usr/sbin/runuser", "-u", user_, "--"};
  argv.push_back(bindir_ + "/" + tool);
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers reach into the strings of argv, which must not change from here on. All of it
  // is built before fork(), since another thread may hold the allocator's lock at that moment and
  // the child could then hang.
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const std::string log = folder_ + "/tools.log";
  const pid_t pid = fork();
  if (pid == 0) {
    // The caller's working folder may be closed to the server's user.
    if (chdir(folder_.c_str()) != 0) _exit(126);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(raw[0], raw.data());
    // _exit() skips the exit handlers and the unflushed streams that the child copied from its
    // parent.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<PgCluster> PgCluster::start(Status& status, std::string& why) {
  std::unique_ptr<PgCluster> c(new PgCluster);
  c->bindir_ = findBindir();
  if (c->bindir_.empty()) {
    status = Status::kAbsent;
    why =
        "the PostgreSQL server binaries (initdb, pg_ctl, postgres) are not installed: neither "
        "pg_config --bindir nor /usr/lib/postgresql/*/bin holds them (Debian package "
        "\"postgresql\", installed by scripts/setup)";
    return nullptr;
  }
  status = Status::kFailed;
  c->user_ = unprivilegedUser();
  if (geteuid() == 0 && c->user_.empty()) {
    why = "running as root, and there is no unprivileged account to run PostgreSQL as";
    return nullptr;
  }
  char pattern[] = "/tmp/lumetide-pg-XXXXXX";
  if (!mkdtemp(pattern)) {
    why = "cannot make a temporary folder";
    return nullptr;
  }
  c->folder_ = pattern;
  // Set as soon as the folder exists, so that each failing return below makes the destructor
  // remove it.
  c->owned_ = true;
  if (!c->user_.empty()) {
    const passwd* pw = getpwnam(c->user_.c_str());
    // mkdtemp() opens the folder to its owner alone, so the server's account could not write there
    // while root owns it.
    if (!pw || chown(pattern, pw->pw_uid, pw->pw_gid) != 0) {
      why = "cannot hand " + c->folder_ + " to " + c->user_;
      return nullptr;
    }
  }
  const std::string data = c->folder_ + "/data";
  if (c->runTool("initdb", {"-D", data, "-U", kSuperuser, "-A", "trust", "-E", "UTF8", "--locale=C",
                            "--no-sync", "--no-instructions"}) != 0) {
    why = "initdb failed: " + readFileText(c->folder_ + "/tools.log");
    return nullptr;
  }
  // A cluster for tests: nothing outlives the run, so durability is traded for speed.
  std::ofstream(data + "/postgresql.conf", std::ios::app)
      << "listen_addresses = ''\n"
      << "unix_socket_directories = '" << c->folder_ << "'\n"
      << "port = " << kPort << "\n"
      << "max_connections = 300\n"
      << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
  // With -w, pg_ctl returns once the server takes connections, or fails after 60 seconds, so
  // callers can connect straight away.
  if (c->runTool("pg_ctl",
                 {"-D", data, "-l", c->folder_ + "/server.log", "-w", "-t", "60", "start"}) != 0) {
    why = "pg_ctl start failed: " + readFileText(c->folder_ + "/tools.log") +
          readFileText(c->folder_ + "/server.log");
    return nullptr;
  }
  status = Status::kRunning;
  return c;
}

std::string PgCluster::readFileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<PgCluster> PgCluster::attach(const std::string& stateFile, Status& status,
                                             std::string& why) {
  const auto state = readState(stateFile);
  status = Status::kFailed;
  if (state.count("absent")) {
    status = Status::kAbsent;
    why = state.at("absent");
    return nullptr;
  }
  if (state.count("failed")) {
    why = state.at("failed");
    return nullptr;
  }
  if (!state.count("folder")) {
    why = "no cluster described in " + stateFile;
    return nullptr;
  }
  std::unique_ptr<PgCluster> c(new PgCluster);
  c->folder_ = state.at("folder");
  c->bindir_ = state.count("bindir") ? state.at("bindir") : "";
  c->user_ = state.count("user") ? state.at("user") : "";
  // The file may outlive the server it describes, so the server is asked before the object is
  // handed out. owned_ stays false: dropping an attached cluster leaves the server running.
  if (PQping(c->conninfo("postgres").c_str()) != PQPING_OK) {
    why = "the cluster in " + c->folder_ + " does not answer";
    return nullptr;
  }
  status = Status::kRunning;
  return c;
}

void PgCluster::saveState(const std::string& stateFile, const PgCluster* cluster, Status status,
                          const std::string& why) {
  std::ofstream out(stateFile, std::ios::trunc);
  if (cluster) {
    out << "folder=" << cluster->folder_ << "\nbindir=" << cluster->bindir_
        << "\nuser=" << cluster->user_ << "\n";
    return;
  }
  // readState() works line by line, so the later lines of a tool's log would be lost or taken for
  // keys of their own.
  std::string oneLine = why;
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  out << (status == Status::kAbsent ? "absent=" : "failed=") << oneLine << "\n";
}

void PgCluster::stopDescribed(const std::string& stateFile) {
  const auto state = readState(stateFile);
  if (state.count("folder") && state.count("bindir")) {
    PgCluster c;
    c.folder_ = state.at("folder");
    c.bindir_ = state.at("bindir");
    c.user_ = state.count("user") ? state.at("user") : "";
    c.stop();
  }
  std::remove(stateFile.c_str());
}

PgCluster::~PgCluster() {
  if (owned_) stop();
}

// Unlike stop(), this keeps the folder and its data, so resume() brings back the same databases at
// the same addresses.
bool PgCluster::halt() {
  // "fast": every session is ended, and the commits the test cluster has not flushed yet are
  // kept (an immediate stop would lose them with synchronous_commit off).
  return runTool("pg_ctl", {"-D", folder_ + "/data", "-m", "fast", "-w", "stop"}) == 0;
}

bool PgCluster::resume() {
  return runTool("pg_ctl", {"-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-t",
                            "60", "start"}) == 0;
}

// The server goes first, then the folder under it. An immediate stop is enough because the data is
// deleted next, and without a postmaster.pid there is no server to stop. Clearing folder_ makes a
// second call, such as the destructor's after an explicit stop, do nothing.
void PgCluster::stop() {
  if (folder_.empty()) return;
  if (!bindir_.empty() && fs::exists(folder_ + "/data/postmaster.pid")) {
    runTool("pg_ctl", {"-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  folder_.clear();
  owned_ = false;
}

std::string PgCluster::uri(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + folder_ + "&port=" + kPort +
         "&user=" + kSuperuser;
}

// The values go in unquoted, so neither the folder nor the database name may contain a space.
std::string PgCluster::conninfo(const std::string& database) const {
  return "host=" + folder_ + " port=" + kPort + " user=" + kSuperuser + " dbname=" + database;
}

// Several processes can share one cluster, so the name joins the process id with a counter:
// process 4242 makes coins_4242_1, then coins_4242_2. The connection goes to "postgres", a
// database that initdb creates.
std::string PgCluster::createDatabase(std::string& why) {
  static std::atomic<int> counter{0};
  const std::string name = "coins_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  PGconn* conn = PQconnectdb(conninfo("postgres").c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    why = PQerrorMessage(conn);
    PQfinish(conn);
    return {};
  }
  // The name is our own, made of letters, digits and underscores.
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) why = PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  return ok ? name : std::string();
}

PgCluster* sharedPgCluster(bool& absent, std::string& why) {
  static std::mutex mutex;
  static std::unique_ptr<PgCluster> cluster;
  static bool tried = false;
  static PgCluster::Status status = PgCluster::Status::kFailed;
  static std::string reason;
  std::lock_guard lock(mutex);
  if (!tried) {
    tried = true;
    cluster = PgCluster::attach(LUMETIDE_COIN_PG_STATE, status, reason);
    // Without the run's own cluster (a suite started by hand), one of this process's.
    if (!cluster && !readState(LUMETIDE_COIN_PG_STATE).count("failed") &&
        status == PgCluster::Status::kFailed) {
      cluster = PgCluster::start(status, reason);
    }
  }
  absent = status == PgCluster::Status::kAbsent;
  why = reason;
  return cluster.get();
}

}  // namespace coin::testing

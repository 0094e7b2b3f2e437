/*
 * Runs the real coin server as a child process and checks what an operator relies on: which store
 * keys it starts with, how it serves a web root, when it reports itself ready, and what metrics,
 * log and backup show. Each test starts its own server on its own configuration and talks to it
 * over loopback. Web root tests go through rawRequest, which keeps paths unaltered and returns the
 * parsed answer; readiness tests poll with secondsUntil while the database is taken away and given
 * back. The backup test runs the server binary's admin command beside the live server.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "coin-server/CoinService.h"
#include "protocol/Protocol.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/coin-server/PgCluster.h"

namespace coin::testing {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A public key of a store nobody else knows.
std::string freshPublicKeyPem() {
  // Only the public half leaves this function: the private key is freed with the pair, so nothing
  // can be signed for the returned key.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(out, key);
  char* data = nullptr;
  // The pointer goes into the BIO's own buffer, which is not NUL-terminated, so the text is copied
  // by length before BIO_free releases it.
  const long size = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(out);
  EVP_PKEY_free(key);
  return pem;
}

// Starts one server per case and compares whether it came up. A refusal must also give its reason
// in the log, so that a server failing for some unrelated cause does not pass as a correct
// refusal.
TEST(CoinServerKeys, TheDevelopmentKeyOnlyWithTheDevelopmentFlag) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/lumetide-keys-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::ofstream(folder + "/store.pem") << freshPublicKeyPem();
  const std::string devFile = LUMETIDE_SOURCE_DIR "/protocol/dev/desktop-store-dev-public.pem";
  struct Case {
    const char* what;
    std::string patch;  // in front of the shipped configuration, whose key is the development one
    bool development;
    bool starts;
    const char* says;  // in the log when it does not start
  };
  // The cases that test a file blank store_public_key_pem as well, because the shipped
  // configuration carries a key there that would otherwise take part in the outcome. The source
  // tree case names a JSON file that holds no PEM key at all: the expected message is about where
  // the file lies, not what is in it.
  const std::vector<Case> cases = {
      {"the shipped key", "", false, false, "development key"},
      {"the shipped key, flagged", "", true, true, ""},
      {"the development key's file",
       "\"store_public_key_pem\": \"\", \"store_public_key_file\": \"" + devFile + "\"", false,
       false, "development key"},
      {"a key file inside the source tree",
       "\"store_public_key_pem\": \"\", "
       "\"store_public_key_file\": \"" LUMETIDE_SOURCE_DIR
       "/coin-server/config/lumetide-coin-server.json\"",
       false, false, "inside the source tree"},
      {"the store's own key",
       "\"store_public_key_pem\": \"\", \"store_public_key_file\": \"" + folder + "/store.pem\"",
       false, true, ""},
      {"no key", "\"store_public_key_pem\": \"\"", false, false, "no store key"},
  };
  for (const Case& c : cases) {
    CoinServerProcess::Options options{"memory", c.patch, {}};
    options.development = c.development;
    CoinServerProcess server(options);
    // EXPECT and not ASSERT, so one wrong case does not hide the results of those after it.
    EXPECT_EQ(server.start(), c.starts) << c.what << ": " << server.log();
    if (!c.starts) {
      EXPECT_NE(server.log().find(c.says), std::string::npos) << c.what << server.log();
    }
  }
  // The deployment's configuration has no key until the operator gives one.
  for (const bool keyGiven : {false, true}) {
    CoinServerProcess::Options options{
        "sqlite",
        keyGiven ? "\"store_public_key_file\": \"" + folder + "/store.pem\"" : std::string(),
        {}};
    options.development = false;
    // No blanking of the PEM member is needed on this base: it has none, which the next test
    // checks.
    options.baseConfig = LUMETIDE_SOURCE_DIR "/coin-server/deploy/lumetide-coin-server.json";
    CoinServerProcess server(options);
    EXPECT_EQ(server.start(), keyGiven) << server.log();
    if (!keyGiven) {
      EXPECT_NE(server.log().find("no store key"), std::string::npos) << server.log();
    }
  }
  fs::remove_all(folder);
}

// The deployment's configuration differs from the development one in where and how it runs
// only: the game's rules are the same.
TEST(CoinServerKeys, TheDeploymentConfigurationPaysAsTheDevelopmentOne) {
  rapidjson::Document dev, deploy;
  dev.Parse(readFile(LUMETIDE_SOURCE_DIR "/coin-server/config/lumetide-coin-server.json").c_str());
  deploy.Parse(
      readFile(LUMETIDE_SOURCE_DIR "/coin-server/deploy/lumetide-coin-server.json").c_str());
  ASSERT_TRUE(dev.IsObject() && deploy.IsObject());
  // Members that may differ between the two files. Everything outside this list counts as a game
  // rule, so a newly added setting is compared until it is listed here.
  const std::set<std::string> running = {
      "listen",     "db",   "db_connections",       "db_timeout_ms",         "clock_window_seconds",
      "clock_zone", "http", "store_public_key_pem", "store_public_key_file", "sequence_keep_days"};
  // Compared in both directions: a pass over dev alone would miss a rule that only deploy has. A
  // value that differs is therefore reported twice, once from each side.
  for (const auto* a : {&dev, &deploy}) {
    const auto* b = a == &dev ? &deploy : &dev;
    for (const auto& m : a->GetObject()) {
      const std::string name = m.name.GetString();
      if (running.count(name)) continue;
      // The end check comes first in the condition below, so a missing member fails the
      // expectation without its value being read.
      const auto other = b->FindMember(m.name);
      EXPECT_TRUE(other != b->MemberEnd() && other->value == m.value)
          << "\"" << name << "\" differs: a rule changed in coin-server/config/ is changed in "
          << "coin-server/deploy/lumetide-coin-server.json too";
    }
  }
  // Both key members are on the exempt list above, so the loop says nothing about them and their
  // absence needs its own check.
  EXPECT_FALSE(deploy.HasMember("store_public_key_pem"));
  EXPECT_FALSE(deploy.HasMember("store_public_key_file"));
}

// An answer taken apart by rawRequest. Status 0 means that no complete HTTP/1.1 head arrived,
// whether the connection, the sending or the answer failed.
struct Raw {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request written byte for byte, so that no client library tidies the path first.
Raw rawRequest(int port, const std::string& method, const std::string& target,
               const std::string& extra = "") {
  Raw r;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return r;
  }
  // "Connection: close" makes the server end the connection after its answer, which is how the
  // read loop below knows it has everything; otherwise it would sit out the receive timeout. Each
  // header in `extra` must bring its own \r\n, since only the blank line is added here.
  const std::string request =
      method + " " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra + "\r\n";
  // With MSG_NOSIGNAL a connection the server has already closed gives an error here and not a
  // SIGPIPE that would end the test program.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
    close(fd);
    return r;
  }
  timeval wait{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string got;
  char buffer[4096];
  // Stops at 0 when the server closes and at -1 on an error or after five silent seconds; what
  // came before is still parsed.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  const auto headEnd = got.find("\r\n\r\n");
  if (got.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return r;
  // The prefix "HTTP/1.1 " is nine characters, and atoi stops at the first non-digit: "HTTP/1.1
  // 404 Not Found" gives 404.
  r.status = std::atoi(got.c_str() + 9);
  std::size_t at = got.find("\r\n") + 2;
  // `at` is at the start of a header line on each turn. The last header ends at headEnd itself, so
  // the step past it gives headEnd + 2 and ends the loop; an answer without headers starts there
  // and never enters.
  while (at < headEnd) {
    const auto end = got.find("\r\n", at);
    const auto colon = got.find(':', at);
    if (colon < end) {
      std::string name = got.substr(at, colon - at);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Skips the colon and one space, so "etag: abc" gives "abc". A repeated header keeps its
      // last value.
      r.headers[name] = got.substr(colon + 2, end - colon - 2);
    }
    at = end + 2;
  }
  // The bytes after the blank line as they came; a chunked body would keep its chunk sizes.
  r.body = got.substr(headEnd + 4);
  return r;
}

// Puts a file named secret beside the web root and a link to it inside, then asks for it by plain,
// encoded and backslashed paths. Whatever the root does not hold as a plain visible file must
// answer 404.
TEST(CoinServerWebRoot, ServesTheGamesFilesAndNothingElse) {
  char pattern[] = "/tmp/lumetide-web-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string root = folder + "/site";
  fs::create_directories(root + "/sub");
  fs::create_directories(root + "/empty");
  std::ofstream(root + "/index.html") << "<html>game</html>";
  std::ofstream(root + "/game.wasm") << "\0asm";
  std::ofstream(root + "/sub/a.js") << "let a;";
  std::ofstream(root + "/.hidden") << "hidden";
  std::ofstream(folder + "/secret") << "secret";
  fs::create_symlink(folder + "/secret", root + "/link");
  CoinServerProcess::Options options{"memory", {}, {}};
  options.extraArguments = {"--web-root", root};
  CoinServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.log();

  struct Case {
    const char* method;
    std::string target;
    int status;
    const char* type;  // when served
    const char* body;
  };
  // In the encoded targets %61 is "a", %2e is "." and %2f is "/", so /sub/%61.js has to reach the
  // same file as /sub/a.js while /%2e%2e/secret is as much a climb out of the root as /../secret.
  // %00 would cut a C string short after index.html, and %zz is no valid escape.
  const std::vector<Case> cases = {
      {"GET", "/", 200, "text/html; charset=utf-8", "<html>game</html>"},
      {"GET", "/index.html?v=3", 200, "text/html; charset=utf-8", "<html>game</html>"},
      {"GET", "/game.wasm", 200, "application/wasm", nullptr},
      {"GET", "/sub/a.js", 200, "text/javascript; charset=utf-8", "let a;"},
      {"GET", "/sub/%61.js", 200, "text/javascript; charset=utf-8", "let a;"},
      {"HEAD", "/sub/a.js", 200, "text/javascript; charset=utf-8", ""},
      {"GET", "/sub", 404, nullptr, nullptr},
      {"GET", "/empty/", 404, nullptr, nullptr},
      {"GET", "/../secret", 404, nullptr, nullptr},
      {"GET", "/sub/../../secret", 404, nullptr, nullptr},
      {"GET", "/%2e%2e/secret", 404, nullptr, nullptr},
      {"GET", "/sub/..%2f..%2fsecret", 404, nullptr, nullptr},
      {"GET", "/sub%2f..%2f..%2fsecret", 404, nullptr, nullptr},
      {"GET", "/..\\secret", 404, nullptr, nullptr},
      {"GET", "/link", 404, nullptr, nullptr},
      {"GET", "/.hidden", 404, nullptr, nullptr},
      {"GET", "/index.html%00.js", 404, nullptr, nullptr},
      {"GET", "/%zz", 404, nullptr, nullptr},
      {"GET", "//etc/passwd", 404, nullptr, nullptr},
      {"GET", "/missing.js", 404, nullptr, nullptr},
      {"POST", "/index.html", 404, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Raw r = rawRequest(server.port(), c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    // Checked for the refusals too, so an error page that repeats the requested path would also
    // fail on the targets that name the file.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
    // The 404 rows have a null type and body, which must not reach the comparisons below.
    if (c.status != 200) continue;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.target;
    EXPECT_EQ(r.headers["cache-control"], "no-cache") << c.target;
    EXPECT_EQ(r.headers["x-content-type-options"], "nosniff") << c.target;
    // Null leaves the body unchecked, while the empty string of the HEAD row demands that none was
    // sent.
    if (c.body) {
      EXPECT_EQ(r.body, c.body) << c.target;
    }
  }
  // HEAD brings the length and nothing of the body, here as for the server's own pages.
  Raw head = rawRequest(server.port(), "HEAD", "/healthz");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "3");
  EXPECT_EQ(head.body, "");
  // An unchanged file is not sent again.
  const std::string etag = rawRequest(server.port(), "GET", "/sub/a.js").headers["etag"];
  // With an empty tag the next request would prove nothing about revalidation.
  ASSERT_FALSE(etag.empty());
  const Raw again =
      rawRequest(server.port(), "GET", "/sub/a.js", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  // The game's endpoints are served beside the files.
  Device d;
  EXPECT_EQ(
      postForm(
          server.port(), std::string(protocol::kQueryPointPath), d,
          {{"amount", "0"}, {"event", ""}, {"r-valid", protocol::requestSignature(d.did, "0")}})
          .status,
      200);
  fs::remove_all(folder);
}

// Lays .gz and .br copies beside the files and checks which one goes out for a given
// Accept-Encoding. A copy that is older than its file, or that links out of the root, must be
// passed over in favour of the plain file.
TEST(CoinServerWebRoot, SendsThePrecompressedCopyTheClientTakes) {
  char pattern[] = "/tmp/lumetide-web-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string root = folder + "/site";
  fs::create_directories(root);
  std::ofstream(root + "/game.js") << "plain";
  std::ofstream(root + "/game.js.gz") << "gzip bytes";
  std::ofstream(root + "/game.js.br") << "brotli bytes";
  // A copy from an earlier build, older than its file, and one that is a link out of the root.
  std::ofstream(root + "/game.data.gz") << "stale";
  std::ofstream(root + "/game.data") << "data";
  fs::last_write_time(root + "/game.data.gz",
                      fs::last_write_time(root + "/game.data") - std::chrono::hours(1));
  std::ofstream(folder + "/secret") << "secret";
  std::ofstream(root + "/page.css") << "css";
  fs::create_symlink(folder + "/secret", root + "/page.css.gz");
  CoinServerProcess::Options options{"memory", {}, {}};
  options.extraArguments = {"--web-root", root};
  CoinServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.log();

  struct Case {
    std::string target, acceptEncoding;
    const char* body;
    const char* encoding;  // "" for none
  };
  // Brotli wins when both are accepted, names match in any letter case, and q=0 refuses an
  // encoding even when written 0.0. "gzipx, xbr" only contains the known names, so a substring
  // search would wrongly take it for a match.
  const std::vector<Case> cases = {
      {"/game.js", "", "plain", ""},
      {"/game.js", "gzip", "gzip bytes", "gzip"},
      {"/game.js", "gzip, deflate, br", "brotli bytes", "br"},
      {"/game.js", "GZIP;q=0.8, identity", "gzip bytes", "gzip"},
      {"/game.js", "br;q=0, gzip", "gzip bytes", "gzip"},
      {"/game.js", "gzip;q=0, br;q=0.0", "plain", ""},
      {"/game.js", "gzipx, xbr", "plain", ""},
      {"/game.data", "gzip", "data", ""},
      {"/page.css", "gzip", "css", ""},
  };
  std::map<std::string, std::string> tags;
  for (const Case& c : cases) {
    const std::string extra =
        c.acceptEncoding.empty() ? "" : "Accept-Encoding: " + c.acceptEncoding + "\r\n";
    Raw r = rawRequest(server.port(), "GET", c.target, extra);
    const std::string what = c.target + " with " + c.acceptEncoding;
    EXPECT_EQ(r.status, 200) << what;
    EXPECT_EQ(r.body, c.body) << what;
    // operator[] gives an empty string for a header that was not sent, which is just what the rows
    // without an encoding expect.
    EXPECT_EQ(r.headers["content-encoding"], c.encoding) << what;
    // Expected on plain answers too: a cache that kept one without it could hand it to clients
    // asking for another encoding, or the reverse.
    EXPECT_EQ(r.headers["vary"], "Accept-Encoding") << what;
    // The type is that of the requested file, not of the compressed copy: game.js stays JavaScript
    // when its .gz is sent.
    EXPECT_EQ(r.headers["content-type"], c.target == "/game.js" ? "text/javascript; charset=utf-8"
                                         : c.target == "/page.css" ? "text/css; charset=utf-8"
                                                                   : "application/octet-stream")
        << what;
    // Keyed by file and encoding, for instance "/game.js|gzip"; rows that end in the same pair
    // overwrite one another.
    tags[c.target + "|" + c.encoding] = r.headers["etag"];
  }
  // Each encoding revalidates under its own tag.
  EXPECT_NE(tags["/game.js|"], tags["/game.js|gzip"]);
  EXPECT_NE(tags["/game.js|gzip"], tags["/game.js|br"]);
  EXPECT_EQ(rawRequest(server.port(), "GET", "/game.js",
                       "Accept-Encoding: gzip\r\nIf-None-Match: " + tags["/game.js|gzip"] + "\r\n")
                .status,
            304);
  // A client holding the gzip tag but no longer accepting gzip must get the plain bytes: a 304
  // would confirm a copy in the wrong encoding.
  EXPECT_EQ(rawRequest(server.port(), "GET", "/game.js",
                       "If-None-Match: " + tags["/game.js|gzip"] + "\r\n")
                .body,
            "plain");
  fs::remove_all(folder);
}

// Gives 0 when no answer came at all, which equals no HTTP status, so callers can compare without
// a separate error case. The one-second timeouts keep a hanging server from stalling a poll for
// long.
int statusOf(int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(1, 0);
  const auto res = client.Get(path.c_str());
  return res ? res->status : 0;
}

// How long until `path` answers `status` (polled every 20 ms), up to 3 s.
double secondsUntil(int port, const std::string& path, int status) {
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(3)) {
    if (statusOf(port, path) == status) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Giving up returns the elapsed time as well, at least 3 s, so a caller's "less than 1.0" fails
  // without needing a separate sign of failure.
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the database file away from a running server and gives it back: /readyz must follow both
// ways within a second, while /healthz stays at 200 throughout.
TEST(CoinServerReadiness, ReadyzFollowsTheSqliteFile) {
  CoinServerProcess server({"sqlite", {}, {}});
  ASSERT_TRUE(server.start()) << server.log();
  const int port = server.port();
  EXPECT_EQ(statusOf(port, "/readyz"), 200);
  const std::string db = server.folder() + "/coins.db";
  // A rename or a change of mode leaves descriptors that are already open working, so the 503
  // cannot come from an old connection merely breaking.
  fs::rename(db, db + ".away");
  chmod((db + ".away").c_str(), 0);
  EXPECT_LT(secondsUntil(port, "/readyz", 503), 1.0);
  EXPECT_EQ(statusOf(port, "/healthz"), 200);  // the process itself is up
  // The mode is restored before the name, so the server never finds an unreadable file at the path
  // it expects.
  chmod((db + ".away").c_str(), 0600);
  fs::rename(db + ".away", db);
  EXPECT_LT(secondsUntil(port, "/readyz", 200), 1.0);
}

// Halts and resumes a PostgreSQL cluster under a running server. Besides /readyz it sends real
// queries: they must be refused with 503 during the outage and served again afterwards by the same
// server process.
TEST(CoinServerReadiness, ReadyzAndRequestsFollowPostgresql) {
  PgCluster::Status status = PgCluster::Status::kFailed;
  std::string why;
  // A cluster of its own: the run's shared one serves other tests meanwhile.
  const auto cluster = PgCluster::start(status, why);
  // Only an absent PostgreSQL skips the test; any other failure to start the cluster fails it on
  // the next line.
  if (status == PgCluster::Status::kAbsent) GTEST_SKIP() << why;
  ASSERT_TRUE(cluster) << why;
  const std::string name = cluster->createDatabase(why);
  ASSERT_FALSE(name.empty()) << why;
  CoinServerProcess server({"postgresql", {}, cluster->uri(name)});
  ASSERT_TRUE(server.start()) << server.log();
  const int port = server.port();
  EXPECT_EQ(statusOf(port, "/readyz"), 200);
  Device d;
  const std::map<std::string, std::string> form = {
      {"amount", "0"}, {"event", ""}, {"r-valid", protocol::requestSignature(d.did, "0")}};
  const std::string query(protocol::kQueryPointPath);
  EXPECT_EQ(postForm(port, query, d, form).status, 200);

  ASSERT_TRUE(cluster->halt());
  EXPECT_LT(secondsUntil(port, "/readyz", 503), 1.0);
  const auto start = Clock::now();
  EXPECT_EQ(postForm(port, query, d, form).status, 503);
  // The 503 has to come quickly: a request left waiting for the database would hold up the game.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));

  ASSERT_TRUE(cluster->resume());
  EXPECT_LT(secondsUntil(port, "/readyz", 200), 1.0);
  EXPECT_EQ(postForm(port, query, d, form).status, 200) << server.log();
}

}  // namespace
}  // namespace coin::testing

namespace coin::testing {
namespace {

// Runs a shell command and returns its standard output; standard error is included only if the
// command redirects it. `status` becomes pclose's wait status, 0 for a clean exit, or -1 when
// popen failed.
std::string run(const std::string& command, int& status) {
  FILE* out = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (out && std::fgets(buffer, sizeof buffer, out)) text += buffer;
  // The output was read to its end first, so the child cannot be stuck on a full pipe while pclose
  // waits for it.
  status = out ? pclose(out) : -1;
  return text;
}

// A copy taken while the server runs holds what it had credited.
TEST(CoinServerBackup, AnOnlineCopyOfTheSqliteDatabase) {
  CoinServerProcess server({"sqlite", {}, {}});
  ASSERT_TRUE(server.start()) << server.log();
  Device d;
  ASSERT_EQ(postForm(server.port(), std::string(protocol::kQueryPointPath), d,
                     {{"amount", "10"},
                      {"event", "動画視聴完了"},
                      {"r-valid", protocol::requestSignature(d.did, "10")}})
                .status,
            200);
  // What the operator's scraper and log reader see of it.
  httplib::Client scraper("127.0.0.1", server.port());
  // Exactly one request has reached the endpoint by now, so the counters can be compared with
  // exact values; another query sent before this line would break them.
  const auto metrics = scraper.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  for (const char* line :
       {"lumetide_requests_total{endpoint=\"querypnt\",outcome=\"applied\"} 1\n",
        "lumetide_credits_total{endpoint=\"querypnt\"} 1\n", "lumetide_database_ready 1\n",
        "lumetide_request_seconds_count{endpoint=\"querypnt\"} 1\n"}) {
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
  }
  // Not for what a reverse proxy passes on.
  const auto proxied = scraper.Get("/metrics", {{"X-Forwarded-For", "203.0.113.9"}});
  ASSERT_TRUE(proxied);
  EXPECT_EQ(proxied->status, 404);
  // The log's own thread writes the line a moment after the answer.
  const std::string logged =
      "\"outcome\":\"applied\",\"device\":\"" + CoinService::deviceHash(d.did) + "\"";
  std::string log = server.log();
  // Waits at most 200 times 10 ms, about two seconds; the expectation below then reports the log
  // if the line is still missing.
  for (int i = 0; i < 200 && log.find(logged) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = server.log();
  }
  EXPECT_NE(log.find(logged), std::string::npos) << log;
  // The log may name the device by its hash only, so the plain id must not turn up anywhere in it.
  EXPECT_EQ(log.find(d.did), std::string::npos);
  const std::string copy = server.folder() + "/copy.db";
  // Our own paths, none holding a quote.
  int status = 0;
  const std::string said =
      run(std::string(LUMETIDE_COIN_SERVER) + " admin --config '" + server.configPath() +
              "' --db '" + server.dbUrl() + "' backup '" + copy + "'",
          status);
  EXPECT_EQ(status, 0) << said;
  // Opens the copy as a database of its own, so the balance of 10 comes from the backup and not
  // from the live file.
  const std::string ledger =
      run(std::string(LUMETIDE_COIN_SERVER) + " admin --config '" + server.configPath() +
              "' --db 'sqlite:" + copy + "' --device " + d.did,
          status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(ledger.find("balance 10\n"), std::string::npos) << ledger;
  // Backup is refused for a store that is not SQLite, and the refusal points to pg_dump. popen
  // captures standard output only, hence 2>&1 to see the message wherever it is printed.
  const std::string refused =
      run(std::string(LUMETIDE_COIN_SERVER) + " admin --config '" + server.configPath() +
              "' --db memory: backup '" + copy + "x' 2>&1",
          status);
  EXPECT_NE(status, 0);
  EXPECT_NE(refused.find("pg_dump"), std::string::npos) << refused;
}

}  // namespace
}  // namespace coin::testing

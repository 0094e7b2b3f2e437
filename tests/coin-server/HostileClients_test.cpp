#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "protocol/Protocol.h"
#include "tests/coin-server/CoinServerProcess.h"
#include "tests/coin-server/LoopbackClient.h"

namespace coin::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool sendAll(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads what the server still sends; true once it has closed its side (or reset), within
// `wait`. What was read is appended to `got`.
bool closedByServer(int fd, milliseconds wait, std::string* got = nullptr) {
  const auto end = Clock::now() + wait;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EINTR;
    if (got) got->append(buffer, static_cast<std::size_t>(n));
  }
}

long rssKiB(int pid) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

std::string source(std::size_t i) {
  return "127.0.1." + std::to_string(1 + i % 10);
}

const std::string kQuery(protocol::kQueryPointPath);

// What each hostile client leaves: how many connections it opened and how many of them the
// server closed by the end.
struct Outcome {
  std::size_t opened = 0, closed = 0;
  std::string note;
};

Outcome trickle(int port, const std::string& head, std::size_t count) {
  Outcome o;
  std::vector<int> fds;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = connectFrom(source(i), port);
    if (fd >= 0 && sendAll(fd, head)) fds.push_back(fd);
  }
  o.opened = fds.size();
  // A byte every 100 ms: each one arrives well inside any per-read timeout.
  std::vector<bool> gone(fds.size(), false);
  for (int tick = 0; tick < 20; ++tick) {
    std::this_thread::sleep_for(milliseconds(100));
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!gone[i] && send(fds[i], "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) gone[i] = true;
    }
  }
  for (const int fd : fds) {
    if (closedByServer(fd, milliseconds(1500))) ++o.closed;
    close(fd);
  }
  return o;
}

Outcome idleKeepAlives(int port) {
  Outcome o;
  std::vector<int> fds;
  for (std::size_t i = 0; i < 250; ++i) {
    const int fd = connectFrom(source(i), port);
    if (fd < 0 || !sendAll(fd, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")) continue;
    char buffer[512];
    if (recv(fd, buffer, sizeof buffer, 0) > 0) fds.push_back(fd);
  }
  o.opened = fds.size();
  for (const int fd : fds) {
    if (closedByServer(fd, milliseconds(2500))) ++o.closed;
    close(fd);
  }
  return o;
}

Outcome headerFlood(int port) {
  Outcome o;
  std::string lines;
  while (lines.size() < 8192) lines += "X-Flood: " + std::string(100, 'a') + "\r\n";
  std::vector<std::thread> floods;
  std::atomic<std::size_t> closed{0}, opened{0};
  for (std::size_t c = 0; c < 4; ++c) {
    floods.emplace_back([&, c] {
      const int fd = connectFrom(source(c), port);
      if (fd < 0 || !sendAll(fd, "GET /healthz HTTP/1.1\r\nHost: x\r\n")) return;
      ++opened;
      const auto end = Clock::now() + std::chrono::seconds(2);
      bool refused = false;
      while (!refused && Clock::now() < end) {
        const ssize_t n = send(fd, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) refused = true;
        if (n < 0) std::this_thread::sleep_for(milliseconds(5));
      }
      if (refused || closedByServer(fd, milliseconds(1500))) ++closed;
      close(fd);
    });
  }
  for (auto& t : floods) t.join();
  o.opened = opened;
  o.closed = closed;
  return o;
}

Outcome manyFromOneAddress(int port, std::size_t cap) {
  Outcome o;
  std::vector<int> fds;
  for (int i = 0; i < 400; ++i) {
    const int fd = connectFrom("127.0.0.3", port);
    if (fd >= 0) fds.push_back(fd);
  }
  o.opened = fds.size();
  std::this_thread::sleep_for(milliseconds(300));
  std::size_t stillOpen = 0;
  for (const int fd : fds)
    if (!closedByServer(fd, milliseconds(0))) ++stillOpen;
  if (stillOpen > cap) o.note = std::to_string(stillOpen) + " held open, over the cap";
  // Those let in said nothing: they go at their first byte's deadline.
  for (const int fd : fds) {
    if (closedByServer(fd, milliseconds(2000))) ++o.closed;
    close(fd);
  }
  return o;
}

Outcome refusedChunkedBody(int port) {
  Outcome o;
  const int fd = connectFrom(source(0), port);
  if (fd < 0) return o;
  o.opened = 1;
  sendAll(fd, "POST " + kQuery +
                  " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "5\r\nhello\r\n0\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string got;
  if (closedByServer(fd, milliseconds(2000), &got)) o.closed = 1;
  close(fd);
  std::size_t answers = 0;
  for (auto at = got.find("HTTP/1.1 "); at != std::string::npos;
       at = got.find("HTTP/1.1 ", at + 1)) {
    ++answers;
  }
  if (answers != 1 || got.rfind("HTTP/1.1 415", 0) != 0) o.note = "answered: " + got;
  return o;
}

// Each hostile client in turn against a server with few threads: a fresh client's /healthz
// is answered within a second throughout, the server's memory stays within its bound, and
// the server closes every hostile connection.
TEST(CoinServerHostileClients, NoneStopsOrSwellsTheServer) {
  constexpr std::size_t kPerAddress = 64;
  CoinServerProcess server({"memory",
                            "\"http\": {\"read_timeout_ms\": 800, \"keep_alive_timeout_s\": 1, "
                            "\"max_connections_per_address\": 64, \"threads\": 4, "
                            "\"io_threads\": 1}",
                            {}});
  ASSERT_TRUE(server.start()) << server.log();
  const int port = server.port();
  const std::string slowHead = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  const std::string slowBody =
      "POST " + kQuery + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n";
  struct Row {
    const char* what;
    std::function<Outcome()> run;
  };
  const std::vector<Row> rows = {
      {"slow headers", [&] { return trickle(port, slowHead, 200); }},
      {"slow body", [&] { return trickle(port, slowBody, 200); }},
      {"idle keep-alives", [&] { return idleKeepAlives(port); }},
      {"header flood", [&] { return headerFlood(port); }},
      {"many connections from one address", [&] { return manyFromOneAddress(port, kPerAddress); }},
      {"refused chunked body, then bytes", [&] { return refusedChunkedBody(port); }},
  };
  // The bound: what the idle server holds, and 64 MiB for buffers and the sanitizers' books.
  const long baseline = rssKiB(server.pid());
  const long bound = baseline + 64 * 1024;
  for (const Row& row : rows) {
    std::atomic<bool> done{false};
    Outcome outcome;
    std::thread hostile([&] {
      outcome = row.run();
      done = true;
    });
    double slowestMs = 0;
    long peak = 0;
    int probes = 0, failed = 0;
    const auto rowStart = Clock::now();
    while (!done || Clock::now() - rowStart < std::chrono::seconds(1)) {
      httplib::Client probe("127.0.0.1", port);
      probe.set_connection_timeout(1, 0);
      probe.set_read_timeout(1, 0);
      const auto start = Clock::now();
      const auto res = probe.Get(std::string(protocol::kHealthPath).c_str());
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      ++probes;
      if (!res || res->status != 200) ++failed;
      slowestMs = std::max(slowestMs, ms);
      peak = std::max(peak, rssKiB(server.pid()));
      std::this_thread::sleep_for(milliseconds(50));
    }
    hostile.join();
    EXPECT_GE(probes, 5) << row.what;
    EXPECT_EQ(failed, 0) << row.what;
    EXPECT_LT(slowestMs, 1000) << row.what;
    EXPECT_LT(peak, bound) << row.what << ": " << peak << " KiB, idle " << baseline << " KiB";
    EXPECT_GT(outcome.opened, 0u) << row.what;
    EXPECT_EQ(outcome.closed, outcome.opened) << row.what;
    EXPECT_EQ(outcome.note, "") << row.what;
  }
}

}  // namespace
}  // namespace coin::testing

namespace coin::testing {
namespace {

// Connections past the total cap are closed at once, whatever their address; once the crowd
// has gone the server answers again.
TEST(CoinServerHostileClients, ConnectionsPastTheTotalCapAreClosedAtOnce) {
  CoinServerProcess server({"memory", "\"http\": {\"max_connections\": 50}", {}});
  ASSERT_TRUE(server.start()) << server.log();
  std::vector<int> fds;
  for (std::size_t i = 0; i < 80; ++i) {
    const int fd = connectFrom(source(i), server.port());
    if (fd >= 0) fds.push_back(fd);
  }
  ASSERT_EQ(fds.size(), 80u);
  std::this_thread::sleep_for(milliseconds(300));
  std::size_t open = 0;
  for (const int fd : fds) {
    if (!closedByServer(fd, milliseconds(0))) ++open;
  }
  EXPECT_LE(open, 50u);
  EXPECT_GE(open, 40u);  // the cap, not a refusal of everyone
  for (const int fd : fds) close(fd);
  std::this_thread::sleep_for(milliseconds(200));
  httplib::Client probe("127.0.0.1", server.port());
  probe.set_read_timeout(1, 0);
  const auto res = probe.Get(std::string(protocol::kHealthPath).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace coin::testing

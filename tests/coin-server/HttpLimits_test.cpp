/*
 * Starts a coin server with a short read timeout and a low header cap, then oversteps both limits
 * and checks that ordinary play still works. One request carries too many headers and must get
 * 431; a raw socket then sends half a request and waits to be refused. The closing query goes to
 * the same process, so it shows that neither client harmed it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "protocol/Protocol.h"
#include "tests/coin-server/CoinServerProcess.h"

namespace coin::testing {
namespace {

TEST(CoinServerHttpLimits, TooManyHeadersAndSlowClientsAreTurnedAway) {
  CoinServerProcess server(
      {"sqlite", "\"http\": {\"read_timeout_ms\": 300, \"max_header_count\": 20}", {}});
  ASSERT_TRUE(server.start()) << server.log();
  Device d;
  httplib::Headers many = d.headers();
  // Twenty extras alone use up the cap of 20, so the device's own headers push the request over
  // it.
  for (int i = 0; i < 20; ++i) many.emplace("x-extra-" + std::to_string(i), "1");
  const std::map<std::string, std::string> form = {
      {"amount", "0"}, {"event", ""}, {"r-valid", protocol::requestSignature(d.did, "0")}};
  EXPECT_EQ(
      post(server.port(), std::string(protocol::kQueryPointPath), many, protocol::formBody(form))
          .status,
      431);

  // Half a request, then silence: the server gives up after its read timeout.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string head =
      "POST /apps/fernhollow/r100/querypnt.php HTTP/1.1\r\nHost: x\r\nContent-Length: "
      "500\r\n\r\nab";
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  const auto start = std::chrono::steady_clock::now();
  char buffer[512];
  timeval wait{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const ssize_t got = read(fd, buffer, sizeof buffer);
  const auto waited = std::chrono::steady_clock::now() - start;
  close(fd);
  // "HTTP/1.1 4xx" is twelve characters, so a longer read holds a whole status code; a timeout
  // (-1) or a bare close (0) stops the test before the buffer is used.
  ASSERT_GT(got, 12);
  EXPECT_EQ(std::string(buffer, 10), "HTTP/1.1 4");  // refused, not served
  EXPECT_LT(waited, std::chrono::seconds(3));

  // The server still answers the game.
  EXPECT_EQ(postForm(server.port(), std::string(protocol::kQueryPointPath), d, form).status, 200);
}

}  // namespace
}  // namespace coin::testing

/*
 * Exercises the HTTP client against loopback servers whose replies, delays and faults are scripted
 * per test. A request is posted, the exchange runs in the background, and its response reaches the
 * receiver only when the test thread drains the main-thread queue, so tests either pump that queue
 * like a frame loop or watch it without draining. The tests cover exact transmission, success and
 * failure kinds, the separate time limits, the size cap, concurrency, destruction with work
 * pending, and requests refused before sending. The helpers give up after ten seconds, so a lost
 * response fails a test instead of hanging it.
 */
#include "engine/net/HttpClient.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/MainThreadQueue.h"
#include "tests/engine/net/LoopbackHttpServer.h"
#include "tests/engine/storage/TestHelpers.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;
using Request = LoopbackHttpServer::Request;

// Clients are locals of each test, so they are destroyed before the fixture's queue. Log capture
// spans the whole test, including all rounds of a loop.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loopback only: no proxy may take the requests elsewhere.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      unsetenv(name);
    }
  }

  struct Received {
    HttpResponse response;
    // Set by the receiver itself, comparing the thread it runs on with the one that called
    // recordInto.
    bool onMainThread = false;
  };

  HttpClient::Receiver recordInto(std::vector<Received>& out) {
    // The calling thread's id is captured now and counts as the main thread. The vector is held by
    // reference, so it must outlive any delivery.
    return [&out, main = std::this_thread::get_id()](const HttpResponse& r) {
      out.push_back({r, std::this_thread::get_id() == main});
    };
  }

  // Drains the queue as the frame loop would until `done` holds (or ten seconds pass).
  template <typename Done>
  bool runFramesUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The condition is tested before draining, so nothing is delivered if it already holds.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      queue_.drain();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Posts one request and waits for its response.
  HttpResponse exchange(HttpClient& client, HttpRequest request) {
    std::vector<Received> got;
    client.post(std::move(request), recordInto(got));
    // A non-fatal check, since this function has to return a value; with no response the caller
    // gets a default one.
    EXPECT_TRUE(runFramesUntil([&] { return !got.empty(); })) << "no response";
    EXPECT_LE(got.size(), 1u);
    return got.empty() ? HttpResponse{} : got.front().response;
  }

  MainThreadQueue queue_;
  testing::LogCapture logs_;
};

TEST_F(HttpClientTest, HeaderLinesAndBodyBytesArriveExactlyAsGiven) {
  LoopbackHttpServer server([](const Request&) { return Reply{200, {}, "{\"ok\":1}"}; });
  std::string body;
  // 300 rounds of all 256 byte values make 76800 bytes with NULs and line breaks throughout, so
  // treating the body as a C string or as text would damage it.
  for (int round = 0; round < 300; ++round) {
    for (int byte = 0; byte < 256; ++byte) body.push_back(static_cast<char>(byte));
  }
  body += "\r\n--xcc2009\r\nContent-Disposition: form-data; name=\"event\"\r\n\r\nビデオ";
  // Most lines have no space after the colon, which shows that the client does not tidy them.
  const std::vector<std::string> headers = {
      "Content-Type: multipart/form-data; boundary=xcc2009",
      "version:1.0.3",
      "platform:Android",
      "t-str:2024-05-06 07:08:09 0",
      "t-enc:1203",
      "accept-language:ja_JP",
  };
  HttpClient client(queue_);
  const HttpResponse r =
      exchange(client, {server.url("/apps/r100/confirm.php"), headers, body, "HttpConnection"});

  EXPECT_TRUE(r.succeeded) << r.error;
  EXPECT_EQ(r.statusCode, 200);
  EXPECT_EQ(r.body, "{\"ok\":1}");
  EXPECT_EQ(r.tag, "HttpConnection");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Request& sent = requests.front();
  EXPECT_EQ(sent.requestLine, "POST /apps/r100/confirm.php HTTP/1.1");
  EXPECT_EQ(sent.body, body);
  // Ours appear verbatim and in order among the ones curl adds (Host, Accept, Content-Length).
  std::size_t next = 0;
  for (const std::string& line : sent.headerLines) {
    // Moves on only when a line equals the next expected header. Lines curl adds are passed over,
    // while a changed, missing or reordered one leaves the index short of the total.
    if (next < headers.size() && line == headers[next]) ++next;
    // curl may add "Expect: 100-continue" to large posts and then wait for an interim answer; no
    // such line may be sent.
    EXPECT_NE(line.rfind("Expect", 0), 0u) << line;
  }
  EXPECT_EQ(next, headers.size());
}

TEST_F(HttpClientTest, TheResponseWaitsForTheMainThreadToDrainTheQueue) {
  LoopbackHttpServer server([](const Request&) { return Reply{200, {}, "pong"}; });
  HttpClient client(queue_);
  std::vector<Received> got;
  client.post({server.url(), {}, "ping", "first"}, recordInto(got));
  // The request counts as in flight as soon as post returns.
  EXPECT_EQ(client.requestsInFlight(), 1u);

  const auto end = std::chrono::steady_clock::now() + 10s;
  while (queue_.empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  // The queue was only watched, not drained, so the finished response must be sitting in it
  // undelivered.
  ASSERT_FALSE(queue_.empty()) << "the exchange never finished";
  EXPECT_TRUE(got.empty()) << "delivered outside the frame loop";
  // Finishing the transfer is not enough: a request stays in flight until its receiver has been
  // called.
  EXPECT_EQ(client.requestsInFlight(), 1u);

  queue_.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].onMainThread);
  EXPECT_EQ(got[0].response.body, "pong");
  EXPECT_EQ(client.requestsInFlight(), 0u);
}

TEST_F(HttpClientTest, OnlyA2xxStatusIsSuccessAndRedirectsAreNotFollowed) {
  struct Case {
    int status;
    bool succeeded;
  };
  // 299 is the upper edge of the success range. 302 is an ordinary failure here, and 204 is a
  // success that carries no body.
  for (const Case c : {Case{200, true}, Case{201, true}, Case{204, true}, Case{299, true},
                       Case{302, false}, Case{404, false}, Case{500, false}}) {
    SCOPED_TRACE(c.status);
    LoopbackHttpServer server([&](const Request&) {
      Reply reply{c.status, {}, c.status == 204 ? "" : "body " + std::to_string(c.status)};
      // Gives the client somewhere to go, so that the count of one request at the end shows the
      // redirect was not followed.
      if (c.status == 302) reply.headerLines.push_back("Location: /elsewhere");
      return reply;
    });
    HttpClient client(queue_);
    const HttpResponse r = exchange(client, {server.url(), {}, "", "t"});
    EXPECT_EQ(r.succeeded, c.succeeded) << r.error;
    EXPECT_EQ(r.statusCode, c.status);
    // The body is handed over for failed statuses too, so callers can read an error page.
    EXPECT_EQ(r.body, c.status == 204 ? "" : "body " + std::to_string(c.status));
    EXPECT_EQ(r.error.empty(), c.succeeded);
    EXPECT_EQ(r.failure, c.succeeded ? HttpFailure::None : HttpFailure::Status);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(HttpClientTest, ASilentServerTriggersTheReadTimeout) {
  struct Case {
    std::chrono::milliseconds serverDelay;
    std::chrono::milliseconds readTimeout;
    bool succeeded;
  };
  // The first server answers after 100 ms under a 2000 ms limit; the second would need 3000 ms but
  // is cut off at 300 ms.
  for (const Case c : {Case{100ms, 2000ms, true}, Case{3000ms, 300ms, false}}) {
    SCOPED_TRACE(c.serverDelay.count());
    LoopbackHttpServer server([&](const Request&) {
      return Reply{200, {}, "late", true, c.serverDelay};
    });
    HttpClient client(queue_);
    client.setReadTimeout(c.readTimeout);
    const HttpResponse r = exchange(client, {server.url(), {}, "x", "slow"});
    EXPECT_EQ(r.succeeded, c.succeeded) << r.error;
    if (!c.succeeded) {
      EXPECT_NE(r.error.find("read timeout"), std::string::npos) << r.error;
      EXPECT_EQ(r.failure, HttpFailure::ReadTimeout);
      // No status line arrived before the timeout, so the code stays 0, while the tag still
      // identifies the request.
      EXPECT_EQ(r.statusCode, 0);
      EXPECT_EQ(r.tag, "slow");
      EXPECT_TRUE(logs_.has(LogLevel::Warning, {"[slow] failed", "read timeout"}));
    }
  }
}

// Each of these servers keeps sending a little more well within the read timeout, forever.
TEST_F(HttpClientTest, AServerThatNeverFinishesEndsAtTheDeadline) {
  using Drip = Reply::Drip;
  struct Case {
    const char* name;
    Drip drip;
  };
  // The first string opens the reply and the second is the piece that keeps coming: body bytes
  // after complete headers, interim responses with no final one, or headers that never end.
  const Case cases[] = {
      {"dripping body", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "z"}},
      {"endless 100 Continue", {"", "HTTP/1.1 100 Continue\r\n\r\n"}},
      {"slow headers", {"HTTP/1.1 200 OK\r\n", "X-Pad: 1\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const Request&) {
      Reply reply;
      reply.drip = c.drip;
      return reply;
    });
    HttpClient client(queue_);
    // Because data keeps arriving inside the 600 ms read timeout, only the 1200 ms deadline can
    // end these exchanges.
    client.setReadTimeout(600ms);
    client.setDeadline(1200ms);
    const HttpResponse r = exchange(client, {server.url(), {}, "x", "drip"});
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.failure, HttpFailure::Deadline) << r.error;
    EXPECT_TRUE(r.timedOut());
    EXPECT_NE(r.error.find("deadline"), std::string::npos) << r.error;
    // Part of the declared 100000 bytes may have arrived, but never all of them.
    EXPECT_LT(r.body.size(), 100000u);
    EXPECT_TRUE(logs_.has(LogLevel::Warning, {"[drip] failed", "deadline"}));
  }
}

TEST_F(HttpClientTest, AnExchangeWithinTheDeadlineSucceeds) {
  LoopbackHttpServer server([](const Request&) { return Reply{200, {}, "late", true, 200ms}; });
  HttpClient client(queue_);
  // The 200 ms reply fits well inside this deadline, so setting one does not disturb a normal
  // exchange.
  client.setDeadline(5000ms);
  const HttpResponse r = exchange(client, {server.url(), {}, "x", "t"});
  EXPECT_TRUE(r.succeeded) << r.error;
  EXPECT_EQ(r.failure, HttpFailure::None);
  EXPECT_EQ(r.body, "late");
}

TEST_F(HttpClientTest, ABodyDrippingBelowTheLowSpeedLimitEndsTooSlow) {
  LoopbackHttpServer server([](const Request&) {
    Reply reply;
    reply.drip = Reply::Drip{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "z"};
    return reply;
  });
  HttpClient client(queue_);
  // A lone byte at a time stays far below 1000 bytes per second, so one second at that rate ends
  // the transfer.
  client.setLowSpeedLimit(1000, 1s);
  const HttpResponse r = exchange(client, {server.url(), {}, "x", "t"});
  EXPECT_FALSE(r.succeeded);
  EXPECT_EQ(r.failure, HttpFailure::TooSlow) << r.error;
  // timedOut() covers being too slow as well as the read timeout and the deadline.
  EXPECT_TRUE(r.timedOut());
  EXPECT_NE(r.error.find("low-speed limit"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, ARefusedConnectionReportsFailure) {
  testing::RefusingPort refusing;
  HttpClient client(queue_);
  const HttpResponse r =
      exchange(client, {"http://127.0.0.1:" + std::to_string(refusing.port()) + "/", {}, "", "t"});
  EXPECT_FALSE(r.succeeded);
  EXPECT_EQ(r.failure, HttpFailure::Transport);
  // A refusal is an immediate answer from the system, so it must not look like a timeout to
  // callers.
  EXPECT_FALSE(r.timedOut());
  EXPECT_EQ(r.statusCode, 0);
  EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpClientTest, AnUnansweredConnectionEndsAtTheConnectTimeout) {
  testing::UnansweredPort unanswered;
  HttpClient client(queue_);
  client.setConnectTimeout(300ms);
  // Set far above both the connect timeout and the ten seconds exchange() waits, so the read
  // timeout cannot be what produces the response.
  client.setReadTimeout(60s);
  const HttpResponse r = exchange(
      client, {"http://127.0.0.1:" + std::to_string(unanswered.port()) + "/", {}, "", "t"});
  EXPECT_FALSE(r.succeeded);
  EXPECT_NE(r.error.find("connect timeout"), std::string::npos) << r.error;
  EXPECT_EQ(r.failure, HttpFailure::ConnectTimeout);
}

TEST_F(HttpClientTest, AResponseBeyondTheSizeCapFailsTheExchange) {
  constexpr std::size_t cap = HttpClient::kDefaultMaxResponseBytes;
  // Pins the default at 1048576 bytes, the number the error text is searched for below.
  static_assert(cap == 1024 * 1024);
  struct Case {
    std::size_t bytes;
    bool declaresLength;
    bool succeeded;
  };
  // Exactly the cap passes and one byte more fails, both with a declared length and when the body
  // ends by closing. Without a length the client has to count bytes as they arrive.
  for (const Case c : {Case{cap, true, true}, Case{cap, false, true}, Case{cap + 1, true, false},
                       Case{cap + 1, false, false}, Case{8 * cap, false, false}}) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.declaresLength ? " with length" : " until close"));
    LoopbackHttpServer server([&](const Request&) {
      return Reply{200, {}, std::string(c.bytes, 'z'), c.declaresLength};
    });
    HttpClient client(queue_);
    const HttpResponse r = exchange(client, {server.url(), {}, "", "big"});
    EXPECT_EQ(r.succeeded, c.succeeded) << r.error;
    // Holds for failures as well: even a reply of eight times the cap leaves no more than the cap
    // in the response.
    EXPECT_LE(r.body.size(), cap);
    if (c.succeeded) {
      EXPECT_EQ(r.body.size(), c.bytes);
    } else {
      EXPECT_NE(r.error.find("larger than 1048576 bytes"), std::string::npos) << r.error;
      EXPECT_EQ(r.failure, HttpFailure::TooLarge);
    }
  }
}

TEST_F(HttpClientTest, ASmallerCapAppliesToLaterRequests) {
  LoopbackHttpServer server([](const Request&) {
    // One byte over the limit of 1000 set below, and far under the default cap, so only the new
    // limit can fail it.
    return Reply{200, {}, std::string(1001, 'z'), false};
  });
  HttpClient client(queue_);
  client.setMaxResponseBytes(1000);
  const HttpResponse r = exchange(client, {server.url(), {}, "", "t"});
  EXPECT_FALSE(r.succeeded);
  EXPECT_LE(r.body.size(), 1000u);
}

TEST_F(HttpClientTest, SeveralRequestsAreInFlightAtOnce) {
  constexpr int kRequests = 6;
  // Atomic because the handlers write it from the server's side while the test thread is running
  // the frame loop.
  std::atomic<bool> allAtOnce{true};
  // The handler refers to the server it belongs to, so the variable has to exist before the server
  // is constructed in it.
  std::optional<LoopbackHttpServer> server;
  server.emplace([&](const Request& request) {
    // Each answer waits until every request has reached the server.
    if (!server->waitForConcurrent(kRequests, 5s)) allAtOnce = false;
    return Reply{200, {}, "answer " + request.header("X-Request")};
  });
  HttpClient client(queue_);
  std::vector<Received> got;
  for (int n = 0; n < kRequests; ++n) {
    const std::string id = std::to_string(n);
    // The same number goes into a header and the tag, linking each answer to its request.
    client.post({server->url(), {"X-Request: " + id}, "", "tag " + id}, recordInto(got));
  }
  EXPECT_EQ(client.requestsInFlight(), static_cast<std::size_t>(kRequests));
  ASSERT_TRUE(runFramesUntil([&] { return got.size() == kRequests; }));
  EXPECT_TRUE(allAtOnce);
  for (const Received& r : got) {
    EXPECT_TRUE(r.response.succeeded) << r.response.error;
    EXPECT_TRUE(r.onMainThread);
    // Responses may arrive in any order, so each is matched by its tag: "tag 3" without its first
    // four characters gives "3", and the body must be "answer 3".
    EXPECT_EQ("answer " + r.response.tag.substr(4), r.response.body);
  }
  EXPECT_EQ(client.requestsInFlight(), 0u);
}

TEST_F(HttpClientTest, ADestroyedClientNeverCallsItsReceivers) {
  // In flight at destruction, and already queued but not yet delivered.
  for (const bool responseQueued : {false, true}) {
    SCOPED_TRACE(responseQueued ? "queued" : "in flight");
    LoopbackHttpServer server([&](const Request&) {
      // A 30 second delay ensures that no answer can exist yet when the client is destroyed in the
      // in-flight round.
      return Reply{200, {}, "late", true, responseQueued ? 0ms : 30000ms};
    });
    // Declared outside the client's scope, so it can still be checked after the client has gone.
    std::vector<Received> got;
    {
      HttpClient client(queue_);
      for (int n = 0; n < 3; ++n) client.post({server.url(), {}, "", "t"}, recordInto(got));
      if (responseQueued) {
        // Waits without draining, so at least one response is left in the queue when the client
        // goes away.
        ASSERT_TRUE([&] {
          const auto end = std::chrono::steady_clock::now() + 10s;
          while (std::chrono::steady_clock::now() < end) {
            if (!queue_.empty()) return true;
            std::this_thread::sleep_for(1ms);
          }
          return false;
        }());
      } else {
        // All three requests must have reached the server first; otherwise the round might only
        // cover requests that had not started.
        ASSERT_TRUE(server.waitForConcurrent(3, 10s));
      }
    }
    // Whatever the client left in the queue runs now, and must not call a receiver.
    queue_.drain();
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  HttpClient client(queue_);
  // Covers schemes curl itself may support, text that is no URL, and an empty string. Each must
  // still produce a failed response rather than silence.
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:1/", "gopher://127.0.0.1:1/",
                          "dict://127.0.0.1:1/", "not a url", ""}) {
    SCOPED_TRACE(url);
    const HttpResponse r = exchange(client, {url, {}, "", "t"});
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.statusCode, 0);
    EXPECT_TRUE(r.body.empty());
  }
}

TEST_F(HttpClientTest, AHeaderLineWithALineBreakIsNeverSent) {
  LoopbackHttpServer server([](const Request&) { return Reply{}; });
  HttpClient client(queue_);
  // The explicit length of 7 keeps the NUL and the "b" after it; without it the string would end
  // at "did:a" and be an acceptable header.
  for (const std::string& line : {std::string("did:abc\r\nX-Injected: 1"),
                                  std::string("did:abc\nX: 1"), std::string("did:a\0b", 7)}) {
    std::vector<Received> got;
    client.post({server.url(), {"version:1", line}, "", "t"}, recordInto(got));
    // Even a request refused on the spot reports through the queue, so a receiver is not called
    // while its caller is still inside post.
    EXPECT_TRUE(got.empty()) << "delivered inside post";
    // A single drain is enough, with no waiting, because the refusal is already queued when post
    // returns.
    queue_.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].response.succeeded);
    EXPECT_NE(got[0].response.error.find("line break"), std::string::npos);
    EXPECT_EQ(got[0].response.failure, HttpFailure::NotSent);
  }
  // One bad line stops the whole request, including the valid "version:1" header beside it.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace engine

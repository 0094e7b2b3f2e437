#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine::testing {

// A small HTTP/1.1 server on 127.0.0.1 for the client's tests: one thread accepts, one thread
// per connection reads a request (head plus Content-Length body) and answers as the handler
// says, then closes the connection.
class LoopbackHttpServer {
 public:
  struct Request {
    std::string requestLine;
    std::vector<std::string> headerLines;  // as received, without CR LF
    std::string body;

    // The value of the first header named `name` (case-insensitive), without leading blanks.
    std::string header(std::string_view name) const;
  };

  struct Reply {
    int status = 200;
    std::vector<std::string> headerLines;
    std::string body;
    bool sendContentLength = true;       // without it the body ends when the connection closes
    std::chrono::milliseconds delay{0};  // silence before anything is sent
    // A hostile answer in place of the above: `head` once, then `piece` every `every` until the
    // client hangs up or the server stops. Each piece is news to the client, so no read
    // timeout ever ends the exchange.
    struct Drip {
      std::string head;
      std::string piece;
      std::chrono::milliseconds every{100};
    };
    std::optional<Drip> drip{};
  };

  using Handler = std::function<Reply(const Request&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const;
  std::vector<Request> requests() const;
  // Waits (bounded) until `count` requests have been handled at once; for concurrency tests.
  bool waitForConcurrent(int count, std::chrono::milliseconds timeout);
  bool stopping() const { return stopping_; }

 private:
  void acceptLoop();
  void serve(int fd);
  bool pause(std::chrono::milliseconds duration) const;

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> connections_;
  std::vector<Request> requests_;
  int concurrent_ = 0;
  int peakConcurrent_ = 0;
};

// A TCP port on 127.0.0.1 that refuses connections (bound, never listening) while it lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A listening port on 127.0.0.1 whose accept queue is full, so a new connection attempt is
// never answered: the client's connect timeout has to end it.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  int port() const { return port_; }

 private:
  int listenFd_ = -1;
  std::vector<int> fillers_;
  int port_ = 0;
};

}  // namespace engine::testing

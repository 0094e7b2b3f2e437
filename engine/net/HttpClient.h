#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class MainThreadQueue;

struct HttpRequest {
  std::string url;
  // Whole header lines ("name:value"), sent exactly as given.
  std::vector<std::string> headers;
  std::string body;  // bytes
  // Handed back with the response, so one receiver can tell its requests apart.
  std::string tag;
};

struct HttpResponse {
  // A complete exchange that ended with a 2xx status.
  bool succeeded = false;
  int statusCode = 0;  // 0 when no status line arrived
  // The response bytes; after a failure, whatever arrived (never more than the size cap).
  std::string body;
  std::string tag;
  std::string error;  // why the exchange failed; empty on success
};

// HTTP POSTs on libcurl. Exchanges run on one worker thread that drives all requests in flight
// at once; each response is handed to its receiver on the main thread, by a task posted to
// the frame loop's MainThreadQueue. TLS peers are verified, redirects are not followed, only
// http and https are spoken, and a response larger than the size cap fails the exchange.
//
// Use from the main thread. Destroying the client stops every exchange and joins the worker;
// no receiver of this client runs afterwards, even one whose response is already queued.
// `mainThread` must outlive the client.
class HttpClient {
 public:
  using Receiver = std::function<void(const HttpResponse&)>;

  static constexpr std::size_t kDefaultMaxResponseBytes = 1024 * 1024;
  static constexpr std::chrono::milliseconds kDefaultConnectTimeout{30000};
  static constexpr std::chrono::milliseconds kDefaultReadTimeout{30000};

  explicit HttpClient(MainThreadQueue& mainThread);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Settings for the requests sent after the call.
  void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
  // How long the server may stay silent once the connection is made.
  void setReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
  void setMaxResponseBytes(std::size_t bytes) { maxResponseBytes_ = bytes; }
  std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
  std::chrono::milliseconds readTimeout() const { return readTimeout_; }
  std::size_t maxResponseBytes() const { return maxResponseBytes_; }

  // Sends `request` as a POST. `receiver` runs exactly once, on the main thread, during a later
  // drain of the queue (never inside this call), unless the client is destroyed first.
  void post(HttpRequest request, Receiver receiver);

  // Requests posted whose receiver has not run yet.
  std::size_t requestsInFlight() const { return token_->inFlight; }

 private:
  struct Transfer;
  // Shared with queued deliveries, which drop their response once the client is gone.
  struct Token {
    std::size_t inFlight = 0;
  };

  void run();
  void deliver(std::unique_ptr<Transfer> transfer, HttpResponse response);
  void finish(std::unique_ptr<Transfer> transfer, int curlResult);

  MainThreadQueue& mainThread_;
  std::shared_ptr<Token> token_ = std::make_shared<Token>();
  std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;
  std::chrono::milliseconds readTimeout_ = kDefaultReadTimeout;
  std::size_t maxResponseBytes_ = kDefaultMaxResponseBytes;

  void* multi_ = nullptr;  // CURLM*, kept out of this header
  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> incoming_;  // guarded by mutex_
  bool stopping_ = false;                            // guarded by mutex_
  std::thread worker_;
};

}  // namespace engine

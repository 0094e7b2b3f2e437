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
  // Whole header lines ("name:value"), sent exactly as given; a line with nothing after its
  // colon sends the header with an empty value.
  std::vector<std::string> headers;
  std::string body;  // bytes
  // Handed back with the response, so one receiver can tell its requests apart.
  std::string tag;
};

// Why an exchange failed. The timeouts are kept apart so that a caller (or a test) can tell a
// dead server from one that answers too slowly.
enum class HttpFailure {
  None,
  NotSent,         // refused before sending: a malformed header line, libcurl not usable
  Transport,       // refused connection, bad URL, TLS failure, connection lost, ...
  ConnectTimeout,  // no connection within the connect timeout
  ReadTimeout,     // connected, then the server stayed silent for the read timeout
  TooSlow,         // data kept coming, but below the low-speed limit for its whole period
  Deadline,        // the whole exchange took longer than the deadline
  TooLarge,        // the response is larger than the size cap
  Status,          // a complete response whose status is not 2xx
};

struct HttpResponse {
  // A complete exchange that ended with a 2xx status.
  bool succeeded = false;
  HttpFailure failure = HttpFailure::None;
  int statusCode = 0;  // 0 when no status line arrived
  // The response bytes; after a failure, whatever arrived (never more than the size cap).
  std::string body;
  std::string tag;
  std::string error;  // why the exchange failed; empty on success

  bool timedOut() const {
    return failure == HttpFailure::ConnectTimeout || failure == HttpFailure::ReadTimeout ||
           failure == HttpFailure::TooSlow || failure == HttpFailure::Deadline;
  }
};

// HTTP POSTs on libcurl. Exchanges run on one worker thread that drives all requests in flight
// at once; each response is handed to its receiver on the main thread, by a task posted to
// the frame loop's MainThreadQueue. TLS peers are verified, redirects are not followed, only
// http and https are spoken, a response larger than the size cap fails the exchange, and no
// exchange outlives its deadline however the server behaves.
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
  static constexpr std::chrono::milliseconds kDefaultDeadline{60000};
  static constexpr long kDefaultLowSpeedBytesPerSecond = 10;
  static constexpr std::chrono::seconds kDefaultLowSpeedTime{30};

  explicit HttpClient(MainThreadQueue& mainThread);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Settings for the requests sent after the call.
  void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
  // How long the server may stay silent once the connection is made.
  void setReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
  // The longest a whole exchange may take, from post() to the last byte, however steadily the
  // server keeps sending. Zero means no deadline.
  void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
  // An exchange ends once it has moved fewer than `bytesPerSecond` for `time` on end (whole
  // seconds, at least one); a silent server counts as slow too, so `time` should not be below
  // the read timeout. A zero rate turns the check off.
  void setLowSpeedLimit(long bytesPerSecond, std::chrono::seconds time) {
    lowSpeedBytesPerSecond_ = bytesPerSecond;
    lowSpeedTime_ = time;
  }
  void setMaxResponseBytes(std::size_t bytes) { maxResponseBytes_ = bytes; }
  std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
  std::chrono::milliseconds readTimeout() const { return readTimeout_; }
  std::chrono::milliseconds deadline() const { return deadline_; }
  long lowSpeedBytesPerSecond() const { return lowSpeedBytesPerSecond_; }
  std::chrono::seconds lowSpeedTime() const { return lowSpeedTime_; }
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
  // Makes the transfer's curl handle from its request; false when curl cannot.
  bool prepare(Transfer& t);
  void deliver(std::unique_ptr<Transfer> transfer, HttpResponse response);
  void finish(std::unique_ptr<Transfer> transfer, int curlResult);

  MainThreadQueue& mainThread_;
  std::shared_ptr<Token> token_ = std::make_shared<Token>();
  std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;
  std::chrono::milliseconds readTimeout_ = kDefaultReadTimeout;
  std::chrono::milliseconds deadline_ = kDefaultDeadline;
  long lowSpeedBytesPerSecond_ = kDefaultLowSpeedBytesPerSecond;
  std::chrono::seconds lowSpeedTime_ = kDefaultLowSpeedTime;
  std::size_t maxResponseBytes_ = kDefaultMaxResponseBytes;

  std::mutex mutex_;
  // CURLM*, kept out of this header. Made by the worker, which loads libcurl when the first
  // request comes, so a start never waits for curl and the libraries under it.
  void* multi_ = nullptr;                            // guarded by mutex_
  bool curlMissing_ = false;                         // guarded by mutex_: every request fails
  std::vector<std::unique_ptr<Transfer>> incoming_;  // guarded by mutex_
  bool stopping_ = false;                            // guarded by mutex_
  std::thread worker_;
};

}  // namespace engine

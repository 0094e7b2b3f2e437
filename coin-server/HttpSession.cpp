// One connection's requests: the head and body read against their deadline and limits, the
// answer from the service, the health and metrics paths or the web game's files, keep-alive,
// and the refusals that close a connection.
#include <sys/stat.h>

#include <array>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "coin-server/HttpFrontImpl.h"
#include "coin-server/RequestLog.h"
#include "coin-server/StageTimes.h"
#include "coin-server/StaticFiles.h"
#include "protocol/Protocol.h"

namespace coin {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::string_view kReadyPath = "/readyz";
constexpr std::string_view kMetricsPath = "/metrics";
// What a refused connection may still send before it is closed: enough for the rest of a
// refused body to be taken off the socket, so that the refusal is not lost to a reset.
constexpr std::size_t kLingerBytes = 64 * 1024;
constexpr auto kLingerTime = std::chrono::milliseconds(500);

// The endpoint's name in the log and the metrics.
std::string_view endpointName(std::string_view path) {
  if (path == protocol::kConfirmPath) return "confirm";
  if (path == protocol::kQueryPointPath) return "querypnt";
  if (path == protocol::kBeginIapPath) return "begin_iap";
  if (path == protocol::kResultIapPath) return "result_iap";
  if (path == protocol::kHealthPath) return "healthz";
  if (path == kReadyPath) return "readyz";
  if (path == kMetricsPath) return "metrics";
  return "other";
}

bool isServicePath(std::string_view path) {
  return path == protocol::kConfirmPath || path == protocol::kQueryPointPath ||
         path == protocol::kBeginIapPath || path == protocol::kResultIapPath;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpFront::Impl& front, tcp::socket socket, std::string address)
      : front_(front),
        stream_(std::move(socket)),
        deadline_(stream_.get_executor()),
        address_(std::move(address)),
        buffer_(front.limits.maxHeaderBytes + front.limits.payloadMaxBytes + 4096) {}
  ~Session() { front_.release(address_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void start() { awaitRequest(std::chrono::milliseconds(front_.limits.readTimeoutMs)); }

 private:
  using StringResponse = http::response<http::string_body>;
  using FileResponse = http::response<http::file_body>;

  // At the deadline a read is cancelled, so that the request can still be answered with a
  // 408; a wait or a write is cut off by closing the socket.
  enum class Expiry { kCancel, kClose };
  void arm(std::chrono::milliseconds after, Expiry expiry) {
    const std::uint64_t generation = ++generation_;
    timedOut_ = false;
    deadline_.expires_after(after);
    deadline_.async_wait([weak = weak_from_this(), generation, expiry](beast::error_code ec) {
      const auto self = weak.lock();
      if (ec || !self || self->generation_ != generation) return;
      self->timedOut_ = true;
      beast::error_code ignored;
      if (expiry == Expiry::kCancel) {
        self->stream_.socket().cancel(ignored);
      } else {
        self->stream_.socket().close(ignored);
      }
    });
  }
  void disarm() {
    ++generation_;
    deadline_.cancel();
  }
  bool timedOut(beast::error_code ec) const {
    return timedOut_ && ec == asio::error::operation_aborted;
  }

  // Waits for the first byte of the next request: the wait on a kept-alive connection is the
  // idle time, and the request's own deadline starts with its first byte.
  void awaitRequest(std::chrono::milliseconds idle) {
    if (front_.stopping.load()) return;
    if (buffer_.size() > 0) {
      readHead();
      return;
    }
    arm(idle, Expiry::kClose);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return;  // closed, or idle too long: just let it go
                              self->buffer_.commit(n);
                              self->readHead();
                            });
  }

  void readHead() {
    started_ = SteadyClock::now();
    times_ = {};
    stages::mark(&times_, stages::kArrived);
    headOnly_ = false;
    method_ = "other";
    path_ = "(other)";
    endpoint_ = "other";
    outcome_.clear();
    deviceHash_.clear();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(front_.limits.maxHeaderBytes));
    parser_->body_limit(front_.limits.payloadMaxBytes);
    arm(std::chrono::milliseconds(front_.limits.readTimeoutMs), Expiry::kCancel);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      refuse(http::status::request_header_fields_too_large, "headers-too-large");
      return;
    }
    if (ec == http::error::body_limit) {
      refuse(http::status::payload_too_large, "too-large");
      return;
    }
    if (timedOut(ec)) {
      refuse(http::status::request_timeout, "timeout");
      return;
    }
    if (ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset) {
      return;
    }
    if (ec) {
      refuse(http::status::bad_request, "bad-request");
      return;
    }
    const auto& head = parser_->get();
    const auto method = head.method();
    method_ = method == http::verb::get    ? "GET"
              : method == http::verb::post ? "POST"
              : method == http::verb::head ? "HEAD"
                                           : "other";
    const std::string_view target(head.target().data(), head.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    endpoint_ = endpointName(path);
    if (endpoint_ != "other") path_ = std::string(path);
    std::size_t count = 0;
    for (auto it = head.begin(); it != head.end(); ++it) ++count;
    if (count > front_.limits.maxHeaderCount) {
      refuse(http::status::request_header_fields_too_large, "headers-too-large");
      return;
    }
    // The game sends plain bodies of a stated length; a chunked or compressed one is refused
    // and its connection closed, so that nothing of it is read as a further request.
    if (head.count(http::field::transfer_encoding) || head.count(http::field::content_encoding)) {
      refuse(http::status::unsupported_media_type, "encoded-body");
      return;
    }
    if (const auto length = parser_->content_length();
        length && *length > front_.limits.payloadMaxBytes) {
      refuse(http::status::payload_too_large, "too-large");
      return;
    }
    if (parser_->is_done()) {
      dispatch();
      return;
    }
    auto readBody = [self = shared_from_this()] {
      http::async_read(self->stream_, self->buffer_, *self->parser_,
                       [self](beast::error_code e, std::size_t) { self->onBody(e); });
    };
    const auto expect = head[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
      auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                   head.version());
      http::async_write(
          stream_, *go,
          [self = shared_from_this(), go, readBody](beast::error_code e, std::size_t) {
            if (!e) readBody();
          });
      return;
    }
    readBody();
  }

  void onBody(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      refuse(http::status::payload_too_large, "too-large");
      return;
    }
    if (timedOut(ec)) {
      refuse(http::status::request_timeout, "timeout");
      return;
    }
    if (ec) {
      refuse(http::status::bad_request, "bad-request");
      return;
    }
    dispatch();
  }

  void dispatch() {
    stages::mark(&times_, stages::kParsed);
    disarm();
    front_.busy.fetch_add(1);
    busy_ = true;
    auto& req = parser_->get();
    // The last request a connection may make is told so, rather than finding it closed.
    keepAlive_ = req.keep_alive() && served_ + 1 < front_.limits.keepAliveMaxRequests &&
                 !front_.stopping.load();
    const std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const auto method = req.method();
    const unsigned version = req.version();
    headOnly_ = method == http::verb::head;

    if (isServicePath(path) && method == http::verb::post) {
      ServiceRequest request;
      request.path = std::string(path);
      for (const auto& f : req) {
        std::string lower(f.name_string());
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        request.headers.emplace(std::move(lower), std::string(f.value()));
      }
      request.contentType = std::string(req[http::field::content_type]);
      request.body = std::move(req.body());
      // The checks run here; only the transaction leaves this thread, and its answer comes
      // back to this connection's strand.
      ServicePlan plan =
          front_.service.plan(request, static_cast<std::int64_t>(std::time(nullptr)));
      if (!plan.work) {
        answer(version, plan.answer(false));
        return;
      }
      front_.inStore.fetch_add(1);
      stages::mark(&times_, stages::kPlanned);
      stages::submitting() = stages::enabled() ? &times_ : nullptr;
      front_.service.store().submit(
          std::move(plan.work),
          [self = shared_from_this(), version, then = std::move(plan.answer)](bool stored) mutable {
            HttpFront::Impl& front = self->front_;
            const auto executor = self->stream_.get_executor();
            asio::post(executor, [self = std::move(self), version, then = std::move(then), stored] {
              stages::mark(&self->times_, stages::kResumed);
              self->answer(version, then(stored));
            });
            front.inStore.fetch_sub(1);
          });
      stages::submitting() = nullptr;
      return;
    }
    const bool reading = method == http::verb::get || method == http::verb::head;
    if (reading && path == protocol::kHealthPath) {
      outcome_ = "healthy";
      sendText(http::status::ok, version, "ok\n", "text/plain; charset=utf-8");
      return;
    }
    if (reading && path == kReadyPath) {
      const bool ready = front_.ready.load();
      outcome_ = ready ? "ready" : "not-ready";
      sendText(ready ? http::status::ok : http::status::service_unavailable, version,
               ready ? "ready\n" : "database not answering\n", "text/plain; charset=utf-8");
      return;
    }
    if (reading && path == kMetricsPath) {
      // For the machine's own scraper only: a request a reverse proxy passed on says so in its
      // headers, and is refused like one from elsewhere.
      beast::error_code ec;
      const auto peer = stream_.socket().remote_endpoint(ec);
      if (ec || !peer.address().is_loopback() || req.count("X-Forwarded-For") ||
          req.count(http::field::forwarded) || req.count("X-Real-IP")) {
        outcome_ = "not-found";
        sendText(http::status::not_found, version, "not found\n", "text/plain; charset=utf-8");
        return;
      }
      outcome_ = "metrics";
      sendText(http::status::ok, version, front_.metrics.text(),
               "text/plain; version=0.0.4; charset=utf-8");
      return;
    }
    if (reading && !front_.webRoot.empty()) {
      serveFile(req, version, method == http::verb::head);
      return;
    }
    outcome_ = "no-such-path";
    sendText(http::status::not_found, version, "{\"result-code\":-1}",
             "application/json; charset=utf-8");
  }

  void answer(unsigned version, ServiceReply r) {
    outcome_ = std::move(r.outcome);
    deviceHash_ = std::move(r.deviceHash);
    sendText(static_cast<http::status>(r.status), version, std::move(r.body),
             "application/json; charset=utf-8");
  }

  void serveFile(const http::request<http::string_body>& req, unsigned version, bool headOnly) {
    const std::string_view target(req.target().data(), req.target().size());
    const std::string file = staticFilePath(front_.webRoot, target);
    endpoint_ = "static";
    path_ = "(static)";
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) {
      outcome_ = "no-such-file";
      sendText(http::status::not_found, version, "not found\n", "text/plain; charset=utf-8");
      return;
    }
    // The type is the file's; the bytes may be its precompressed copy's.
    const std::string_view type = staticContentType(file);
    const EncodedFile encoded =
        staticEncodedFile(file, std::string_view(req[http::field::accept_encoding].data(),
                                                 req[http::field::accept_encoding].size()));
    const std::string& sent = encoded.path.empty() ? file : encoded.path;
    if (!encoded.path.empty() && ::stat(sent.c_str(), &st) != 0) {
      outcome_ = "no-such-file";
      sendText(http::status::not_found, version, "not found\n", "text/plain; charset=utf-8");
      return;
    }
    // Each encoding has its own tag: a cache holding the gzip bytes never revalidates them as
    // the plain ones.
    const std::string etag = "\"" + std::to_string(st.st_size) + "-" +
                             std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
                             std::to_string(st.st_mtim.tv_nsec) +
                             (encoded.path.empty() ? "" : "-" + std::string(encoded.encoding)) +
                             "\"";
    auto headers = [&](auto& res) {
      res.set(http::field::server, "lumetide-coin-server");
      res.set(http::field::etag, etag);
      res.set(http::field::vary, "Accept-Encoding");
      if (!encoded.path.empty()) res.set(http::field::content_encoding, encoded.encoding);
      // The built game keeps its file names from one build to the next: every load asks
      // whether a file changed, and an unchanged one costs a 304.
      res.set(http::field::cache_control, "no-cache");
      res.set("X-Content-Type-Options", "nosniff");
      res.keep_alive(keepAlive_);
    };
    if (req[http::field::if_none_match] == etag) {
      outcome_ = "not-modified";
      text_.emplace(http::status::not_modified, version);
      headers(*text_);
      write(*text_);
      return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (headOnly) {
      outcome_ = "static";
      text_.emplace(http::status::ok, version);
      headers(*text_);
      text_->set(http::field::content_type, type);
      text_->content_length(size);
      write(*text_);
      return;
    }
    beast::error_code ec;
    http::file_body::value_type body;
    body.open(sent.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      outcome_ = "no-such-file";
      sendText(http::status::not_found, version, "not found\n", "text/plain; charset=utf-8");
      return;
    }
    outcome_ = "static";
    file_.emplace();
    file_->result(http::status::ok);
    file_->version(version);
    file_->body() = std::move(body);
    headers(*file_);
    file_->set(http::field::content_type, type);
    file_->prepare_payload();
    // A large file on a slow line: the deadline allows for 64 KiB a second.
    write(*file_, std::chrono::milliseconds(front_.limits.writeTimeoutMs) +
                      std::chrono::milliseconds(size / 64));
  }

  void sendText(http::status status, unsigned version, std::string body, std::string_view type) {
    text_.emplace(status, version);
    text_->set(http::field::server, "lumetide-coin-server");
    text_->set(http::field::content_type, type);
    text_->keep_alive(keepAlive_ && !closing_);
    text_->body() = std::move(body);
    text_->prepare_payload();
    if (headOnly_) {
      // The length of what a GET would bring, and nothing of it.
      const auto length = text_->body().size();
      text_->body().clear();
      text_->content_length(length);
    }
    write(*text_);
  }

  template <typename Response>
  void write(Response& res) {
    write(res, std::chrono::milliseconds(front_.limits.writeTimeoutMs));
  }
  template <typename Response>
  void write(Response& res, std::chrono::milliseconds deadline) {
    // Counted as the answer goes out: whoever reads the log or the figures after the answer
    // finds it there.
    const int status = static_cast<int>(res.result_int());
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - started_).count();
    logLine({method_, path_, status, outcome_, deviceHash_, seconds * 1000});
    front_.metrics.request(endpoint_, outcome_, status, seconds);
    arm(deadline, Expiry::kClose);
    http::async_write(stream_, res, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->afterWrite(ec);
    });
  }

  void afterWrite(beast::error_code ec) {
    if (stages::enabled()) {
      stages::mark(&times_, stages::kWritten);
      stages::finished(times_);
      times_ = {};
    }
    text_.reset();
    file_.reset();
    if (busy_) {
      busy_ = false;
      front_.busy.fetch_sub(1);
    }
    disarm();
    if (ec) return;
    if (closing_) {
      linger();
      return;
    }
    if (!keepAlive_ || ++served_ >= front_.limits.keepAliveMaxRequests || front_.stopping.load()) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    awaitRequest(std::chrono::seconds(front_.limits.keepAliveTimeoutS));
  }

  // Answers a request that will not be served and closes the connection after it.
  void refuse(http::status status, const char* outcome) {
    closing_ = true;
    keepAlive_ = false;
    outcome_ = outcome;
    sendText(status, 11, "{\"result-code\":-1}", "application/json; charset=utf-8");
  }

  // After a refusal: our side is shut, and what the client still sends is read and dropped
  // for a moment, so that its unread bytes do not reset the connection before the refusal
  // has reached it.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    arm(std::chrono::duration_cast<std::chrono::milliseconds>(kLingerTime), Expiry::kClose);
    drainSome();
  }
  void drainSome() {
    if (lingered_ >= kLingerBytes) return;
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return;
                              self->lingered_ += n;
                              self->drainSome();
                            });
  }

  HttpFront::Impl& front_;
  beast::tcp_stream stream_;
  asio::steady_timer deadline_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<StringResponse> text_;
  std::optional<FileResponse> file_;
  SteadyClock::time_point started_;
  std::string_view method_ = "other";
  std::string path_ = "(other)";
  std::string_view endpoint_ = "other";
  std::string outcome_;
  std::string deviceHash_;
  bool keepAlive_ = false;
  bool headOnly_ = false;
  bool closing_ = false;
  bool busy_ = false;
  std::size_t served_ = 0;
  std::size_t lingered_ = 0;
  std::uint64_t generation_ = 0;
  bool timedOut_ = false;
  std::array<char, 4096> scratch_{};
  stages::Times times_;
};

}  // namespace

void startSession(HttpFront::Impl& front, tcp::socket socket, std::string address) {
  std::make_shared<Session>(front, std::move(socket), std::move(address))->start();
}

}  // namespace coin

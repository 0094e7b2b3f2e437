#include "coin-server/HttpFront.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <sys/socket.h>

#include "coin-server/Clock.h"
#include "protocol/Protocol.h"

namespace coin {

namespace {

// The form's own content type, kept aside: cpp-httplib insists on a closing delimiter in the
// forms it parses itself, and the game's form has none, so the server reads the body raw.
constexpr const char* kFormTypeHeader = "X-Lumetide-Form-Type";

// cpp-httplib's own listen queue holds 5 connections (a build constant of the library): a burst
// of new connections would wait a second for the SYN to be sent again. Listening again on the
// bound socket only widens the queue.
class Server final : public httplib::Server {
 public:
  void widenListenQueue(int backlog) { ::listen(svr_sock_, backlog); }
};

struct LogNote {
  std::chrono::steady_clock::time_point start;
  std::string outcome;
  std::string deviceHash;
};
thread_local LogNote note;

std::mutex logMutex;

void logLine(const httplib::Request& req, const httplib::Response& res) {
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - note.start)
          .count();
  const std::string when = utcTimestamp(static_cast<std::int64_t>(std::time(nullptr)));
  // The path is printed only when it is one of ours: the rest is outside input.
  const bool known = req.path == protocol::kConfirmPath || req.path == protocol::kQueryPointPath ||
                     req.path == protocol::kBeginIapPath || req.path == protocol::kResultIapPath ||
                     req.path == protocol::kHealthPath;
  std::lock_guard lock(logMutex);
  std::fprintf(stderr, "%s %s %s %d %s device=%s %.1fms\n", when.c_str(),
               req.method == "POST" || req.method == "GET" ? req.method.c_str() : "other",
               known ? req.path.c_str() : "(other)", res.status,
               note.outcome.empty() ? "-" : note.outcome.c_str(),
               note.deviceHash.empty() ? "-" : note.deviceHash.c_str(), ms);
}

}  // namespace

HttpFront::HttpFront(CoinService& service, const HttpLimits& limits)
    : service_(service), limits_(limits), server_(std::make_unique<Server>()) {
  httplib::Server& s = *server_;
  const std::size_t threads = limits_.threads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.set_payload_max_length(limits_.payloadMaxBytes);
  s.set_read_timeout(limits_.readTimeoutMs / 1000, (limits_.readTimeoutMs % 1000) * 1000);
  s.set_write_timeout(limits_.writeTimeoutMs / 1000, (limits_.writeTimeoutMs % 1000) * 1000);
  s.set_keep_alive_timeout(limits_.keepAliveTimeoutS);
  s.set_keep_alive_max_count(limits_.keepAliveMaxRequests);
  s.set_tcp_nodelay(true);

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    note = LogNote{std::chrono::steady_clock::now(), {}, {}};
    std::size_t bytes = 0;
    for (const auto& [name, value] : req.headers) bytes += name.size() + value.size() + 4;
    if (req.headers.size() > limits_.maxHeaderCount || bytes > limits_.maxHeaderBytes) {
      note.outcome = "headers-too-large";
      res.status = 431;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Content-Encoding") || req.has_header("Transfer-Encoding")) {
      note.outcome = "encoded-body";
      res.status = 415;
      return httplib::Server::HandlerResponse::Handled;
    }
    // The request object is the server's own, not const; only the routing sees it this way.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    const std::string type = req.get_header_value("Content-Type");
    headers.erase(kFormTypeHeader);
    headers.erase("Content-Type");
    headers.emplace(kFormTypeHeader, type);
    headers.emplace("Content-Type", "application/octet-stream");
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto endpoint = [this](const httplib::Request& req, httplib::Response& res) {
    ServiceRequest request;
    request.path = req.path;
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      request.headers.emplace(std::move(lower), value);
    }
    request.contentType = req.get_header_value(kFormTypeHeader);
    request.body = req.body;
    const ServiceReply r = service_.handle(request, static_cast<std::int64_t>(std::time(nullptr)));
    note.outcome = r.outcome;
    note.deviceHash = r.deviceHash;
    res.status = r.status;
    res.set_content(r.body, "application/json; charset=utf-8");
  };
  for (std::string_view path : {protocol::kConfirmPath, protocol::kQueryPointPath,
                                protocol::kBeginIapPath, protocol::kResultIapPath}) {
    s.Post(std::string(path), endpoint);
  }
  s.Get(std::string(protocol::kHealthPath), [](const httplib::Request&, httplib::Response& res) {
    note.outcome = "healthy";
    res.set_content("ok\n", "text/plain");
  });
  s.set_logger(logLine);
}

HttpFront::~HttpFront() = default;

int HttpFront::bind(const std::string& host, int port) {
  const int bound =
      port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound > 0) static_cast<Server&>(*server_).widenListenQueue(SOMAXCONN);
  return bound;
}

bool HttpFront::serve() {
  return server_->listen_after_bind();
}

void HttpFront::stop() {
  server_->stop();
}

}  // namespace coin

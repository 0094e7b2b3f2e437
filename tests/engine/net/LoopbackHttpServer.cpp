#include "tests/engine/net/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace engine::testing {
namespace {

// Upper bound on a single poll or sleep, and so on how long such a wait can overlook stopping_.
constexpr int kSliceMs = 20;

// Returns a bound socket that is not yet listening; the caller owns it and must close it. The port
// is written only on success.
int boundSocket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so servers running side by side do not collide;
  // getsockname then tells which one it was.
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // Without MSG_NOSIGNAL a client that has hung up would kill the whole test process with
    // SIGPIPE. A send may take only part of the data, hence the loop.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string LoopbackHttpServer::Request::header(std::string_view name) const {
  for (const std::string& line : headerLines) {
    const auto colon = line.find(':');
    // Passing this check also guarantees that the line holds at least name.size() characters,
    // which std::equal below relies on. A line without a colon gives npos and is skipped here.
    if (colon != name.size()) continue;
    if (!std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      continue;
    }
    const auto value = line.find_first_not_of(' ', colon + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = boundSocket(port_);
  if (listen(listenFd_, 64) != 0) throw std::runtime_error("listen failed");
  // Started in the body rather than the initializer list because the loop uses mutex_ and
  // connections_, which are declared after acceptThread_ and must already be constructed.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  changed_.notify_all();
  // Once the accept thread has ended nothing adds to connections_, so the swap below catches every
  // connection thread.
  acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connections_);
  }
  // Joined without holding mutex_, since serve() needs that mutex to record a request and to
  // finish; joining under the lock could deadlock.
  for (auto& t : threads) t.join();
  close(listenFd_);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackHttpServer::waitForConcurrent(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Tests the peak, not the current count, so a burst that is already over still counts. The
  // second check turns a wake-up caused by stopping into false.
  return changed_.wait_for(lock, timeout, [&] { return peakConcurrent_ >= count || stopping_; }) &&
         peakConcurrent_ >= count;
}

// Sleeps in slices so a stopping server is not held up; false when stopping.
bool LoopbackHttpServer::pause(std::chrono::milliseconds duration) const {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    if (stopping_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
  }
  return !stopping_;
}

void LoopbackHttpServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, kSliceMs) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Finished threads stay in the vector until the destructor joins them.
    connections_.emplace_back([this, fd] {
      serve(fd);
      close(fd);
    });
  }
}

void LoopbackHttpServer::serve(int fd) {
  // Read the head, then exactly Content-Length bytes of body.
  std::string data;
  std::size_t headEnd = std::string::npos;
  std::size_t bodyLength = 0;
  Request request;
  for (;;) {
    if (headEnd == std::string::npos) {
      // Searches all the data again after each read, because the blank line may arrive split over
      // two reads.
      headEnd = data.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::size_t start = 0;
        bool first = true;
        while (start < headEnd) {
          // Always finds a match: the last header line is ended by the CR LF that headEnd points
          // at.
          std::size_t end = data.find("\r\n", start);
          const std::string line = data.substr(start, end - start);
          if (first) {
            request.requestLine = line;
            first = false;
          } else {
            request.headerLines.push_back(line);
          }
          start = end + 2;
        }
        // A missing header comes back as an empty string, which converts to 0 and means no body.
        bodyLength = std::strtoull(request.header("Content-Length").c_str(), nullptr, 10);
      }
    }
    // The 4 is the length of the blank-line terminator: with headEnd 50 and a 10-byte body,
    // reading goes on until 64 bytes are there.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength) break;
    pollfd p{fd, POLLIN, 0};
    if (stopping_) return;
    if (poll(&p, 1, kSliceMs) <= 0) continue;
    char buffer[16384];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  request.body = data.substr(headEnd + 4, bodyLength);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    peakConcurrent_ = std::max(peakConcurrent_, ++concurrent_);
  }
  changed_.notify_all();
  // Runs on the connection's thread without mutex_, so handlers can overlap and may call
  // requests(); state they share needs its own protection.
  const Reply reply = handler_(request);
  const bool go = pause(reply.delay);
  if (go && reply.drip) {
    bool open = sendAll(fd, reply.drip->head);
    while (open && pause(reply.drip->every)) open = sendAll(fd, reply.drip->piece);
  } else if (go) {
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const std::string& line : reply.headerLines) head += line + "\r\n";
    if (reply.sendContentLength)
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (sendAll(fd, head)) sendAll(fd, reply.body);
    shutdown(fd, SHUT_WR);
  }
  // The count drops only after the delay and the sending, so a delayed reply keeps its request
  // counted as concurrent.
  std::lock_guard lock(mutex_);
  --concurrent_;
}

RefusingPort::RefusingPort() {
  // Holding the bound socket keeps the port from being handed to another process, which might
  // listen on it.
  fd_ = boundSocket(port_);
}
RefusingPort::~RefusingPort() {
  close(fd_);
}

UnansweredPort::UnansweredPort() {
  listenFd_ = boundSocket(port_);
  if (listen(listenFd_, 0) != 0) throw std::runtime_error("listen failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  // Connections that are never accepted fill the queue; later SYNs are dropped unanswered.
  for (int n = 0; n < 4; ++n) {
    // Non-blocking, because a connect that finds the queue full would otherwise hang this
    // constructor.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(fd);
  }
  // Gives the kernel time to fill the queue before a test makes its own attempt.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

UnansweredPort::~UnansweredPort() {
  for (int fd : fillers_) close(fd);
  close(listenFd_);
}

}  // namespace engine::testing

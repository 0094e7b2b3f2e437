/*
 * Runs the front from listening to shutdown. After a successful bind(), serve() blocks while the
 * I/O threads accept connections, a timer posts maintenance and a separate thread keeps the
 * readiness flag fresh. stop() posts beginStop to the loop, which closes the acceptor and polls
 * until the busy requests are answered or the grace is over. Only then does the loop end and
 * serve() join its threads.
 */
#include "coin-server/HttpFront.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "coin-server/HttpFrontImpl.h"

namespace coin {

namespace beast = boost::beast;

namespace {

constexpr auto kProbeInterval = std::chrono::milliseconds(100);
constexpr auto kProbeTimeout = std::chrono::milliseconds(500);
constexpr auto kMaintenanceInterval = std::chrono::seconds(60);
constexpr auto kStopGrace = std::chrono::seconds(3);

}  // namespace

// One accept is pending at a time, and its handler starts the next. Each socket gets its own
// strand, so one connection's handlers do not overlap on several I/O threads.
void HttpFront::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping.load() || !acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors, most likely: wait a moment rather than spin.
      auto pause = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(50));
      // The handler holds the timer's pointer; without it the timer would be destroyed here and
      // its wait cancelled at once.
      pause->async_wait([this, pause](beast::error_code) { accept(); });
      return;
    }
    beast::error_code peerError;
    const auto peer = socket.remote_endpoint(peerError);
    if (!peerError) {
      std::string address = peer.address().to_string();
      // A successful admit has counted the connection; the session's destructor gives the place
      // back.
      if (admit(address)) {
        socket.set_option(tcp::no_delay(true), peerError);
        startSession(*this, std::move(socket), std::move(address));
      } else {
        // Closed at once: a reset, and no memory spent on it.
        socket.set_option(asio::socket_base::linger(true, 0), peerError);
        socket.close(peerError);
      }
    }
    accept();
  });
}

void HttpFront::Impl::scheduleMaintenance() {
  maintenance.expires_after(kMaintenanceInterval);
  maintenance.async_wait([this](beast::error_code ec) {
    if (ec || stopping.load()) return;
    // Runs on the worker pool so that no I/O thread waits for it. The next pass is timed from this
    // posting, not from the end of the work.
    asio::post(workers,
               [this] { service.maintain(static_cast<std::int64_t>(std::time(nullptr))); });
    scheduleMaintenance();
  });
}

void HttpFront::Impl::probeLoop() {
  std::unique_lock lock(probeMutex);
  while (!probeStop) {
    // Unlocked during the query, so that serve() can set probeStop without waiting for the
    // database.
    lock.unlock();
    const bool ok = service.ready(kProbeTimeout);
    ready.store(ok);
    metrics.setReady(ok);
    lock.lock();
    probeWake.wait_for(lock, kProbeInterval, [&] { return probeStop; });
  }
}

void HttpFront::Impl::beginStop() {
  // A second stop() changes nothing and does not extend the grace.
  if (stopping.exchange(true)) return;
  beast::error_code ignored;
  acceptor.close(ignored);
  maintenance.cancel();
  stopBy = SteadyClock::now() + kStopGrace;
  awaitDrain();
}

// Requests under way are answered; then the loop ends, dropping idle connections.
void HttpFront::Impl::awaitDrain() {
  // `busy` counts a request from its dispatch to the end of its write; one still being read does
  // not hold up the stop.
  if (busy.load() == 0 || SteadyClock::now() >= stopBy) {
    ioc.stop();
    return;
  }
  drain.expires_after(std::chrono::milliseconds(10));
  drain.async_wait([this](beast::error_code) { awaitDrain(); });
}

HttpFront::HttpFront(CoinService& service, const HttpLimits& limits, const std::string& webRoot)
    : impl_(std::make_unique<Impl>(service, limits, webRoot)) {}

HttpFront::~HttpFront() {
  impl_->workers.join();
}

Metrics& HttpFront::metrics() {
  return impl_->metrics;
}

int HttpFront::bind(const std::string& host, int port) {
  beast::error_code ec;
  // Only numeric addresses are parsed, hence the special case for "localhost"; other host names
  // give -1.
  const auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return -1;
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  tcp::acceptor& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    a.close(ec);
    return -1;
  }
  return a.local_endpoint().port();
}

bool HttpFront::serve() {
  Impl& f = *impl_;
  if (!f.acceptor.is_open()) return false;
  // Probed once before the first accept, so that an early /readyz does not see the flag's initial
  // false.
  const bool ok = f.service.ready(kProbeTimeout);
  f.ready.store(ok);
  f.metrics.setReady(ok);
  std::thread prober([&f] { f.probeLoop(); });
  f.accept();
  f.scheduleMaintenance();
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread runs the loop too: 4 I/O threads mean 3 started here.
  for (std::size_t i = 1; i < f.limits.ioThreads; ++i) threads.emplace_back([&f] { f.ioc.run(); });
  f.ioc.run();
  for (auto& t : threads) t.join();
  // A store's thread may still be about to hand back an answer, which needs the strands.
  while (f.inStore.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    // Set under the mutex, or the prober could miss the wake-up between its test and its wait.
    std::lock_guard lock(f.probeMutex);
    f.probeStop = true;
  }
  f.probeWake.notify_all();
  prober.join();
  f.workers.join();
  return true;
}

void HttpFront::stop() {
  asio::post(impl_->ioc, [this] { impl_->beginStop(); });
}

}  // namespace coin

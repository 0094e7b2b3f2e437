#pragma once

// What the HTTP front and its connections share: the limits, the service and its worker pool,
// the connection counts, the stop and readiness flags. Only HttpFront.cpp and HttpSession.cpp
// include it.

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "coin-server/HttpFront.h"

namespace coin {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

struct HttpFront::Impl {
  Impl(CoinService& s, const HttpLimits& l, const std::string& root)
      : service(s),
        limits(l),
        webRoot(root),
        ioc(static_cast<int>(l.ioThreads)),
        acceptor(ioc),
        maintenance(ioc),
        drain(ioc),
        workers(l.threads) {}

  // Admits a new connection from `address`; false when a cap is reached.
  bool admit(const std::string& address) {
    std::lock_guard lock(countMutex);
    if (total >= limits.maxConnections) {
      metrics.refusedConnection("total-cap");
      return false;
    }
    std::size_t& mine = perAddress[address];
    if (mine >= limits.maxConnectionsPerAddress) {
      if (mine == 0) perAddress.erase(address);
      metrics.refusedConnection("address-cap");
      return false;
    }
    ++mine;
    ++total;
    metrics.connectionOpened();
    return true;
  }
  void release(const std::string& address) {
    std::lock_guard lock(countMutex);
    const auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    --total;
    metrics.connectionClosed();
  }

  void accept();
  void scheduleMaintenance();
  void probeLoop();
  void beginStop();
  void awaitDrain();

  CoinService& service;
  HttpLimits limits;
  std::string webRoot;
  Metrics metrics;
  std::mutex countMutex;
  std::size_t total = 0;
  std::unordered_map<std::string, std::size_t> perAddress;
  std::atomic<int> busy{0};
  // Transactions handed to the store whose answers have not been handed back: the sockets
  // and their strands stay until there are none.
  std::atomic<int> inStore{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> ready{false};
  std::mutex probeMutex;
  std::condition_variable probeWake;
  bool probeStop = false;
  // Declared after everything the sessions reach from their destructors.
  asio::io_context ioc;
  tcp::acceptor acceptor;
  asio::steady_timer maintenance;
  asio::steady_timer drain;
  SteadyClock::time_point stopBy;
  // Joined first, so that no database work still holds a session when the sockets go.
  asio::thread_pool workers;
};

// Serves the requests of one accepted connection until it closes; the session owns itself and
// releases its place in the counts at its end.
void startSession(HttpFront::Impl& front, tcp::socket socket, std::string address);

}  // namespace coin

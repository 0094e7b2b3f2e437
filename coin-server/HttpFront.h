#pragma once

#include <memory>
#include <string>

#include "coin-server/CoinService.h"
#include "coin-server/Config.h"
#include "coin-server/Metrics.h"

namespace coin {

// The HTTP side, on Boost.Beast: the four form endpoints, /healthz, /readyz, /metrics, a
// built web game's files when given a folder, and one JSON log line per request.
//
// Sockets are served asynchronously by a few I/O threads, so a waiting or trickling client
// costs memory and a socket, never a thread. A request is checked on its I/O thread; only its
// transaction goes to the store's own threads, and its answer comes back to its connection, so
// that no thread waits for the disk on a request's behalf.
// Every request has one deadline for its head and body together, its head is cut off at the
// byte limit while it arrives, connections are capped in total and per client address, and a
// refused request closes its connection.
class HttpFront {
 public:
  // `webRoot`: a folder whose files are served to GET and HEAD; "" serves none.
  HttpFront(CoinService& service, const HttpLimits& limits, const std::string& webRoot = {});
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds to host:port (port 0 picks a free one); returns the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); requests under way are finished first.
  bool serve();
  // May be called from any thread.
  void stop();

  Metrics& metrics();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace coin

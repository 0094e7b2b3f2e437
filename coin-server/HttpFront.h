#pragma once

#include <memory>
#include <string>

#include "coin-server/CoinService.h"
#include "coin-server/Config.h"

namespace httplib {
class Server;
}

namespace coin {

// The HTTP side: cpp-httplib with explicit limits, the four form endpoints, /healthz and one
// log line per request.
class HttpFront {
 public:
  HttpFront(CoinService& service, const HttpLimits& limits);
  ~HttpFront();

  // Binds to host:port (port 0 picks a free one); returns the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); requests under way are finished first.
  bool serve();
  void stop();

 private:
  CoinService& service_;
  HttpLimits limits_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace coin

#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/nodes/Node.h"

namespace engine {
class HttpClient;
struct HttpResponse;
}  // namespace engine

// One multipart form POST to the coin server with the nine common headers. The request holds
// the connection until its response has been delivered; the completion then runs once, on the
// main thread, with an outcome code:
//   0 the exchange succeeded (the body is the response), 1 it failed (the body is what arrived),
//   2 the response is not one of ours (foreign or empty tag), 3 no response at all (no body).
// The body is valid only during the call.
class HttpConnection : public engine::Node {
 public:
  using Form = std::map<std::string, std::string>;
  using Completion = std::function<void(int code, const std::string* body)>;

  static constexpr const char* kTag = "HttpConnection";

  // How long an exchange may take. The defaults are the game's; tests shorten them.
  struct Timeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds read{30000};
    // The whole exchange, however steadily a server drips.
    std::chrono::milliseconds deadline{60000};
  };

  static std::shared_ptr<HttpConnection> create();
  HttpConnection();
  ~HttpConnection() override;

  // Sends `form` (which must be given) to `url`; `userHeaders` may be null.
  void PostTo(const std::string& url, const std::vector<std::string>* userHeaders, const Form* form,
              Completion completion);
  static void AddCommonHeader(std::vector<std::string>& headers);
  static void AddUserHeader(std::vector<std::string>& headers,
                            const std::vector<std::string>* userHeaders);
  // The receiver of the client's response; null for no response.
  void OnRequestCompleted(engine::HttpClient* sender, const engine::HttpResponse* response);

  // The body bytes of a form: its parts in key order, no closing delimiter.
  static std::string FormBody(const Form& form);

  Completion completion;

  // The one client every connection uses. Its responses reach the main thread of whichever
  // engine is current, during that engine's frames.
  static engine::HttpClient& sharedClient();
  // Stops every exchange in flight and makes a fresh client at the next use (tests, shutdown).
  static void resetSharedClient();
  static void setTimeouts(Timeouts timeouts);
  static Timeouts timeouts();
};

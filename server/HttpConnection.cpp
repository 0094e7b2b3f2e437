#include "server/HttpConnection.h"

#include <utility>

#include "bridge/NativeBridge.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/net/HttpClient.h"
#include "protocol/Protocol.h"

namespace {

// The client posts its responses to a queue of ours rather than to an engine's: an engine may
// go (a test ends) while an exchange is in flight, and the client's worker must never post into
// a queue that is gone. A pump task on the current engine's queue drains ours once a frame
// while anything is in flight.
struct SharedHttp {
  engine::MainThreadQueue queue;
  engine::HttpClient client{queue};  // after the queue: destroyed (and joined) first
  std::weak_ptr<int> pump;           // alive while a pump task waits in an engine's queue
};

std::unique_ptr<SharedHttp>& sharedHttp() {
  static std::unique_ptr<SharedHttp> shared;
  return shared;
}

HttpConnection::Timeouts& timeoutSetting() {
  static HttpConnection::Timeouts timeouts;
  return timeouts;
}

void schedulePump(std::shared_ptr<int> token) {
  engine::performOnMainThread([token = std::move(token)]() mutable {
    SharedHttp* s = sharedHttp().get();
    if (!s || s->pump.lock() != token) return;
    s->queue.drain();
    if (s->client.requestsInFlight() > 0 || !s->queue.empty()) {
      schedulePump(std::move(token));
    } else {
      s->pump.reset();
    }
  });
}

void ensurePump() {
  SharedHttp& s = *sharedHttp();
  if (!s.pump.expired() || !engine::Engine::currentOrNull()) return;
  auto token = std::make_shared<int>(0);
  s.pump = token;
  schedulePump(std::move(token));
}

}  // namespace

engine::HttpClient& HttpConnection::sharedClient() {
  auto& shared = sharedHttp();
  if (!shared) shared = std::make_unique<SharedHttp>();
  return shared->client;
}

void HttpConnection::resetSharedClient() {
  sharedHttp().reset();
}

void HttpConnection::setTimeouts(Timeouts timeouts) {
  timeoutSetting() = timeouts;
}

HttpConnection::Timeouts HttpConnection::timeouts() {
  return timeoutSetting();
}

std::shared_ptr<HttpConnection> HttpConnection::create() {
  return Node::make<HttpConnection>();
}

HttpConnection::HttpConnection() = default;
HttpConnection::~HttpConnection() = default;

std::string HttpConnection::FormBody(const Form& form) {
  return protocol::formBody(form);
}

void HttpConnection::AddUserHeader(std::vector<std::string>& headers,
                                   const std::vector<std::string>* userHeaders) {
  if (!userHeaders) return;
  headers.insert(headers.end(), userHeaders->begin(), userHeaders->end());
}

void HttpConnection::AddCommonHeader(std::vector<std::string>& headers) {
  AppBase::NativeBridge& bridge = *AppBase::NativeBridge::sharedInstance();
  auto add = [&](const char* name, const std::string& value) {
    // Sent even empty: the server tells a header it lacks from one the host could not fill.
    if (value.empty()) {
      engine::logOnce(
          std::string("empty-header-") + name, engine::LogLevel::Warning, "HttpConnection",
          std::string("the host gave nothing for the header \"") + name + "\"; it is sent empty");
    }
    headers.push_back(std::string(name) + ":" + value);
  };
  add("version", bridge.appVersion);
  add("platform", bridge.platform);
  add("os-version", bridge.osVersion);
  add("device", bridge.deviceType);
  add("did", bridge.deviceIdentifier);
  // One working string: a host without a current date sends the base date twice.
  std::string date;
  bridge.GetEncBaseDate(date);
  const std::string base = date;
  std::string encrypted;
  bridge.GetEncryptDate(base.c_str(), encrypted);
  bridge.GetCurrentDate(date);
  add("t-str", base);
  add("t-enc", encrypted);
  add("device-time", date);
  add("accept-language", bridge.deviceLocale);
}

void HttpConnection::PostTo(const std::string& url, const std::vector<std::string>* userHeaders,
                            const Form* form, Completion done) {
  engine::HttpRequest request;
  request.url = url;
  request.headers.push_back("Content-Type: multipart/form-data; boundary=" +
                            std::string(protocol::kBoundary));
  AddUserHeader(request.headers, userHeaders);
  AddCommonHeader(request.headers);
  if (form) request.body = FormBody(*form);
  request.tag = kTag;
  completion = std::move(done);

  engine::HttpClient& client = sharedClient();
  const Timeouts t = timeoutSetting();
  client.setConnectTimeout(t.connect);
  client.setReadTimeout(t.read);
  client.setDeadline(t.deadline);
  auto self = std::static_pointer_cast<HttpConnection>(shared_from_this());
  client.post(std::move(request), [self, &client](const engine::HttpResponse& response) {
    self->OnRequestCompleted(&client, &response);
  });
  ensurePump();
}

void HttpConnection::OnRequestCompleted(engine::HttpClient*, const engine::HttpResponse* response) {
  int code;
  if (!response) {
    code = 3;
  } else if (response->tag.empty() || response->tag != kTag) {
    code = 2;
  } else {
    code = response->succeeded ? 0 : 1;
  }
  if (completion) completion(code, response ? &response->body : nullptr);
}

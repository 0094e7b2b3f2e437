// The HTTP client in a web page: each exchange is one fetch() on the page's main thread (no worker
// thread, no libcurl), with the limits of the desktop's client: only http and https, redirects not
// followed, a response-size cap, a read timeout and a deadline for the whole exchange. The page
// hands every outcome to lumetide_fetch_done(), which queues it for the next frame's drain.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/net/HttpClient.h"

// The page's side. `headers` is the header lines joined by "\n" (none contains one); the outcome
// comes back through lumetide_fetch_done with the same id.
// clang-format off
EM_JS(void, lumetide_fetch_start, (int id, const char* url, const char* headers,
                                   const char* body, int bodyLength, int readTimeoutMs,
                                   int deadlineMs, int maxBytes), {
  const address = UTF8ToString(url);
  const lines = UTF8ToString(headers);
  const payload = HEAPU8.slice(body, body + bodyLength);
  const controller = new AbortController();
  const fetches = Module.lumetideFetches || (Module.lumetideFetches = new Map());
  // failure codes: 0 none, 2 transport, 4 read timeout, 6 deadline, 7 too large, 8 status
  let settled = false;
  let readTimer = 0;
  let deadlineTimer = 0;
  const finish = (status, failure, chunks, length, error) => {
    if (settled) return;
    settled = true;
    clearTimeout(readTimer);
    clearTimeout(deadlineTimer);
    fetches.delete(id);
    const bytes = _malloc(Math.max(1, length));
    let at = 0;
    for (const chunk of chunks) {
      const take = Math.min(chunk.length, length - at);
      HEAPU8.set(chunk.subarray(0, take), bytes + at);
      at += take;
      if (at >= length) break;
    }
    const errorText = lumetideNewUTF8(error);
    _lumetide_fetch_done(id, status, failure, bytes, length, errorText);
    _free(bytes);
    _free(errorText);
  };
  let why = null;
  const stop = (failure, text) => {
    if (why === null) why = [failure, text];
    controller.abort();
  };
  fetches.set(id, () => { settled = true; clearTimeout(readTimer); clearTimeout(deadlineTimer); controller.abort(); });
  const armRead = () => {
    clearTimeout(readTimer);
    if (readTimeoutMs > 0) {
      readTimer = setTimeout(() => stop(4, "no data from the server for " + readTimeoutMs + " ms (read timeout)"), readTimeoutMs);
    }
  };
  if (deadlineMs > 0) {
    deadlineTimer = setTimeout(() => stop(6, "the exchange took longer than " + deadlineMs + " ms (deadline)"), deadlineMs);
  }
  const headerList = new Headers();
  try {
    for (const line of lines.split("\n")) {
      if (line === "") continue;
      const colon = line.indexOf(":");
      headerList.append(line.substring(0, colon), line.substring(colon + 1).trim());
    }
  } catch (e) {
    finish(0, 1, [], 0, "a header line the browser refuses: " + e.message);
    return;
  }
  armRead();
  const chunks = [];
  let length = 0;
  let status = 0;
  fetch(address, {method: "POST", headers: headerList, body: payload, redirect: "manual",
                  cache: "no-store", credentials: "same-origin", signal: controller.signal})
    .then(async (response) => {
      status = response.status;
      if (response.type === "opaqueredirect") {
        finish(0, 8, [], 0, "a redirect, which is not followed");
        return;
      }
      armRead();
      const reader = response.body ? response.body.getReader() : null;
      while (reader) {
        const part = await reader.read();
        if (part.done) break;
        armRead();
        chunks.push(part.value);
        length += part.value.length;
        if (length > maxBytes) {
          stop(7, "the response is larger than " + maxBytes + " bytes");
          finish(status, 7, chunks, maxBytes, why[1]);
          return;
        }
      }
      const ok = status >= 200 && status <= 299;
      finish(status, ok ? 0 : 8, chunks, length, ok ? "" : "HTTP status " + status);
    })
    .catch((e) => {
      if (why !== null) {
        finish(status, why[0], chunks, Math.min(length, maxBytes), why[1]);
      } else {
        finish(status, 2, chunks, Math.min(length, maxBytes), "the exchange failed: " + (e && e.message ? e.message : e));
      }
    });
});

EM_JS(void, lumetide_fetch_abort, (int id), {
  const fetches = Module.lumetideFetches;
  const cancel = fetches ? fetches.get(id) : undefined;
  if (cancel) {
    fetches.delete(id);
    cancel();
  }
});
// clang-format on

namespace engine {
namespace {

constexpr const char* kTag = "http";

// The exchanges in flight, by the id the page knows them by.
struct Pending {
  HttpClient* client = nullptr;
  std::weak_ptr<void> token;
  std::string url;
  std::string tag;
  HttpClient::Receiver receiver;
  MainThreadQueue* queue = nullptr;
};
std::map<int, Pending>& pendingFetches() {
  static auto* pending = new std::map<int, Pending>;  // outlives every client, even static ones
  return *pending;
}
int nextFetchId = 1;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

HttpFailure failureOf(int code) {
  switch (code) {
    case 0:
      return HttpFailure::None;
    case 1:
      return HttpFailure::NotSent;
    case 4:
      return HttpFailure::ReadTimeout;
    case 6:
      return HttpFailure::Deadline;
    case 7:
      return HttpFailure::TooLarge;
    case 8:
      return HttpFailure::Status;
    default:
      return HttpFailure::Transport;
  }
}

void queueResponse(MainThreadQueue& queue, std::weak_ptr<void> token, HttpClient::Receiver receiver,
                   const std::string& url, HttpResponse response) {
  if (!response.succeeded) {
    log(LogLevel::Warning, kTag,
        "POST " + url + " [" + response.tag + "] failed: " + response.error);
  }
  queue.post(
      [token = std::move(token), receiver = std::move(receiver), response = std::move(response)]() {
        const auto alive = token.lock();
        if (!alive) return;
        --static_cast<std::size_t*>(alive.get())[0];
        if (receiver) receiver(response);
      });
}

}  // namespace
}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void lumetide_fetch_done(int id, int status, int failure,
                                                         const char* body, int length,
                                                         const char* error) {
  auto& pending = engine::pendingFetches();
  const auto it = pending.find(id);
  if (it == pending.end()) return;
  engine::Pending done = std::move(it->second);
  pending.erase(it);
  engine::HttpResponse response;
  response.tag = done.tag;
  response.statusCode = status;
  response.failure = engine::failureOf(failure);
  response.succeeded = response.failure == engine::HttpFailure::None;
  response.body.assign(body, static_cast<std::size_t>(std::max(0, length)));
  response.error = error != nullptr ? error : "";
  engine::queueResponse(*done.queue, std::move(done.token), std::move(done.receiver), done.url,
                        std::move(response));
}

namespace engine {

// The desktop's transfers wait for its worker; the page's wait in pendingFetches().
struct HttpClient::Transfer {};

HttpClient::HttpClient(MainThreadQueue& mainThread) : mainThread_(mainThread) {}

HttpClient::~HttpClient() {
  auto& pending = pendingFetches();
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->second.client == this) {
      lumetide_fetch_abort(it->first);
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  // Queued deliveries hold only a weak reference to the token: they now drop their responses.
  token_.reset();
}

void HttpClient::post(HttpRequest request, Receiver receiver) {
  ++token_->inFlight;
  // The count of requests in flight is the token's first member, which the deliveries lower.
  std::shared_ptr<void> token(token_, &token_->inFlight);
  auto refuse = [&](HttpFailure failure, std::string why) {
    HttpResponse response;
    response.tag = request.tag;
    response.failure = failure;
    response.error = std::move(why);
    queueResponse(mainThread_, token, std::move(receiver), request.url, std::move(response));
  };
  // A line break or NUL inside a header line would smuggle extra header lines into the request;
  // a line without a colon is no header.
  std::string headers;
  for (const std::string& line : request.headers) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      refuse(HttpFailure::NotSent,
             "a header line contains a line break or NUL; the request was not sent");
      return;
    }
    if (line.find(':') == std::string::npos || line.front() == ':') {
      refuse(HttpFailure::NotSent, "a header line has no name; the request was not sent");
      return;
    }
    headers += line;
    headers += '\n';
  }
  if (!startsWithNoCase(request.url, "http://") && !startsWithNoCase(request.url, "https://")) {
    refuse(HttpFailure::Transport, "only http and https addresses are spoken");
    return;
  }
  const int id = nextFetchId++;
  Pending& entry = pendingFetches()[id];
  entry.client = this;
  entry.token = token;
  entry.url = request.url;
  entry.tag = request.tag;
  entry.receiver = std::move(receiver);
  entry.queue = &mainThread_;
  const auto clampMs = [](std::chrono::milliseconds ms) {
    return static_cast<int>(std::clamp<long long>(ms.count(), 0, 24LL * 3600 * 1000));
  };
  // Without a socket's view the browser cannot tell connecting from waiting: silence before the
  // first byte counts against the longer of the two timeouts.
  const int silenceMs = std::max(clampMs(connectTimeout_), clampMs(readTimeout_));
  lumetide_fetch_start(id, request.url.c_str(), headers.c_str(), request.body.data(),
                       static_cast<int>(request.body.size()), silenceMs, clampMs(deadline_),
                       static_cast<int>(std::min<std::size_t>(maxResponseBytes_, 0x7fffffff)));
}

}  // namespace engine

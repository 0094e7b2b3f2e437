#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "engine/base/FirstFrameGate.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"

namespace engine {

using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kTag = "http";

// The libcurl calls the client makes, found in the library when the worker first needs it.
#define LUMETIDE_CURL_CALLS(X) \
  X(global_init)               \
  X(easy_init)                 \
  X(easy_setopt)               \
  X(easy_getinfo)              \
  X(easy_cleanup)              \
  X(easy_strerror)             \
  X(slist_append)              \
  X(slist_free_all)            \
  X(multi_init)                \
  X(multi_add_handle)          \
  X(multi_remove_handle)       \
  X(multi_perform)             \
  X(multi_info_read)           \
  X(multi_poll)                \
  X(multi_wakeup)              \
  X(multi_cleanup)

struct CurlCalls {
#define LUMETIDE_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  LUMETIDE_CURL_CALLS(LUMETIDE_CURL_POINTER)
#undef LUMETIDE_CURL_POINTER
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

// The table once libcurl is loaded and set up, every call found; null when it cannot be (said
// once in the log). Loaded at most once per process, never unloaded.
const CurlCalls* loadCurl() {
  static const CurlCalls* const loaded = []() -> const CurlCalls* {
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      log(LogLevel::Error, kTag,
          std::string("cannot load libcurl (") + dlerror() + "); every request fails");
      return nullptr;
    }
    static CurlCalls calls;
    bool complete = true;
#define LUMETIDE_CURL_FIND(name)                                                      \
  calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, "curl_" #name)); \
  complete = complete && calls.name != nullptr;
    LUMETIDE_CURL_CALLS(LUMETIDE_CURL_FIND)
#undef LUMETIDE_CURL_FIND
    if (!complete) {
      log(LogLevel::Error, kTag, "libcurl lacks a call the client makes; every request fails");
      return nullptr;
    }
    if (calls.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      log(LogLevel::Error, kTag, "curl_global_init failed; every request fails");
      return nullptr;
    }
    return &calls;
  }();
  return loaded;
}

// Only where a curl handle exists, which only a loaded table makes.
const CurlCalls& curl() {
  return *loadCurl();
}

// Joins texts by appending. (GCC 12 at -O3 reports false -Wrestrict overlaps inside
// operator+ on temporary strings.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

}  // namespace

// One exchange. Owned by the client until it is handed to the worker, then by the worker; the
// curl callbacks below run on the worker inside curl_multi_perform.
struct HttpClient::Transfer {
  HttpRequest request;
  Receiver receiver;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::size_t maxResponseBytes = 0;
  std::chrono::milliseconds connectTimeout{};
  std::chrono::milliseconds readTimeout{};
  std::chrono::milliseconds deadline{};
  long lowSpeedBytesPerSecond = 0;
  std::chrono::seconds lowSpeedTime{};
  SteadyClock::time_point posted;

  std::string body;
  // Set when we end the exchange ourselves.
  HttpFailure failureKind = HttpFailure::None;
  std::string failure;
  bool connected = false;
  SteadyClock::time_point lastActivity;
  curl_off_t lastUploaded = 0;
  curl_off_t lastDownloaded = 0;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy != nullptr) curl().easy_cleanup(easy);
    if (headers != nullptr) curl().slist_free_all(headers);
  }

  SteadyClock::time_point readDeadline() const { return lastActivity + readTimeout; }

  static Transfer& of(void* p) { return *static_cast<Transfer*>(p); }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    Transfer& t = of(self);
    const size_t bytes = size * count;
    t.lastActivity = SteadyClock::now();
    const size_t room = t.maxResponseBytes - std::min(t.maxResponseBytes, t.body.size());
    t.body.append(data, std::min(bytes, room));
    if (bytes > room) {
      t.failureKind = HttpFailure::TooLarge;
      t.failure = oversizeText(t.maxResponseBytes);
      return 0;  // anything but `bytes` ends the exchange with CURLE_WRITE_ERROR
    }
    return bytes;
  }

  static size_t onHeader(char*, size_t size, size_t count, void* self) {
    of(self).lastActivity = SteadyClock::now();
    return size * count;
  }

  static int onProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t,
                        curl_off_t uploaded) {
    Transfer& t = of(self);
    if (uploaded != t.lastUploaded || downloaded != t.lastDownloaded) {
      t.lastUploaded = uploaded;
      t.lastDownloaded = downloaded;
      t.lastActivity = SteadyClock::now();
    }
    return 0;
  }

  // Called once the connection is made (or reused): the read timeout counts from here.
  static int onConnected(void* self, char*, char*, int, int) {
    Transfer& t = of(self);
    t.connected = true;
    t.lastActivity = SteadyClock::now();
    return CURL_PREREQFUNC_OK;
  }

  static std::string oversizeText(std::size_t cap) {
    return concat("the response is larger than ", std::to_string(cap), " bytes");
  }
};

namespace {

// The worker's longest single wait; a nearer read deadline shortens it.
constexpr int kMaxWaitMs = 250;

CURLM* multiOf(void* p) {
  return static_cast<CURLM*>(p);
}

HttpResponse notStarted(const std::string& tag) {
  HttpResponse response;
  response.tag = tag;
  response.failure = HttpFailure::NotSent;
  response.error = "libcurl could not start the request";
  return response;
}

bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    if (line.size() < name.size() + 1 || line[name.size()] != ':') return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  });
}

}  // namespace

HttpClient::HttpClient(MainThreadQueue& mainThread) : mainThread_(mainThread) {}

HttpClient::~HttpClient() {
  void* multi = nullptr;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    multi = multi_;
  }
  if (worker_.joinable()) {
    // A worker that has no multi handle yet sees `stopping_` before it would wait on one.
    if (multi != nullptr) curl().multi_wakeup(multiOf(multi));
    worker_.join();
  }
  incoming_.clear();
  // Queued deliveries hold only a weak reference to the token: they now drop their responses.
  token_.reset();
}

void HttpClient::post(HttpRequest request, Receiver receiver) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->receiver = std::move(receiver);
  t->maxResponseBytes = maxResponseBytes_;
  t->connectTimeout = connectTimeout_;
  t->readTimeout = readTimeout_;
  t->deadline = deadline_;
  t->lowSpeedBytesPerSecond = lowSpeedBytesPerSecond_;
  t->lowSpeedTime = lowSpeedTime_;
  t->posted = SteadyClock::now();
  ++token_->inFlight;

  // A line break or NUL inside a header line would smuggle extra header lines into the request.
  for (const std::string& line : t->request.headers) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      HttpResponse response;
      response.tag = t->request.tag;
      response.failure = HttpFailure::NotSent;
      response.error = "a header line contains a line break or NUL; the request was not sent";
      deliver(std::move(t), std::move(response));
      return;
    }
  }

  void* multi = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!curlMissing_) {
      incoming_.push_back(std::move(t));
      multi = multi_;
    }
  }
  if (t) {
    HttpResponse response = notStarted(t->request.tag);
    deliver(std::move(t), std::move(response));
    return;
  }
  if (!worker_.joinable()) {
    worker_ = std::thread([this] { run(); });
  } else if (multi != nullptr) {
    curl().multi_wakeup(multiOf(multi));
  }
}

bool HttpClient::prepare(Transfer& transfer) {
  Transfer* t = &transfer;
  t->easy = curl().easy_init();
  if (t->easy == nullptr) return false;
  for (const std::string& line : t->request.headers) {
    // Curl drops a header whose value is empty ("Name:"); "Name;" is its form that sends it.
    const auto colon = line.find(':');
    const bool empty =
        colon != std::string::npos && line.find_first_not_of(" \t", colon + 1) == std::string::npos;
    const std::string sent = empty ? line.substr(0, colon) + ";" : line;
    t->headers = curl().slist_append(t->headers, sent.c_str());
  }
  // Curl would otherwise wait for "100 Continue" before sending a large body.
  if (!hasHeader(t->request.headers, "Expect")) {
    t->headers = curl().slist_append(t->headers, "Expect:");
  }

  CURL* e = t->easy;
  curl().easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_POST, 1L);
  curl().easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
  curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(t->request.body.size()));
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->connectTimeout.count()));
  // The read timeout alone never ends a server that sends a byte now and then.
  curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t->deadline.count()));
  if (t->lowSpeedBytesPerSecond > 0) {
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, t->lowSpeedBytesPerSecond);
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                       std::max<long>(1, static_cast<long>(t->lowSpeedTime.count())));
  }
  // Refuses a declared length beyond the cap up front; onBody enforces it on every response.
  curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxResponseBytes));
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  curl().easy_setopt(e, CURLOPT_PRIVATE, t);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, t);
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, t);
  curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl().easy_setopt(e, CURLOPT_XFERINFODATA, t);
  curl().easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
  curl().easy_setopt(e, CURLOPT_PREREQDATA, t);
  return true;
}

void HttpClient::run() {
  // Requests posted while a window opens go out once its first frame is on screen (a second
  // at most): loading curl beside that frame delayed it.
  first_frame::waitUntilShown(std::chrono::seconds(1));
  CURLM* multi = loadCurl() ? curl().multi_init() : nullptr;
  {
    std::lock_guard lock(mutex_);
    multi_ = multi;
    if (multi == nullptr) {
      // Every request from now on fails at once in post(); these ones fail here.
      curlMissing_ = true;
      for (auto& t : incoming_) {
        HttpResponse response = notStarted(t->request.tag);
        deliver(std::move(t), std::move(response));
      }
      incoming_.clear();
      return;
    }
  }
  std::vector<std::unique_ptr<Transfer>> active;
  for (;;) {
    std::vector<std::unique_ptr<Transfer>> taken;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      taken.swap(incoming_);
    }
    for (auto& t : taken) {
      if (!prepare(*t)) {
        HttpResponse response = notStarted(t->request.tag);
        deliver(std::move(t), std::move(response));
        continue;
      }
      curl().multi_add_handle(multi, t->easy);
      active.push_back(std::move(t));
    }

    int running = 0;
    curl().multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = std::find_if(active.begin(), active.end(),
                             [&](const auto& t) { return t->easy == msg->easy_handle; });
      if (it == active.end()) continue;
      const CURLcode result = msg->data.result;  // msg is invalid once the handle is removed
      std::unique_ptr<Transfer> done = std::move(*it);
      active.erase(it);
      curl().multi_remove_handle(multi, done->easy);
      finish(std::move(done), result);
    }

    // The read timeout: a connected exchange whose server stayed silent too long.
    const auto now = SteadyClock::now();
    int waitMs = kMaxWaitMs;
    for (auto it = active.begin(); it != active.end();) {
      Transfer& t = **it;
      if (t.connected && now >= t.readDeadline()) {
        t.failureKind = HttpFailure::ReadTimeout;
        t.failure = concat("no data from the server for ", std::to_string(t.readTimeout.count()),
                           " ms (read timeout)");
        std::unique_ptr<Transfer> done = std::move(*it);
        it = active.erase(it);
        curl().multi_remove_handle(multi, done->easy);
        finish(std::move(done), CURLE_OPERATION_TIMEDOUT);
        continue;
      }
      if (t.connected) {
        const auto untilDeadline =
            std::chrono::ceil<std::chrono::milliseconds>(t.readDeadline() - now).count();
        waitMs = static_cast<int>(std::clamp<long long>(untilDeadline, 1, waitMs));
      }
      ++it;
    }
    // Also returns early on socket activity, on curl's own timers and on curl_multi_wakeup.
    curl().multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }

  for (auto& t : active) curl().multi_remove_handle(multi, t->easy);
  active.clear();
  {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
  }
  curl().multi_cleanup(multi);
}

void HttpClient::finish(std::unique_ptr<Transfer> t, int curlResult) {
  HttpResponse response;
  response.tag = t->request.tag;
  long status = 0;
  curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  response.statusCode = static_cast<int>(status);
  response.body = std::move(t->body);
  const auto result = static_cast<CURLcode>(curlResult);
  if (t->failureKind != HttpFailure::None) {
    response.failure = t->failureKind;
    response.error = t->failure;
  } else if (result == CURLE_FILESIZE_EXCEEDED) {
    response.failure = HttpFailure::TooLarge;
    response.error = Transfer::oversizeText(t->maxResponseBytes);
  } else if (result == CURLE_OPERATION_TIMEDOUT) {
    // Curl reports its three clocks alike. Its deadline counts from a moment after `posted`, but
    // it rounds to milliseconds and may fire a tick early, so its own elapsed time counts too.
    const std::string why =
        t->errorBuffer[0] != '\0' ? t->errorBuffer : curl().easy_strerror(result);
    curl_off_t curlElapsedUs = 0;
    curl().easy_getinfo(t->easy, CURLINFO_TOTAL_TIME_T, &curlElapsedUs);
    const auto deadlineUs = std::chrono::duration_cast<std::chrono::microseconds>(t->deadline);
    const bool pastDeadline =
        t->deadline.count() > 0 && (SteadyClock::now() >= t->posted + t->deadline ||
                                    curlElapsedUs + 1000 >= deadlineUs.count());
    if (pastDeadline) {
      response.failure = HttpFailure::Deadline;
      response.error = concat("the exchange took longer than ", std::to_string(t->deadline.count()),
                              " ms (deadline): ", why);
    } else if (!t->connected) {
      response.failure = HttpFailure::ConnectTimeout;
      response.error = concat("no connection within ", std::to_string(t->connectTimeout.count()),
                              " ms (connect timeout): ", why);
    } else {
      response.failure = HttpFailure::TooSlow;
      response.error =
          concat("fewer than ", std::to_string(t->lowSpeedBytesPerSecond), " bytes/s for ",
                 std::to_string(t->lowSpeedTime.count()), " s (low-speed limit): ", why);
    }
  } else if (result != CURLE_OK) {
    response.failure = HttpFailure::Transport;
    response.error = t->errorBuffer[0] != '\0' ? t->errorBuffer : curl().easy_strerror(result);
  } else if (status < 200 || status > 299) {
    response.failure = HttpFailure::Status;
    response.error = concat("HTTP status ", std::to_string(status));
  }
  response.succeeded = response.failure == HttpFailure::None;
  deliver(std::move(t), std::move(response));
}

// Runs on either thread; the receiver itself only ever runs in the main thread's drain.
void HttpClient::deliver(std::unique_ptr<Transfer> t, HttpResponse response) {
  if (!response.succeeded) {
    log(LogLevel::Warning, kTag,
        concat("POST ", t->request.url, " [", response.tag, "] failed: ", response.error));
  }
  std::weak_ptr<Token> token = token_;
  mainThread_.post([token, receiver = std::move(t->receiver), response = std::move(response)]() {
    const auto alive = token.lock();
    if (!alive) return;
    --alive->inFlight;
    if (receiver) receiver(response);
  });
}

}  // namespace engine

#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"

namespace engine {

using SteadyClock = std::chrono::steady_clock;

namespace {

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
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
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

constexpr std::string_view kTag = "http";

// The worker's longest single wait; a nearer read deadline shortens it.
constexpr int kMaxWaitMs = 250;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      log(LogLevel::Error, kTag, "curl_global_init failed; every request will fail");
    }
  });
}

CURLM* multiOf(void* p) {
  return static_cast<CURLM*>(p);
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

HttpClient::HttpClient(MainThreadQueue& mainThread) : mainThread_(mainThread) {
  initCurlOnce();
  multi_ = curl_multi_init();
  if (multi_ == nullptr) log(LogLevel::Error, kTag, "curl_multi_init failed");
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (worker_.joinable()) {
    curl_multi_wakeup(multiOf(multi_));
    worker_.join();
  }
  incoming_.clear();
  if (multi_ != nullptr) curl_multi_cleanup(multiOf(multi_));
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

  t->easy = curl_easy_init();
  if (t->easy == nullptr || multi_ == nullptr) {
    HttpResponse response;
    response.tag = t->request.tag;
    response.failure = HttpFailure::NotSent;
    response.error = "libcurl could not start the request";
    deliver(std::move(t), std::move(response));
    return;
  }
  for (const std::string& line : t->request.headers) {
    t->headers = curl_slist_append(t->headers, line.c_str());
  }
  // Curl would otherwise wait for "100 Continue" before sending a large body.
  if (!hasHeader(t->request.headers, "Expect")) {
    t->headers = curl_slist_append(t->headers, "Expect:");
  }

  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request.body.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->connectTimeout.count()));
  // The read timeout alone never ends a server that sends a byte now and then.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t->deadline.count()));
  if (t->lowSpeedBytesPerSecond > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, t->lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     std::max<long>(1, static_cast<long>(t->lowSpeedTime.count())));
  }
  // Refuses a declared length beyond the cap up front; onBody enforces it on every response.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxResponseBytes_));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());

  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(t));
  }
  if (!worker_.joinable()) {
    worker_ = std::thread([this] { run(); });
  } else {
    curl_multi_wakeup(multiOf(multi_));
  }
}

void HttpClient::run() {
  CURLM* multi = multiOf(multi_);
  std::vector<std::unique_ptr<Transfer>> active;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      for (auto& t : incoming_) {
        curl_multi_add_handle(multi, t->easy);
        active.push_back(std::move(t));
      }
      incoming_.clear();
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = std::find_if(active.begin(), active.end(),
                             [&](const auto& t) { return t->easy == msg->easy_handle; });
      if (it == active.end()) continue;
      const CURLcode result = msg->data.result;  // msg is invalid once the handle is removed
      std::unique_ptr<Transfer> done = std::move(*it);
      active.erase(it);
      curl_multi_remove_handle(multi, done->easy);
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
        curl_multi_remove_handle(multi, done->easy);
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
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }

  for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
}

void HttpClient::finish(std::unique_ptr<Transfer> t, int curlResult) {
  HttpResponse response;
  response.tag = t->request.tag;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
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
    const std::string why = t->errorBuffer[0] != '\0' ? t->errorBuffer : curl_easy_strerror(result);
    curl_off_t curlElapsedUs = 0;
    curl_easy_getinfo(t->easy, CURLINFO_TOTAL_TIME_T, &curlElapsedUs);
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
    response.error = t->errorBuffer[0] != '\0' ? t->errorBuffer : curl_easy_strerror(result);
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

/*
 * Stands in for the native host: each call through the bridge is recorded and then answered from
 * tables a test can change. Getters and queries return their table value directly, while void
 * methods go through respond(), which answers at once, later or not at all by way of
 * HostCallbacks. Later answers wait in a list until pump() runs, either called directly or posted
 * to the current engine's main thread queue. The method definitions, the known names and the map
 * from method to callback are all generated from the one LUMETIDE_HOST_METHODS list, so they stay
 * in step.
 */
#include "tests/support/ScriptedHost.h"

#include <cassert>
#include <type_traits>

#include "bridge/HostCallbacks.h"
#include "bridge/HostMethods.h"
#include "bridge/Sha1.h"
#include "engine/base/Engine.h"
#include "engine/base/MainThreadQueue.h"

namespace AppBase {
namespace {

// The entry point through which each asynchronous method is answered (none: not answered).
enum class Reply {
  none,
  onAlertResult,
  onInputResult,
  onWebViewResult,
  onProductsResult,
  onVerifyResult,
  onPurchaseResult,
  onInterstistilClosed,
  onAppPromotionClosed,
  onMovieAdClosed,
  onMovieAdEnable,
  nativeSocialFinished
};

// Built once from the method list. Entries whose callback is none are left out, so being a key
// here is what makes a method asynchronous for setAnswer() and answer(). The keys are views of
// string literals and stay valid for the whole run.
const std::map<std::string_view, Reply>& replies() {
  static const std::map<std::string_view, Reply> table = [] {
    std::map<std::string_view, Reply> answered;
#define LUMETIDE_SCRIPTED_REPLY(kind, name, operation, layer, signature, slot, answeredBy, \
                                parameters, arguments)                                     \
  if (Reply::answeredBy != Reply::none) answered.emplace(#name, Reply::answeredBy);
    LUMETIDE_HOST_METHODS(LUMETIDE_SCRIPTED_REPLY, LUMETIDE_SCRIPTED_REPLY)
#undef LUMETIDE_SCRIPTED_REPLY
    return answered;
  }();
  return table;
}

// Used only inside asserts, hence the attribute: a build with NDEBUG has no caller for it.
[[maybe_unused]] bool isHostMethod(std::string_view method) {
  static const std::set<std::string_view> names = {
#define LUMETIDE_SCRIPTED_NAME(kind, name, operation, layer, signature, slot, answeredBy, \
                               parameters, arguments)                                     \
#name,
      LUMETIDE_HOST_METHODS(LUMETIDE_SCRIPTED_NAME, LUMETIDE_SCRIPTED_NAME)
#undef LUMETIDE_SCRIPTED_NAME
  };
  return names.count(method) > 0;
}

// A call's arguments as they are recorded; null texts as monostate.
ScriptedHost::Value recorded(const char* value) {
  // A std::string must not be built from a null pointer, and a test can still tell null from an
  // empty text this way.
  if (!value) return std::monostate{};
  return std::string(value);
}
ScriptedHost::Value recorded(std::string_view value) {
  return std::string(value);
}
// Takes the types the two overloads above do not, such as int, bool, lists and maps, and stores
// them unchanged; the accessors of Call rely on the type being kept.
template <class T>
ScriptedHost::Value recorded(const T& value) {
  return value;
}
template <class... Args>
std::vector<ScriptedHost::Value> recordedArguments(const Args&... args) {
  // Braces evaluate left to right, so args[i] is the parameter at position i.
  return {recorded(args)...};
}

void fireNumber(Reply reply, int result) {
  switch (reply) {
    case Reply::onAlertResult:
      HostCallbacks::onAlertResult(result);
      break;
    case Reply::onProductsResult:
      HostCallbacks::onProductsResult(result);
      break;
    case Reply::onInterstistilClosed:
      HostCallbacks::onInterstistilClosed(result);
      break;
    case Reply::onAppPromotionClosed:
      HostCallbacks::onAppPromotionClosed(result);
      break;
    case Reply::onMovieAdClosed:
      HostCallbacks::onMovieAdClosed(result);
      break;
    case Reply::onMovieAdEnable:
      HostCallbacks::onMovieAdEnable(result);
      break;
    case Reply::nativeSocialFinished:
      HostCallbacks::nativeSocialFinished(result);
      break;
    case Reply::onVerifyResult:
      // A bare number carries no details, so the map is null; reportVerification() is the way to
      // send one.
      HostCallbacks::onVerifyResult(result, static_cast<const Host::StringMap*>(nullptr));
      break;
    case Reply::onPurchaseResult:
      HostCallbacks::onPurchaseResult(result, static_cast<const Host::StringMap*>(nullptr));
      break;
    case Reply::onInputResult:
    case Reply::onWebViewResult:
    case Reply::none:
      // These callbacks take text and belong to answerText(). Debug builds stop here; with NDEBUG
      // nothing is sent.
      assert(false && "a text answer was given a number");
      break;
  }
}

}  // namespace

bool ScriptedHost::Call::isNull(std::size_t i) const {
  // An index past the last argument counts as null too.
  return i >= args.size() || std::holds_alternative<std::monostate>(args[i]);
}

// Lenient on purpose of use in checks: a null, missing or non-text argument reads as empty. The
// static string gives the returned reference something lasting to point to. Ask isNull() when null
// and empty must be told apart.
const std::string& ScriptedHost::Call::text(std::size_t i) const {
  static const std::string empty;
  if (i >= args.size()) return empty;
  const auto* value = std::get_if<std::string>(&args[i]);
  return value ? *value : empty;
}

int ScriptedHost::Call::integer(std::size_t i) const {
  // Unlike text(), this needs a valid index and an argument recorded as int; std::get throws on
  // another type. The accessors below have the same precondition for theirs.
  assert(i < args.size() && std::holds_alternative<int>(args[i]));
  return std::get<int>(args[i]);
}

bool ScriptedHost::Call::flag(std::size_t i) const {
  assert(i < args.size() && std::holds_alternative<bool>(args[i]));
  return std::get<bool>(args[i]);
}

const std::vector<std::string>& ScriptedHost::Call::list(std::size_t i) const {
  assert(i < args.size() && std::holds_alternative<std::vector<std::string>>(args[i]));
  return std::get<std::vector<std::string>>(args[i]);
}

const Host::StringMap& ScriptedHost::Call::map(std::size_t i) const {
  assert(i < args.size() && std::holds_alternative<StringMap>(args[i]));
  return std::get<StringMap>(args[i]);
}

ScriptedHost::ScriptedHost() {
  setText("getAppVersion", "1.0.0");
  setText("getOsVersion", "14");
  setText("getDeviceType", "ScriptedDevice");
  setText("getDeviceIdentifire", "scripted-device-0001");
  setText("getAdvertisingId", "scripted-ad-0001");
  setText("getDeviceLocale", "ja_JP");
  // Computed from the call's first argument rather than fixed, which is why texts_ holds functions
  // and not strings.
  texts_["createSHA1String"] = [](const Call& call) { return sha1Hex(call.text(0)); };
  flags_ = {
      {"canMakePurchase", true},
      {"isLineEnabled", true},
      {"isTwitterEnabled", true},
      {"isFacebookEnabled", true},
  };
  numbers_ = {{"isMovieReady", 1}};
}

ScriptedHost::~ScriptedHost() = default;

// Replaces an earlier answer for the method. Answers already queued keep the policy they were
// queued with.
void ScriptedHost::setAnswer(std::string_view method, Answer answer) {
  assert(replies().count(method) && "setAnswer: not an asynchronous host method");
  answers_[std::string(method)] = std::move(answer);
}

void ScriptedHost::answerEverythingLater() {
  for (const auto& [method, reply] : replies()) {
    // The common case is result 1 on the next pump; the lines below adjust the two methods that
    // answer with text.
    Answer answer = Answer::later(1);
    if (reply == Reply::onInputResult) answer.echoDefaultText = true;
    // Without a text the browser view reports null.
    if (reply == Reply::onWebViewResult) answer.text.reset();
    answers_[std::string(method)] = std::move(answer);
  }
  // These two must come after the loop, which has just given them the plain answer. Each now
  // produces its reports from a function instead.
  answers_["beginPurchase"] = Answer::reporting(When::Later, purchaseFinished);
  answers_["beginRestore"] = Answer::reporting(When::Later, [](const Call&) {
    return std::vector<Report>{{4, {}}};
  });
}

// Reads the product from argument 0 and the sequence id from argument 1. For product "gems" the
// transaction is "scripted-transaction-gems", the same on every purchase, so tests can predict it.
// The result is one report with code 0.
std::vector<ScriptedHost::Report> ScriptedHost::purchaseFinished(const Call& beginPurchase) {
  const std::string& productId = beginPurchase.text(0);
  StringMap map = {
      {"Result", "0"},
      {"Type", "0"},
      {"ProductId", productId},
      {"SeqId", beginPurchase.text(1)},
      {"TransId", "scripted-transaction-" + productId},
      {"Date", "2024-01-01 12:00:00"},
      {"Receipt", "scripted-receipt-" + productId},
      {"Verifire", "scripted-signature-" + productId},
      {"Error", "zzz"},
  };
  return {{0, std::move(map)}};
}

// Fires the callback right away, whether or not the method was called and whatever setAnswer()
// holds for it.
void ScriptedHost::answer(std::string_view method, int result) {
  auto it = replies().find(method);
  assert(it != replies().end() && "answer: not an asynchronous host method");
  if (it != replies().end()) fireNumber(it->second, result);
}

void ScriptedHost::answerText(std::string_view method, const char* text) {
  // Null becomes an empty optional here, because converting it to std::string directly would be
  // undefined.
  answerText(method, text ? std::optional<std::string>(text) : std::nullopt);
}

void ScriptedHost::answerText(std::string_view method, std::optional<std::string> text) {
  if (method == "showNameInput") {
    HostCallbacks::onInputResult(std::move(text));
  } else if (method == "showBrowserView") {
    HostCallbacks::onWebViewResult(std::move(text));
  } else {
    assert(false && "answerText: only the name input and the browser view answer with text");
  }
}

void ScriptedHost::reportPurchase(int code, std::optional<StringMap> map) {
  // The callback gets a pointer into the parameter, which lives only until this call returns.
  HostCallbacks::onPurchaseResult(code, map ? &*map : nullptr);
}

void ScriptedHost::reportVerification(int code, std::optional<StringMap> map) {
  HostCallbacks::onVerifyResult(code, map ? &*map : nullptr);
}

void ScriptedHost::pump() {
  std::vector<std::function<void()>> batch;
  // Swapping first leaves later_ empty while the batch runs. If task A queues B, B goes into the
  // fresh list and waits for the next pump, and the loop's iterators are not disturbed.
  batch.swap(later_);
  for (auto& task : batch) task();
}

void ScriptedHost::queueLater(std::function<void()> task) {
  later_.push_back(std::move(task));
  // A frame loop that runs delivers them too, for tests that drive the engine directly.
  if (engine::Engine* current = engine::Engine::currentOrNull()) {
    // The posted task can outlast this host. Once alive_ is gone the lock fails, and the task
    // leaves the dangling this untouched.
    std::weak_ptr<bool> alive = alive_;
    current->mainThreadQueue().post([this, alive] {
      if (alive.lock()) pump();
    });
  }
}

void ScriptedHost::setText(std::string_view getter, std::optional<std::string> text) {
  assert(isHostMethod(getter) && "setText: not a host method");
  // A fixed text is stored as a function that ignores its call, and it replaces a computed one
  // such as the SHA-1 answer. An empty optional makes the getter return null.
  texts_[std::string(getter)] = [text = std::move(text)](const Call&) { return text; };
}

void ScriptedHost::setFlag(std::string_view query, bool value) {
  assert(isHostMethod(query) && "setFlag: not a host method");
  flags_[std::string(query)] = value;
}

void ScriptedHost::setProduct(const std::string& productId, std::optional<StringMap> map) {
  // An empty optional reads the same as a product never set: mapOf() gives nothing in both cases.
  maps_["getProduct"][productId] = std::move(map);
}

void ScriptedHost::setPurchase(const std::string& productId, std::optional<StringMap> map) {
  maps_["getPurchase"][productId] = std::move(map);
}

// Changes only what provides() reports. The answers set for the method stay in their tables, so
// restoreMethod() brings it back with them.
void ScriptedHost::removeMethod(std::string_view method) {
  assert(isHostMethod(method) && "removeMethod: not a host method");
  removed_.insert(std::string(method));
}

void ScriptedHost::restoreMethod(std::string_view method) {
  auto it = removed_.find(method);
  if (it != removed_.end()) removed_.erase(it);
}

// The pointers lead into the record itself, oldest call first; copy what must be kept across
// further host calls.
std::vector<const ScriptedHost::Call*> ScriptedHost::callsTo(std::string_view method) const {
  std::vector<const Call*> found;
  for (const Call& call : calls_) {
    if (call.method == method) found.push_back(&call);
  }
  return found;
}

const ScriptedHost::Call* ScriptedHost::lastCall(std::string_view method) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->method == method) return &*it;
  }
  return nullptr;
}

std::size_t ScriptedHost::count(std::string_view method) const {
  return callsTo(method).size();
}

std::vector<std::string> ScriptedHost::methodNames() const {
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const Call& call : calls_) names.push_back(call.method);
  return names;
}

// Only removed names are refused; an unknown name counts as provided.
bool ScriptedHost::provides(std::string_view method) const {
  return removed_.find(method) == removed_.end();
}

// The returned reference is to the newest entry, meant for immediate use by reply().
const ScriptedHost::Call& ScriptedHost::record(std::string method, std::vector<Value> args) {
  calls_.push_back({std::move(method), std::move(args)});
  return calls_.back();
}

void ScriptedHost::respond(const Call& call) {
  auto it = answers_.find(call.method);
  // No entry and When::Never are alike: the call stays recorded, and a test can still answer it by
  // hand.
  if (it == answers_.end() || it->second.when == When::Never) return;
  const Answer& answer = it->second;
  if (answer.when == When::Now) {
    // A copy: the answer's function may call the host again and grow the record.
    const Call copy = call;
    // The policy is copied as well, since the callback may lead to setAnswer() and replace the
    // entry while deliver() is still reading it.
    const Answer policy = answer;
    deliver(copy, policy);
    return;
  }
  // Call and policy are captured by value, so the answer is settled when the call is made, not
  // when it is delivered.
  queueLater([this, copy = call, policy = answer] { deliver(copy, policy); });
}

void ScriptedHost::deliver(const Call& call, const Answer& answer) {
  // The lookup throws for a name without a callback, so answers_ may hold only keys of replies(),
  // as the assert in setAnswer() demands.
  const Reply reply = replies().at(call.method);
  switch (reply) {
    case Reply::onInputResult:
    case Reply::onWebViewResult: {
      std::optional<std::string> text = answer.text;
      if (answer.echoDefaultText) {
        // The echo overrides any text in the policy. A name input opened with "Ann" answers "Ann",
        // and one opened with null answers null.
        text = call.isNull(0) ? std::nullopt : std::optional<std::string>(call.text(0));
      }
      answerText(call.method, std::move(text));
      return;
    }
    case Reply::onVerifyResult:
    case Reply::onPurchaseResult: {
      // A function in the policy may give several reports, sent in order, or none at all. Without
      // one, the plain result becomes a single report.
      std::vector<Report> reports =
          answer.reports ? answer.reports(call) : std::vector<Report>{{answer.result, {}}};
      for (Report& report : reports) {
        if (reply == Reply::onVerifyResult) {
          reportVerification(report.code, std::move(report.map));
        } else {
          reportPurchase(report.code, std::move(report.map));
        }
      }
      return;
    }
    default:
      fireNumber(reply, answer.result);
      return;
  }
}

std::optional<std::string> ScriptedHost::textOf(const Call& call) const {
  auto it = texts_.find(call.method);
  // A getter with no entry returns null; otherwise its function sees the call and can use the
  // arguments.
  return it == texts_.end() ? std::nullopt : it->second(call);
}

std::optional<Host::StringMap> ScriptedHost::mapOf(const Call& call) const {
  auto byMethod = maps_.find(call.method);
  if (byMethod == maps_.end()) return std::nullopt;
  // The first argument, the product id, picks the map within the method's table.
  auto it = byMethod->second.find(call.text(0));
  return it == byMethod->second.end() ? std::nullopt : it->second;
}

bool ScriptedHost::flagOf(std::string_view query) const {
  auto it = flags_.find(query);
  // A query never set is false, so a feature is off unless the constructor or a test turns it on.
  return it != flags_.end() && it->second;
}

int ScriptedHost::numberOf(std::string_view query) const {
  auto it = numbers_.find(query);
  return it == numbers_.end() ? 0 : it->second;
}

// The return type picks the table at compile time, and the branches not taken are discarded, so
// each instantiation returns just its own type. Only void methods reach respond(), since any other
// has to give its value to the caller at once.
template <class Answer>
Answer ScriptedHost::reply(const Call& call) {
  if constexpr (std::is_void_v<Answer>) {
    respond(call);
  } else if constexpr (std::is_same_v<Answer, std::optional<std::string>>) {
    return textOf(call);
  } else if constexpr (std::is_same_v<Answer, std::optional<StringMap>>) {
    return mapOf(call);
  } else if constexpr (std::is_same_v<Answer, bool>) {
    return flagOf(call.method);
  } else if constexpr (std::is_same_v<Answer, int>) {
    return numberOf(call.method);
  } else {
    // A host method with a new return type fails to compile here until it gets a branch of its
    // own.
    static_assert(std::is_same_v<Answer, void*>);
    return activity_;
  }
}

// Every host method: recorded, then answered by its kind.
#define LUMETIDE_SCRIPTED_METHOD(kind, name, operation, layer, signature, slot, answeredBy, \
                                 parameters, arguments)                                     \
  LUMETIDE_HOST_ANSWER(kind) ScriptedHost::name parameters {                                \
    return reply<LUMETIDE_HOST_ANSWER(kind)>(record(#name, recordedArguments arguments));   \
  }
// Expands to one member definition per list entry, so a method added to the list is recorded and
// answered without further code here.
LUMETIDE_HOST_METHODS(LUMETIDE_SCRIPTED_METHOD, LUMETIDE_SCRIPTED_METHOD)
#undef LUMETIDE_SCRIPTED_METHOD

}  // namespace AppBase

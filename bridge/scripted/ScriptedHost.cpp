/*
 * Plays the host in memory, with no phone behind it. Each host call is recorded with its
 * arguments; getters then answer from tables that a test can change, while asynchronous methods
 * look up an answer policy and reply through HostCallbacks at once, later or never. Late answers
 * wait in a queue that runs when pump() is called or when a running engine empties its main-thread
 * queue. A test can also send an answer itself, without regard to the policies.
 */
#include "bridge/scripted/ScriptedHost.h"

#include <cassert>

#include "bridge/HostCallbacks.h"
#include "bridge/Sha1.h"
#include "engine/base/Engine.h"
#include "engine/base/MainThreadQueue.h"

namespace AppBase {
namespace {

// How the host answers each asynchronous method: through which entry point.
enum class Reply {
  Alert,
  Input,
  WebView,
  Products,
  Verify,
  Purchase,
  Interstitial,
  Promotion,
  Movie,
  MovieReady,
  Share
};

// Doubles as the list of asynchronous methods: setAnswer and answer check against it, and deliver
// picks the callback by it. A method that calls respond needs a row here, or deliver's lookup
// throws once an answer is set for it.
const std::map<std::string_view, Reply>& replies() {
  static const std::map<std::string_view, Reply> table = {
      {"showConfirmAlert", Reply::Alert},        {"showNotifyAlert", Reply::Alert},
      {"showNameInput", Reply::Input},           {"showBrowserView", Reply::WebView},
      {"queryProducts", Reply::Products},        {"verifyProduct", Reply::Verify},
      {"beginPurchase", Reply::Purchase},        {"beginRestore", Reply::Purchase},
      {"showInterstitial", Reply::Interstitial}, {"showAppPromotion", Reply::Promotion},
      {"showCrossPromotion", Reply::Promotion},  {"showMovie", Reply::Movie},
      {"checkMovieReady", Reply::MovieReady},    {"postToTwitter", Reply::Share},
      {"postToFacebook", Reply::Share},          {"postToLine", Reply::Share},
  };
  return table;
}

// Used only inside asserts, which catch a mistyped name in a test. A build without asserts never
// calls it, hence maybe_unused. Names must match the recorded ones letter for letter.
[[maybe_unused]] bool isHostMethod(std::string_view method) {
  static const std::set<std::string_view> names = {
      "getAppVersion",
      "getOsVersion",
      "getDeviceType",
      "getDeviceIdentifire",
      "getAdvertisingId",
      "getDeviceLocale",
      "getCurrentDate",
      "getEncBaseDate",
      "getEncryptDate",
      "getActivity",
      "createSHA1String",
      "showBusyIndicator",
      "hideBusyIndicator",
      "showBrowserView",
      "showNameInput",
      "showConfirmAlert",
      "showNotifyAlert",
      "getProduct",
      "queryProducts",
      "verifyProduct",
      "beginPurchase",
      "beginRestore",
      "canMakePurchase",
      "completePurchase",
      "getPurchase",
      "trackLog",
      "initAds",
      "showBannerAd",
      "showRectangleAd",
      "showNativeAd",
      "showInterstitial",
      "showAppPromotion",
      "showCrossPromotion",
      "showMovie",
      "checkMovieReady",
      "isMovieReady",
      "openUrl",
      "postToTwitter",
      "postToFacebook",
      "postToLine",
      "isLineEnabled",
      "isTwitterEnabled",
      "isFacebookEnabled",
      "appEnterBackground",
      "appEnterForeground",
      "showLocalNotification",
      "cancelLocalNotification",
  };
  return names.count(method) > 0;
}

// Null is recorded as an empty variant and not as "", so a test can tell the two apart with
// isNull.
ScriptedHost::Value text(const char* value) {
  if (!value) return std::monostate{};
  return std::string(value);
}

// Sends a plain number to the callback that belongs to this kind of reply. Verification and
// purchase callbacks also take a map; here they get a null one, meaning a result without details.
void fireNumber(Reply reply, int result) {
  switch (reply) {
    case Reply::Alert:
      HostCallbacks::onAlertResult(result);
      break;
    case Reply::Products:
      HostCallbacks::onProductsResult(result);
      break;
    case Reply::Interstitial:
      HostCallbacks::onInterstistilClosed(result);
      break;
    case Reply::Promotion:
      HostCallbacks::onAppPromotionClosed(result);
      break;
    case Reply::Movie:
      HostCallbacks::onMovieAdClosed(result);
      break;
    case Reply::MovieReady:
      HostCallbacks::onMovieAdEnable(result);
      break;
    case Reply::Share:
      HostCallbacks::nativeSocialFinished(result);
      break;
    case Reply::Verify:
      HostCallbacks::onVerifyResult(result, static_cast<const Host::StringMap*>(nullptr));
      break;
    case Reply::Purchase:
      HostCallbacks::onPurchaseResult(result, static_cast<const Host::StringMap*>(nullptr));
      break;
    case Reply::Input:
    case Reply::WebView:
      assert(false && "a text answer was given a number");
      break;
  }
}

}  // namespace

// An index past the last argument counts as null too, so a test may ask about an argument that was
// not passed.
bool ScriptedHost::Call::isNull(std::size_t i) const {
  return i >= args.size() || std::holds_alternative<std::monostate>(args[i]);
}

// Forgiving, unlike the typed getters below: null, a missing argument and another type all read as
// "". The static string keeps the returned reference valid in those cases.
const std::string& ScriptedHost::Call::text(std::size_t i) const {
  static const std::string empty;
  if (i >= args.size()) return empty;
  const auto* value = std::get_if<std::string>(&args[i]);
  return value ? *value : empty;
}

// The index must be in range and the type exact. With asserts off, a wrong type still throws from
// std::get.
int ScriptedHost::Call::integer(std::size_t i) const {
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

// Fixed device values keep test runs repeatable. The three date getters have rows without text, so
// they return nothing until setText gives them some.
ScriptedHost::ScriptedHost() {
  texts_ = {
      {"getAppVersion", "1.0.0"},
      {"getOsVersion", "14"},
      {"getDeviceType", "ScriptedDevice"},
      {"getDeviceIdentifire", "scripted-device-0001"},
      {"getAdvertisingId", "scripted-ad-0001"},
      {"getDeviceLocale", "ja_JP"},
      {"getCurrentDate", std::nullopt},
      {"getEncBaseDate", std::nullopt},
      {"getEncryptDate", std::nullopt},
  };
  // A query without a row here answers false.
  flags_ = {
      {"canMakePurchase", true},
      {"isLineEnabled", true},
      {"isTwitterEnabled", true},
      {"isFacebookEnabled", true},
  };
}

ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::setAnswer(std::string_view method, Answer answer) {
  assert(replies().count(method) && "setAnswer: not an asynchronous host method");
  // Replaces the earlier policy. Answers already queued carry their own copy and are not affected.
  answers_[std::string(method)] = std::move(answer);
}

// Overwrites the policy of each method in the reply table, so a setAnswer for a special case must
// come after this call, not before. The general answer is the number 1, delivered late; the name
// input returns its default text and the browser view returns no text.
void ScriptedHost::answerEverythingLater() {
  for (const auto& [method, reply] : replies()) {
    Answer answer = Answer::later(1);
    if (reply == Reply::Input) answer.echoDefaultText = true;
    if (reply == Reply::WebView) answer.text.reset();
    answers_[std::string(method)] = std::move(answer);
  }
  // Set after the loop to replace its plain number, because a finished purchase should carry a
  // map. A restore sends a single report with code 4 and no map.
  answers_["beginPurchase"] = Answer::reporting(When::Later, purchaseFinished);
  answers_["beginRestore"] = Answer::reporting(When::Later, [](const Call&) {
    return std::vector<Report>{{4, {}}};
  });
}

// Builds the report from the recorded call, so it matches what was asked. For product "coin1" with
// sequence id "7", ProductId is "coin1", SeqId is "7" and TransId is "scripted-transaction-coin1".
// A null id was recorded as null and reads as "" here.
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

// Answers at once, whether or not the method was called and whatever its policy is. Methods that
// answer with text must go through answerText, as fireNumber asserts on them.
void ScriptedHost::answer(std::string_view method, int result) {
  auto it = replies().find(method);
  assert(it != replies().end() && "answer: not an asynchronous host method");
  if (it != replies().end()) fireNumber(it->second, result);
}

// Needed for null: building a std::string from a null pointer is undefined, so null is turned into
// an absent text first.
void ScriptedHost::answerText(std::string_view method, const char* text) {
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

// The callback gets a pointer into this function's own copy of the map, valid only until it
// returns. No map is passed as null.
void ScriptedHost::reportPurchase(int code, std::optional<StringMap> map) {
  HostCallbacks::onPurchaseResult(code, map ? &*map : nullptr);
}

void ScriptedHost::reportVerification(int code, std::optional<StringMap> map) {
  HostCallbacks::onVerifyResult(code, map ? &*map : nullptr);
}

// The queue is emptied before the first task runs. An answer may call the host again and queue
// another answer; that one waits for the next pump, so the vector being walked never grows and a
// chain of calls cannot loop here for ever.
void ScriptedHost::pump() {
  std::vector<std::function<void()>> batch;
  batch.swap(later_);
  for (auto& task : batch) task();
}

void ScriptedHost::queueLater(std::function<void()> task) {
  later_.push_back(std::move(task));
  // A frame loop that runs delivers them too, for tests that drive the engine directly.
  if (engine::Engine* current = engine::Engine::currentOrNull()) {
    // The posted task may outlive this host, for instance when a test drops it while the engine
    // still runs. The weak pointer then fails to lock and the dead object is not touched.
    std::weak_ptr<bool> alive = alive_;
    current->mainThreadQueue().post([this, alive] {
      // One posted pump delivers everything waiting, not just its own task. With three answers
      // queued, the first pump runs all three and the other two find the queue empty, as they do
      // when the test has already pumped by hand.
      if (alive.lock()) pump();
    });
  }
}

// Giving no text makes the getter return nothing, the same as a getter without a row.
void ScriptedHost::setText(std::string_view getter, std::optional<std::string> text) {
  assert(isHostMethod(getter) && "setText: not a host method");
  texts_[std::string(getter)] = std::move(text);
}

void ScriptedHost::setFlag(std::string_view query, bool value) {
  assert(isHostMethod(query) && "setFlag: not a host method");
  flags_[std::string(query)] = value;
}

// Storing no map has the same effect on getProduct as an unknown id: both return nothing.
void ScriptedHost::setProduct(const std::string& productId, std::optional<StringMap> map) {
  products_[productId] = std::move(map);
}

void ScriptedHost::setPurchase(const std::string& productId, std::optional<StringMap> map) {
  purchases_[productId] = std::move(map);
}

// Changes only what provides() reports. The method itself still records and answers if it is
// called.
void ScriptedHost::removeMethod(std::string_view method) {
  assert(isHostMethod(method) && "removeMethod: not a host method");
  removed_.insert(std::string(method));
}

// Restoring a method that was not removed does nothing.
void ScriptedHost::restoreMethod(std::string_view method) {
  auto it = removed_.find(method);
  if (it != removed_.end()) removed_.erase(it);
}

// Returns the matching calls, oldest first, as pointers into the record and not copies. They are
// best read before more host calls are made.
std::vector<const ScriptedHost::Call*> ScriptedHost::callsTo(std::string_view method) const {
  std::vector<const Call*> found;
  for (const Call& call : calls_) {
    if (call.method == method) found.push_back(&call);
  }
  return found;
}

// Searches from the newest call backwards and gives null when the method was not called.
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

bool ScriptedHost::provides(std::string_view method) const {
  return removed_.find(method) == removed_.end();
}

// The reference is to the entry just added. Callers pass it straight to respond, which copies it
// before an answer can run code that adds more entries.
const ScriptedHost::Call& ScriptedHost::record(std::string method, std::vector<Value> args) {
  calls_.push_back({std::move(method), std::move(args)});
  return calls_.back();
}

// A method without a policy is treated like When::Never: the call is recorded and nothing comes
// back. A test can then check the waiting state and send the reply itself.
void ScriptedHost::respond(const Call& call) {
  auto it = answers_.find(call.method);
  if (it == answers_.end() || it->second.when == When::Never) return;
  const Answer& answer = it->second;
  if (answer.when == When::Now) {
    // A copy: the answer's function may call the host again and grow the record.
    const Call copy = call;
    // Copied for a similar reason: the answer may lead to setAnswer for the same method, which
    // would overwrite the policy while it is in use.
    const Answer policy = answer;
    deliver(copy, policy);
    return;
  }
  // Call and policy are fixed when the call is made, so later changes to the tables do not alter
  // an answer already waiting.
  queueLater([this, copy = call, policy = answer] { deliver(copy, policy); });
}

void ScriptedHost::deliver(const Call& call, const Answer& answer) {
  const Reply reply = replies().at(call.method);
  switch (reply) {
    case Reply::Input:
    case Reply::WebView: {
      std::optional<std::string> text = answer.text;
      // Echoing gives back argument 0, which for showNameInput is the default text, as if the
      // player had confirmed it unchanged. A null default stays null and does not become "".
      if (answer.echoDefaultText) {
        text = call.isNull(0) ? std::nullopt : std::optional<std::string>(call.text(0));
      }
      answerText(call.method, std::move(text));
      return;
    }
    case Reply::Verify:
    case Reply::Purchase: {
      // Without a report function there is one report, holding the policy's number and no map. A
      // function may return several, delivered in order, or an empty list, and then no callback is
      // made.
      std::vector<Report> reports =
          answer.reports ? answer.reports(call) : std::vector<Report>{{answer.result, {}}};
      for (Report& report : reports) {
        if (reply == Reply::Verify) {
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

// An unknown getter and one set to no text give the same result.
std::optional<std::string> ScriptedHost::textOf(std::string_view getter) const {
  auto it = texts_.find(getter);
  return it == texts_.end() ? std::nullopt : it->second;
}

bool ScriptedHost::flagOf(std::string_view query) const {
  auto it = flags_.find(query);
  return it != flags_.end() && it->second;
}

std::optional<std::string> ScriptedHost::getAppVersion() {
  // Getters record first and then look up, so a test can count even those calls that return
  // nothing.
  record("getAppVersion", {});
  return textOf("getAppVersion");
}
std::optional<std::string> ScriptedHost::getOsVersion() {
  record("getOsVersion", {});
  return textOf("getOsVersion");
}
std::optional<std::string> ScriptedHost::getDeviceType() {
  record("getDeviceType", {});
  return textOf("getDeviceType");
}
std::optional<std::string> ScriptedHost::getDeviceIdentifire() {
  record("getDeviceIdentifire", {});
  return textOf("getDeviceIdentifire");
}
std::optional<std::string> ScriptedHost::getAdvertisingId() {
  record("getAdvertisingId", {});
  return textOf("getAdvertisingId");
}
std::optional<std::string> ScriptedHost::getDeviceLocale() {
  record("getDeviceLocale", {});
  return textOf("getDeviceLocale");
}
std::optional<std::string> ScriptedHost::getCurrentDate() {
  record("getCurrentDate", {});
  return textOf("getCurrentDate");
}
std::optional<std::string> ScriptedHost::getEncBaseDate() {
  record("getEncBaseDate", {});
  return textOf("getEncBaseDate");
}
std::optional<std::string> ScriptedHost::getEncryptDate(const char* value) {
  // The argument is only recorded; it has no influence on the text returned.
  record("getEncryptDate", {text(value)});
  return textOf("getEncryptDate");
}
void* ScriptedHost::getActivity() {
  record("getActivity", {});
  return activity_;
}
std::optional<std::string> ScriptedHost::createSHA1String(std::string_view value) {
  record("createSHA1String", {std::string(value)});
  // The one text getter that computes its result, so setText has no effect on it.
  return sha1Hex(value);
}

void ScriptedHost::showBusyIndicator(const char* title, const char* message) {
  // Shown and hidden indicators leave only a record: neither call is answered.
  record("showBusyIndicator", {text(title), text(message)});
}
void ScriptedHost::hideBusyIndicator() {
  record("hideBusyIndicator", {});
}
void ScriptedHost::showBrowserView(const char* url, int mode) {
  // Recording comes before answering here and in the other asynchronous methods, so a callback
  // that fires at once already finds its call in the record.
  respond(record("showBrowserView", {text(url), mode}));
}
void ScriptedHost::showNameInput(const char* defaultText, const char* prompt) {
  respond(record("showNameInput", {text(defaultText), text(prompt)}));
}
void ScriptedHost::showConfirmAlert(const char* title, const char* message) {
  respond(record("showConfirmAlert", {text(title), text(message)}));
}
void ScriptedHost::showNotifyAlert(const char* title, const char* message) {
  respond(record("showNotifyAlert", {text(title), text(message)}));
}

std::optional<Host::StringMap> ScriptedHost::getProduct(const char* productId) {
  record("getProduct", {text(productId)});
  // A null id is looked up as "", because a std::string key cannot be made from null. The record
  // above still shows it as null.
  auto it = products_.find(productId ? productId : "");
  return it == products_.end() ? std::nullopt : it->second;
}
void ScriptedHost::queryProducts(const std::vector<std::string>& productIds) {
  // The whole list is one argument, read back with list(0).
  respond(record("queryProducts", {productIds}));
}
void ScriptedHost::verifyProduct(const char* value) {
  respond(record("verifyProduct", {text(value)}));
}
void ScriptedHost::beginPurchase(const char* productId, const char* seqId) {
  respond(record("beginPurchase", {text(productId), text(seqId)}));
}
void ScriptedHost::beginRestore() {
  respond(record("beginRestore", {}));
}
bool ScriptedHost::canMakePurchase() {
  record("canMakePurchase", {});
  return flagOf("canMakePurchase");
}
void ScriptedHost::completePurchase(const char* receipt, const char* signature) {
  // Neither answered nor checked against an earlier purchase; a test reads the receipt with
  // text(0) and the signature with text(1).
  record("completePurchase", {text(receipt), text(signature)});
}
std::optional<Host::StringMap> ScriptedHost::getPurchase(const char* productId) {
  record("getPurchase", {text(productId)});
  // Reads its own table, filled by setPurchase. A purchase reported through beginPurchase does not
  // appear here by itself.
  auto it = purchases_.find(productId ? productId : "");
  return it == purchases_.end() ? std::nullopt : it->second;
}
void ScriptedHost::trackLog(const char* event, const StringMap& params) {
  // The parameters are copied into the record as one map, so the caller may change or drop its own
  // afterwards.
  record("trackLog", {text(event), params});
}

void ScriptedHost::initAds() {
  record("initAds", {});
}
void ScriptedHost::showBannerAd(bool show) {
  // The three ad switches record the flag they were given and keep no state, so repeated calls
  // with the same value each add an entry.
  record("showBannerAd", {show});
}
void ScriptedHost::showRectangleAd(bool show) {
  record("showRectangleAd", {show});
}
void ScriptedHost::showNativeAd(bool show) {
  record("showNativeAd", {show});
}
void ScriptedHost::showInterstitial() {
  respond(record("showInterstitial", {}));
}
void ScriptedHost::showAppPromotion() {
  respond(record("showAppPromotion", {}));
}
void ScriptedHost::showCrossPromotion() {
  respond(record("showCrossPromotion", {}));
}
void ScriptedHost::showMovie() {
  respond(record("showMovie", {}));
}
void ScriptedHost::checkMovieReady() {
  respond(record("checkMovieReady", {}));
}
int ScriptedHost::isMovieReady() {
  record("isMovieReady", {});
  // Comes from its own field, not from the number that answers checkMovieReady. A test that wants
  // the two to agree sets both.
  return movieReady_;
}

void ScriptedHost::openUrl(const char* url) {
  record("openUrl", {text(url)});
}
void ScriptedHost::postToTwitter(const char* value, int stageNo, bool withBonus) {
  // The three share methods record in the same order: text(0) is the text, integer(1) the stage
  // and flag(2) the bonus. They are answered through one common callback, which is given the
  // number but not which service it was for.
  respond(record("postToTwitter", {text(value), stageNo, withBonus}));
}
void ScriptedHost::postToFacebook(const char* value, int stageNo, bool withBonus) {
  respond(record("postToFacebook", {text(value), stageNo, withBonus}));
}
void ScriptedHost::postToLine(const char* value, int stageNo, bool withBonus) {
  respond(record("postToLine", {text(value), stageNo, withBonus}));
}
bool ScriptedHost::isLineEnabled() {
  record("isLineEnabled", {});
  // Only the answer to the question: a false here does not stop postToLine from being recorded and
  // answered.
  return flagOf("isLineEnabled");
}
bool ScriptedHost::isTwitterEnabled() {
  record("isTwitterEnabled", {});
  return flagOf("isTwitterEnabled");
}
bool ScriptedHost::isFacebookEnabled() {
  record("isFacebookEnabled", {});
  return flagOf("isFacebookEnabled");
}

void ScriptedHost::appEnterBackground() {
  record("appEnterBackground", {});
}
void ScriptedHost::appEnterForeground() {
  record("appEnterForeground", {});
}

void ScriptedHost::showLocalNotification(const char* value, int seconds, int id) {
  // Nothing is scheduled, whatever the delay; seconds are read back with integer(1) and the id
  // with integer(2).
  record("showLocalNotification", {text(value), seconds, id});
}
void ScriptedHost::cancelLocalNotification(int id) {
  // Adds its own entry and leaves the earlier showLocalNotification in the record, so a test pairs
  // the two by id.
  record("cancelLocalNotification", {id});
}

}  // namespace AppBase

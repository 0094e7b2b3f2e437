#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/Host.h"

namespace AppBase {

// The host of the tests: records every call with its arguments and answers as the test says.
//
// Asynchronous operations (alerts, name input, browser view, store, adverts, promotions,
// videos, shares) answer by a policy per host method: at once from inside the call, later (on
// the next frame, see `pump`), or never (the test answers when it likes with `answer`,
// `answerText` or `reportPurchase`). Every method starts with "never". Queries answer fixed
// values the test may change. A method can be taken away, as a phone host may lack one.
//
// Every host method of bridge/HostMethods.h is recorded the same way; what it answers follows
// from its kind. Install it with AppBase::installHost (tests/support/ScriptedHostFixture does
// that and resets the bridge so that its device texts come from here). Main thread only.
class ScriptedHost : public Host {
 public:
  using Value =
      std::variant<std::monostate, std::string, int, bool, std::vector<std::string>, StringMap>;

  // One host call: the host method's name and its arguments in order (null texts as monostate).
  struct Call {
    std::string method;
    std::vector<Value> args;

    bool isNull(std::size_t i) const;
    // The argument as a text; "" for null.
    const std::string& text(std::size_t i) const;
    int integer(std::size_t i) const;
    bool flag(std::size_t i) const;
    const std::vector<std::string>& list(std::size_t i) const;
    const StringMap& map(std::size_t i) const;
  };

  // A purchase or verification report: the code and the host's map (none: no map).
  struct Report {
    int code = 0;
    std::optional<StringMap> map;
  };

  enum class When { Now, Later, Never };

  struct Answer {
    When when = When::Never;
    // The number for alerts, adverts, promotions, shares, the product query and the video.
    int result = 1;
    // The text for the name input and the browser view; none answers null.
    std::optional<std::string> text;
    // The name input answers with the pre-filled text it was given.
    bool echoDefaultText = false;
    // Purchases, restores and verifications: the reports to send, in order, made from the call.
    std::function<std::vector<Report>(const Call&)> reports;

    static Answer now(int result) { return {When::Now, result, {}, false, {}}; }
    static Answer later(int result) { return {When::Later, result, {}, false, {}}; }
    static Answer never() { return {}; }
    static Answer nowText(std::optional<std::string> text) {
      return {When::Now, 1, std::move(text), false, {}};
    }
    static Answer laterText(std::optional<std::string> text) {
      return {When::Later, 1, std::move(text), false, {}};
    }
    static Answer reporting(When when, std::function<std::vector<Report>(const Call&)> reports) {
      return {when, 1, {}, false, std::move(reports)};
    }
  };

  ScriptedHost();
  ~ScriptedHost() override;
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // --- policies
  void setAnswer(std::string_view method, Answer answer);
  // Every asynchronous method answers later as a willing player would: alerts and shares with
  // 1, the name input with its pre-filled text, the browser view with null, a purchase with a
  // finished purchase of the product (code 0), a restore with "restore finished" (code 4),
  // videos watched to the end.
  void answerEverythingLater();
  // A finished purchase report for a beginPurchase call (code 0, the product and sequence id
  // of the call, a transaction, receipt and signature of their own, no error).
  static std::vector<Report> purchaseFinished(const Call& beginPurchase);

  // --- answering by hand (the entry point of the method's answer, called now)
  void answer(std::string_view method, int result);
  void answerText(std::string_view method, const char* text);
  // The same with a text that carries its length (it may hold NUL characters).
  void answerText(std::string_view method, std::optional<std::string> text);
  void reportPurchase(int code, std::optional<StringMap> map);
  void reportVerification(int code, std::optional<StringMap> map);

  // Runs the answers queued as "later" before this call. The game harness calls it once per
  // frame; without it they run on the next frame of a running frame loop.
  void pump();
  std::size_t laterAnswersWaiting() const { return later_.size(); }

  // --- what queries answer
  void setText(std::string_view getter, std::optional<std::string> text);
  void setFlag(std::string_view query, bool value);
  void setMovieReady(int value) { numbers_["isMovieReady"] = value; }
  void setActivity(void* activity) { activity_ = activity; }
  void setProduct(const std::string& productId, std::optional<StringMap> map);
  void setPurchase(const std::string& productId, std::optional<StringMap> map);
  // The host lacks the method from now on (or has it again).
  void removeMethod(std::string_view method);
  void restoreMethod(std::string_view method);

  // --- what was asked
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<const Call*> callsTo(std::string_view method) const;
  const Call* lastCall(std::string_view method) const;
  std::size_t count(std::string_view method) const;
  std::vector<std::string> methodNames() const;
  void clearCalls() { calls_.clear(); }

  // --- Host
  bool provides(std::string_view method) const override;
  LUMETIDE_HOST_OVERRIDES

 private:
  const Call& record(std::string method, std::vector<Value> args);
  // Answers the call just recorded by the method's policy.
  void respond(const Call& call);
  void deliver(const Call& call, const Answer& answer);
  void queueLater(std::function<void()> task);
  // What a call of each kind answers, from what the test set.
  template <class Answer>
  Answer reply(const Call& call);
  std::optional<std::string> textOf(const Call& call) const;
  std::optional<StringMap> mapOf(const Call& call) const;
  bool flagOf(std::string_view query) const;
  int numberOf(std::string_view query) const;

  std::vector<Call> calls_;
  std::map<std::string, Answer, std::less<>> answers_;
  std::map<std::string, std::function<std::optional<std::string>(const Call&)>, std::less<>> texts_;
  std::map<std::string, bool, std::less<>> flags_;
  std::map<std::string, int, std::less<>> numbers_;
  // By method, then by the call's first argument (the product id).
  std::map<std::string, std::map<std::string, std::optional<StringMap>>, std::less<>> maps_;
  std::set<std::string, std::less<>> removed_;
  void* activity_ = nullptr;
  int transactions_ = 0;
  std::vector<std::function<void()>> later_;
  // Lets a frame task posted to the engine find out whether this host still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace AppBase

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tapjoy/TapjoyCtrl.h"
#include "tapjoy/sdk/Tapjoy.h"

namespace testing_support {

// The Tapjoy SDK of the tests: records every call and answers as the test says, now (from
// inside the call), later (at `pump`) or never (the test answers with `finishConnect`,
// `finishRequest`). Shown content stays up until the test reports on it (`reward`, `video`,
// `dismiss`). Main thread only.
class ScriptedTapjoy : public tapjoy::Sdk {
 public:
  enum class When { Now, Later, Never };
  enum class Content { Ready, None, Failure };

  // --- policies (a connection succeeds now and every placement is ready now by default)
  void setConnectAnswer(When when, bool success);
  void setContent(const std::string& placement, When when, Content content);

  // --- answering by hand
  // Ends the oldest attempt still waiting.
  void finishConnect(bool success);
  // Answers the oldest waiting request of that placement by its policy's content.
  void finishRequest(const std::string& placement);
  // Reports to the placement shown last.
  void reward(const std::string& itemId, int quantity);
  void purchase(const std::string& productId);
  void videoWatched();
  void dismiss();
  // Runs the answers queued as "later" before this call.
  void pump();

  // --- what was asked
  const std::vector<std::string>& trackedEvents() const { return tracked_; }
  int connectCalls() const { return connectCalls_; }
  const std::string& lastSdkKey() const { return sdkKey_; }
  const std::vector<std::string>& userIds() const { return userIds_; }
  const std::string& appDataVersion() const { return version_; }
  int requestCount(const std::string& placement) const;
  const std::vector<std::string>& shown() const { return shown_; }
  bool isConnected() override { return connected_; }
  void setConnected(bool connected) { connected_ = connected; }

  // --- tapjoy::Sdk
  void setAppDataVersion(const std::string& version) override { version_ = version; }
  void setUserID(const std::string& userId) override { userIds_.push_back(userId); }
  void connect(void* activity, const std::string& sdkKey,
               std::weak_ptr<tapjoy::TJConnectListener> listener) override;
  void trackEvent(const std::string& name) override { tracked_.push_back(name); }
  void requestContent(const tapjoy::TJPlacementHandle& placement) override;
  bool isContentAvailable(const tapjoy::TJPlacement& placement) override;
  void showContent(const tapjoy::TJPlacementHandle& placement) override;

 private:
  struct Policy {
    When when = When::Now;
    Content content = Content::Ready;
  };
  void answerConnect(const std::weak_ptr<tapjoy::TJConnectListener>& listener, bool success);
  void answerRequest(const std::weak_ptr<tapjoy::TJPlacement>& placement, Content content);
  Policy policyOf(const std::string& placement) const;
  std::shared_ptr<tapjoy::TJPlacementListener> shownListener() const;

  When connectWhen_ = When::Now;
  bool connectSuccess_ = true;
  bool connected_ = false;
  int connectCalls_ = 0;
  std::string sdkKey_;
  std::string version_;
  std::vector<std::string> userIds_;
  std::vector<std::string> tracked_;
  std::vector<std::weak_ptr<tapjoy::TJConnectListener>> waitingConnects_;
  std::map<std::string, Policy> policies_;
  std::map<std::string, int> requests_;
  std::map<std::string, std::vector<std::weak_ptr<tapjoy::TJPlacement>>> waitingRequests_;
  std::vector<std::string> shown_;
  std::weak_ptr<tapjoy::TJPlacement> showing_;
  std::vector<std::function<void()>> later_;
};

// Installs a scripted SDK and a fresh controller for one test, and a coin server that credits
// what it is asked (`credited` answers the change; `queries` records every call).
class ScriptedTapjoyFixture {
 public:
  struct Query {
    int amount = 0;
    std::string event;  // "" for none
    bool hasDone = false;
  };

  ScriptedTapjoyFixture();
  ~ScriptedTapjoyFixture();
  ScriptedTapjoyFixture(const ScriptedTapjoyFixture&) = delete;
  ScriptedTapjoyFixture& operator=(const ScriptedTapjoyFixture&) = delete;

  ScriptedTapjoy& sdk() { return sdk_; }
  // A coin server that answers every credit at once with `change` (default: the amount).
  void installCoinServer(std::function<int(int amount)> change = nullptr);
  void removeCoinServer();
  const std::vector<Query>& queries() const { return queries_; }

 private:
  ScriptedTapjoy sdk_;
  tapjoy::Sdk* previous_ = nullptr;
  std::vector<Query> queries_;
};

}  // namespace testing_support

/*
 * Plays the Tapjoy SDK for tests: a connection or content request is answered at once, queued, or
 * left waiting, as the policy set beforehand says. The finish calls answer waiting ones oldest
 * first, and pump runs the queued ones together. Listeners and placements are held weakly, so an
 * answer whose target is gone reaches nobody. Showing content remembers its placement, and later
 * reports go to that placement's listener until it is dismissed. The fixture installs this SDK
 * around one test and can add a coin server that records its queries.
 */
#include "tests/game/support/ScriptedTapjoy.h"

#include <utility>

namespace testing_support {

void ScriptedTapjoy::setConnectAnswer(When when, bool success) {
  connectWhen_ = when;
  connectSuccess_ = success;
}

// A request queued as Later keeps the content it was made with, while a waiting one reads the
// policy only when finishRequest answers it.
void ScriptedTapjoy::setContent(const std::string& placement, When when, Content content) {
  policies_[placement] = {when, content};
}

ScriptedTapjoy::Policy ScriptedTapjoy::policyOf(const std::string& placement) const {
  auto it = policies_.find(placement);
  return it == policies_.end() ? Policy{} : it->second;
}

void ScriptedTapjoy::connect(void*, const std::string& sdkKey,
                             std::weak_ptr<tapjoy::TJConnectListener> listener) {
  ++connectCalls_;
  sdkKey_ = sdkKey;
  switch (connectWhen_) {
    case When::Now:
      answerConnect(listener, connectSuccess_);
      break;
    case When::Later:
      // The outcome is copied here, so a later setConnectAnswer does not change an answer already
      // queued.
      later_.push_back(
          [this, listener, success = connectSuccess_] { answerConnect(listener, success); });
      break;
    case When::Never:
      waitingConnects_.push_back(std::move(listener));
      break;
  }
}

void ScriptedTapjoy::finishConnect(bool success) {
  if (waitingConnects_.empty()) return;
  auto listener = waitingConnects_.front();
  // Taken off the list before answering, so a listener may connect again from inside its callback.
  waitingConnects_.erase(waitingConnects_.begin());
  answerConnect(listener, success);
}

void ScriptedTapjoy::answerConnect(const std::weak_ptr<tapjoy::TJConnectListener>& listener,
                                   bool success) {
  // Set before the callback, so a listener that asks isConnected sees the new state. It changes
  // even when the listener is gone.
  connected_ = success;
  auto l = listener.lock();
  if (!l) return;
  if (success) {
    l->onConnectSuccess();
  } else {
    l->onConnectFailure();
  }
}

int ScriptedTapjoy::requestCount(const std::string& placement) const {
  auto it = requests_.find(placement);
  return it == requests_.end() ? 0 : it->second;
}

void ScriptedTapjoy::requestContent(const tapjoy::TJPlacementHandle& placement) {
  const std::string& name = placement->getName();
  ++requests_[name];
  const Policy policy = policyOf(name);
  std::weak_ptr<tapjoy::TJPlacement> weak = placement;
  switch (policy.when) {
    case When::Now:
      answerRequest(weak, policy.content);
      break;
    case When::Later:
      later_.push_back([this, weak, content = policy.content] { answerRequest(weak, content); });
      break;
    case When::Never:
      waitingRequests_[name].push_back(weak);
      break;
  }
}

void ScriptedTapjoy::finishRequest(const std::string& placement) {
  auto& waiting = waitingRequests_[placement];
  if (waiting.empty()) return;
  auto weak = waiting.front();
  waiting.erase(waiting.begin());
  answerRequest(weak, policyOf(placement).content);
}

void ScriptedTapjoy::answerRequest(const std::weak_ptr<tapjoy::TJPlacement>& placement,
                                   Content content) {
  auto p = placement.lock();
  if (!p) return;
  auto listener = p->listener();
  if (!listener) return;
  switch (content) {
    case Content::Ready:
      // Success means only that the request went through: None stops there, and Ready goes on to
      // report content.
      listener->onRequestSuccess();
      listener->onContentReady();
      break;
    case Content::None:
      listener->onRequestSuccess();
      break;
    case Content::Failure:
      listener->onRequestFailure("scripted failure");
      break;
  }
}

// Goes by the policy's content alone, whether or not a request has been answered.
bool ScriptedTapjoy::isContentAvailable(const tapjoy::TJPlacement& placement) {
  return policyOf(placement.getName()).content == Content::Ready;
}

void ScriptedTapjoy::showContent(const tapjoy::TJPlacementHandle& placement) {
  shown_.push_back(placement->getName());
  showing_ = placement;
  if (auto listener = placement->listener()) listener->onContentShow();
}

std::shared_ptr<tapjoy::TJPlacementListener> ScriptedTapjoy::shownListener() const {
  auto p = showing_.lock();
  return p ? p->listener() : nullptr;
}

void ScriptedTapjoy::reward(const std::string& itemId, int quantity) {
  if (auto listener = shownListener()) listener->onRewardRequest(itemId, quantity);
}

void ScriptedTapjoy::purchase(const std::string& productId) {
  if (auto listener = shownListener()) listener->onPurchaseRequest(productId);
}

void ScriptedTapjoy::videoWatched() {
  auto p = showing_.lock();
  auto video = p ? p->videoListener() : nullptr;
  if (!video) return;
  video->onVideoStart();
  video->onVideoComplete();
  video->onVideoClose();
}

// The listener is fetched first because it is found through showing_. Clearing before the callback
// keeps content that the listener shows from inside it.
void ScriptedTapjoy::dismiss() {
  auto listener = shownListener();
  showing_.reset();
  if (listener) listener->onContentDismiss();
}

void ScriptedTapjoy::pump() {
  // Empties the queue before running it, so a request made during an answer waits for the next
  // pump: two tasks, one of which asks again, run as two and leave one.
  auto tasks = std::exchange(later_, {});
  for (auto& task : tasks) task();
}

// --- fixture

ScriptedTapjoyFixture::ScriptedTapjoyFixture() : previous_(tapjoy::installSdk(&sdk_)) {
  TapjoyCtrl::purgeSharedInstance();
  TapjoyCtrl::SetCoinServer(nullptr);
}

ScriptedTapjoyFixture::~ScriptedTapjoyFixture() {
  // The controller and the coin server, whose callback holds this fixture, go before the previous
  // SDK returns.
  TapjoyCtrl::purgeSharedInstance();
  TapjoyCtrl::SetCoinServer(nullptr);
  tapjoy::installSdk(previous_);
}

void ScriptedTapjoyFixture::installCoinServer(std::function<int(int)> change) {
  TapjoyCtrl::SetCoinServer(
      [this, change](int amount, const char* event, TapjoyCtrl::CoinDone done) {
        queries_.push_back({amount, event ? event : "", static_cast<bool>(done)});
        // Without a change function a credit of 5 makes 5 and is paid; a change that returns 0 is
        // reported as refused.
        const int made = change ? change(amount) : amount;
        if (done)
          done(made, made > 0 ? tapjoy::RewardOutcome::kPaid : tapjoy::RewardOutcome::kRefused);
      });
}

void ScriptedTapjoyFixture::removeCoinServer() {
  TapjoyCtrl::SetCoinServer(nullptr);
}

}  // namespace testing_support

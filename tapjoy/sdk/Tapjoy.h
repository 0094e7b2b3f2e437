#pragma once

#include <memory>
#include <string>

// Our layer over the Tapjoy SDK: the calls and listener reports the game uses, and nothing
// else. What answers them is an installed implementation (`tapjoy::Sdk`): the desktop's
// in-window one, the scripted one of the tests. Without one, a connection fails at once and a
// placement finds no content. Main thread only; listeners hear their reports on the main thread.
namespace tapjoy {

// What became of a reward that content asked for: the coin server paid it (or had paid it
// before), refused it, or gave no answer (it is to be asked for again).
enum class RewardOutcome { kPaid, kRefused, kUnanswered };

class TJConnectListener {
 public:
  virtual ~TJConnectListener();
  virtual void onConnectSuccess() = 0;
  virtual void onConnectFailure() = 0;
};

class TJPlacementListener {
 public:
  virtual ~TJPlacementListener();
  virtual void onRequestSuccess() = 0;
  virtual void onRequestFailure(const std::string& error) = 0;
  virtual void onContentReady() = 0;
  virtual void onContentShow() = 0;
  virtual void onContentDismiss() = 0;
  virtual void onPurchaseRequest(const std::string& productId) = 0;
  virtual void onRewardRequest(const std::string& itemId, int quantity) = 0;
};

class TJVideoListener {
 public:
  virtual ~TJVideoListener();
  virtual void onVideoStart() = 0;
  virtual void onVideoClose() = 0;
  virtual void onVideoError(const std::string& message) = 0;
  virtual void onVideoComplete() = 0;
};

class TJPlacement;
// A placement of the SDK. Whoever made it owns it; the SDK keeps only weak references, so a
// placement that is forgotten hears nothing more.
using TJPlacementHandle = std::shared_ptr<TJPlacement>;

class Tapjoy {
 public:
  static void setAppDataVersion(const std::string& version);
  static void setUserID(const std::string& userId);
  static bool isConnected();
  // The listener hears one report. The SDK holds it weakly: keep it until it has reported.
  static void connect(void* activity, const std::string& sdkKey,
                      const std::shared_ptr<TJConnectListener>& listener);
  static void trackEvent(const std::string& name);
};

class TJPlacement {
 public:
  // Both listeners are held weakly; a report to a listener that is gone is dropped.
  static TJPlacementHandle create(void* activity, const std::string& name,
                                  std::weak_ptr<TJPlacementListener> listener,
                                  std::weak_ptr<TJVideoListener> videoListener = {});
  static void requestContent(const TJPlacementHandle& placement);
  static bool isContentAvailable(const TJPlacementHandle& placement);
  static void showContent(const TJPlacementHandle& placement);
  // Tells the SDK what became of a reward its content asked for through this placement.
  static void rewardAnswered(const TJPlacementHandle& placement, const std::string& itemId,
                             RewardOutcome outcome);

  TJPlacement(std::string name, std::weak_ptr<TJPlacementListener> listener,
              std::weak_ptr<TJVideoListener> videoListener);

  // For implementations: who hears this placement's reports (null once gone).
  const std::string& getName() const { return name_; }
  std::shared_ptr<TJPlacementListener> listener() const { return listener_.lock(); }
  std::shared_ptr<TJVideoListener> videoListener() const { return videoListener_.lock(); }

 private:
  std::string name_;
  std::weak_ptr<TJPlacementListener> listener_;
  std::weak_ptr<TJVideoListener> videoListener_;
};

// An implementation of the SDK behind the calls above.
class Sdk {
 public:
  virtual ~Sdk();
  virtual void setAppDataVersion(const std::string& version) = 0;
  virtual void setUserID(const std::string& userId) = 0;
  virtual bool isConnected() = 0;
  virtual void connect(void* activity, const std::string& sdkKey,
                       std::weak_ptr<TJConnectListener> listener) = 0;
  virtual void trackEvent(const std::string& name) = 0;
  virtual void requestContent(const TJPlacementHandle& placement) = 0;
  virtual bool isContentAvailable(const TJPlacement& placement) = 0;
  virtual void showContent(const TJPlacementHandle& placement) = 0;
  // An SDK that holds a reward until it is paid hears here what became of it.
  virtual void rewardAnswered(const TJPlacement&, const std::string&, RewardOutcome) {}
};

// Makes `sdk` the implementation (not owned; it must outlive its installation) and returns the
// one before. Null leaves the layer without one.
Sdk* installSdk(Sdk* sdk);
Sdk* installedSdk();

}  // namespace tapjoy

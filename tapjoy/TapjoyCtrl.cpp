#include "tapjoy/TapjoyCtrl.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bridge/NativeBridge.h"
#include "core/Notifications.h"
#include "engine/base/Engine.h"
#include "engine/director/Director.h"
#include "engine/notifications/NotificationCenter.h"
#include "tapjoy/TapjoyConfig.h"

namespace {

constexpr const char* kLoadingMessage = "Loading...";
constexpr const char* kCreditedFormat = "%dcoin 獲得しました。";
constexpr const char* kNotCreditedFormat = "%dcoin 獲得できませんでした。";

std::shared_ptr<TapjoyCtrl>& instance() {
  static std::shared_ptr<TapjoyCtrl> ctrl;
  return ctrl;
}

// Built on first use, so a server can be installed before the controller exists.
TapjoyCtrl::CoinServer& coinServer() {
  static TapjoyCtrl::CoinServer server;
  return server;
}

AppBase::NativeBridge& bridge() {
  return *AppBase::NativeBridge::sharedInstance();
}

void pauseGame() {
  auto& director = engine::Engine::current().director();
  director.pause();
  director.stopAnimation();
}

void resumeGame() {
  auto& director = engine::Engine::current().director();
  director.resume();
  director.startAnimation();
}

}  // namespace

// Hears one connection attempt: the first report calls the completion, a second does nothing.
class TapjoyCtrl::ConnectListener : public tapjoy::TJConnectListener {
 public:
  void Completion(Action action) { completion = std::move(action); }
  void onConnectSuccess() override { report(kTapjoyConnected); }
  void onConnectFailure() override { report(kTapjoyFailed); }

 private:
  void report(TapjoyEvent event) {
    // The completion is emptied before the call, so a report made from inside the action finds
    // nothing to run.
    if (auto action = std::exchange(completion, nullptr)) action(event);
  }
  Action completion;
};

TapjoyCtrl* TapjoyCtrl::sharedInstance() {
  auto& ctrl = instance();
  if (!ctrl) {
    ctrl = std::make_shared<TapjoyCtrl>();
    // Set up after it is shared: the first attempt may answer at once.
    auto& device = bridge();
    tapjoy::Tapjoy::setAppDataVersion(device.appVersion);
    tapjoy::Tapjoy::setUserID(device.deviceIdentifier);
    ctrl->Connect();
  }
  return ctrl.get();
}

void TapjoyCtrl::purgeSharedInstance() {
  instance().reset();
}

TapjoyCtrl::TapjoyCtrl() = default;

TapjoyCtrl::~TapjoyCtrl() {
  for (auto& placement : placements) placement->Dispose();
}

// Gives stored callbacks a reference that does not keep the controller alive. It needs an existing
// shared owner, so it cannot be used in the constructor or destructor.
std::weak_ptr<TapjoyCtrl> TapjoyCtrl::weakSelf() {
  return std::static_pointer_cast<TapjoyCtrl>(shared_from_this());
}

void TapjoyCtrl::SetCoinServer(CoinServer server) {
  coinServer() = std::move(server);
}

bool TapjoyCtrl::HasCoinServer() {
  return static_cast<bool>(coinServer());
}

// --- connection and tracking

void TapjoyCtrl::ConnectBefor(Action action) {
  if (tapjoy::Tapjoy::isConnected()) {
    if (action) action(kTapjoyConnected);
    return;
  }
  // An empty action, as from Connect, is not queued but still starts an attempt below.
  if (action) pendingActions.push_back(std::move(action));
  if (connecting) return;
  // Set before the connect call: a report from inside it runs endAttempt, which clears the flag.
  // Set afterwards, it would stay true and later requests would queue with no attempt running.
  connecting = true;
  connectListener = std::make_shared<ConnectListener>();
  connectListener->Completion([self = weakSelf()](TapjoyEvent event) {
    if (auto ctrl = self.lock()) ctrl->endAttempt(event);
  });
  // An action run by that report can start another attempt and replace connectListener; the local
  // copy keeps this one alive.
  auto listener = connectListener;  // the SDK may report from inside the call
  tapjoy::Tapjoy::connect(bridge().GetActivity(), LUMETIDE_TAPJOY_SDK_KEY, listener);
}

void TapjoyCtrl::endAttempt(TapjoyEvent event) {
  // Cleared first, so an action that asks again after a failure can start a new attempt.
  connecting = false;
  // Actions queued while these run wait for the next attempt.
  std::vector<Action> actions = std::exchange(pendingActions, {});
  for (auto& action : actions) action(event);
}

void TapjoyCtrl::Connect() {
  ConnectBefor({});
}

void TapjoyCtrl::TrackEvent(const char* name) {
  if (!name) return;
  // The event is dropped if the attempt fails; nothing queues it again.
  ConnectBefor([name](TapjoyEvent event) {
    if (event == kTapjoyConnected) tapjoy::Tapjoy::trackEvent(name);
  });
}

void TapjoyCtrl::QueryCurrency() {
  if (auto& server = coinServer()) server(0, nullptr, nullptr);
}

// --- placements

void TapjoyCtrl::LoadPlacement(const std::string& name, Completion completion) {
  ConnectBefor([self = weakSelf(), name, completion](TapjoyEvent event) {
    auto ctrl = self.lock();
    if (!ctrl || event != kTapjoyConnected) {
      if (completion) completion(false);
      return;
    }
    tapjoy::Tapjoy::setUserID(bridge().deviceIdentifier);
    // The old placement goes before the new load starts, so it is gone even if that load finds no
    // content.
    ctrl->DisposePlacement(name);
    ctrl->load(name, [self, completion](TapjoyPlacement& loaded) {
      const bool ready = loaded.getStatus() == TapjoyPlacement::kReady;
      auto owner = self.lock();
      // A placement without content goes when its report is over: the report holds it.
      if (ready && owner) owner->placements.push_back(loaded.shared_from_this());
      if (completion) completion(ready && owner);
    });
  });
}

void TapjoyCtrl::load(const std::string& name, TapjoyPlacement::LoadCompletion completion) {
  auto placement = TapjoyPlacement::create();
  // Stored before Load, because without an SDK the failure report arrives inside that call; stored
  // afterwards, the entry would never be erased.
  loading.push_back(placement);
  std::weak_ptr<TapjoyCtrl> self = weakSelf();
  placement->Load(name, [self, completion](TapjoyPlacement& loaded) {
    // Held by the report that is running, the placement outlives this.
    if (auto ctrl = self.lock()) {
      // Compared by address, since two loads under one name can run at once.
      std::erase_if(ctrl->loading, [&](const auto& p) { return p.get() == &loaded; });
    }
    if (completion) completion(loaded);
  });
}

// Looks only at kept placements, so one that is still loading counts as missing.
bool TapjoyCtrl::CheckPlacementInvalidity(const std::string& name) const {
  auto it = std::find_if(placements.begin(), placements.end(),
                         [&](const auto& p) { return p->getName() == name; });
  if (it == placements.end()) return true;
  return (*it)->getStatus() != TapjoyPlacement::kReady || !(*it)->CheckValidity();
}

void TapjoyCtrl::DisposePlacement(const std::string& name) {
  auto it = std::find_if(placements.begin(), placements.end(),
                         [&](const auto& p) { return p->getName() == name; });
  if (it == placements.end()) return;
  (*it)->Dispose();
  placements.erase(it);
}

// Takes the placement out of the list, so one load serves one show. Status and age are not checked
// here; CheckPlacementInvalidity tells them beforehand.
void TapjoyCtrl::ShowLoadedPlacement(const std::string& name, engine::Node* layer,
                                     Completion completion) {
  auto it = std::find_if(placements.begin(), placements.end(),
                         [&](const auto& p) { return p->getName() == name; });
  if (it == placements.end()) {
    if (completion) completion(false);
    return;
  }
  // Copied first: erase drops the list's reference and invalidates `it`.
  auto placement = *it;
  placements.erase(it);
  showPlacement(placement, layer, std::move(completion));
}

void TapjoyCtrl::ShowPlacement(const std::string& name, engine::Node* layer,
                               Completion completion) {
  // Held weakly while connecting and loading. If the layer is gone by then, the parent is null and
  // the dim layer is attached to nothing.
  std::weak_ptr<engine::Node> target =
      layer ? layer->weak_from_this() : std::weak_ptr<engine::Node>{};
  ConnectBefor([self = weakSelf(), name, target, completion](TapjoyEvent event) {
    auto ctrl = self.lock();
    if (event != kTapjoyConnected || !ctrl) {
      if (completion) completion(false);
      return;
    }
    bridge().ShowBusyIndicator("", kLoadingMessage);
    ctrl->load(name, [self, target, completion](TapjoyPlacement& loaded) {
      // Hidden before any check, so the indicator goes away whatever the load's outcome.
      bridge().HideBusyIndicator();
      auto owner = self.lock();
      auto parent = target.lock();
      if (!owner || loaded.getStatus() != TapjoyPlacement::kReady) {
        if (completion) completion(false);
        return;
      }
      owner->showPlacement(loaded.shared_from_this(), parent.get(), completion);
    });
  });
}

void TapjoyCtrl::showPlacement(const std::shared_ptr<TapjoyPlacement>& placement,
                               engine::Node* layer, Completion completion) {
  pauseGame();
  currentPlacement = placement;
  // One answer per show, from the reward alert or from the dismissal.
  auto answer = std::make_shared<Completion>(std::move(completion));
  auto once = [answer](bool value) {
    if (auto done = std::exchange(*answer, nullptr)) done(value);
  };
  std::weak_ptr<TapjoyPlacement> shown = placement;
  placement->Show(layer, [self = weakSelf(), shown, once](ContentsEvent event,
                                                          const std::string& text, int value) {
    switch (event) {
      case kContentRewardRequest:
        if (auto ctrl = self.lock()) {
          // The SDK hears what became of the reward, so that one not answered is asked again.
          ctrl->ProcessRewordRequest(text, value, once, [shown, text](tapjoy::RewardOutcome o) {
            if (auto p = shown.lock()) p->RewardAnswered(text, o);
          });
        }
        break;
      case kContentDismissed: {
        auto p = shown.lock();
        if (p && !p->IsReword()) once(p->isVideoCompleted());
        resumeGame();
        engine::Engine::current().notificationCenter().post(Notifications::kRewordWallClosed);
        break;
      }
      case kContentShown:
      case kContentPurchaseRequest:
        break;
    }
  });
}

void TapjoyCtrl::ProcessRewordRequest(const std::string& item, int quantity,
                                      Completion completion) {
  ProcessRewordRequest(item, quantity, std::move(completion), nullptr);
}

void TapjoyCtrl::ProcessRewordRequest(const std::string& item, int quantity, Completion completion,
                                      std::function<void(tapjoy::RewardOutcome)> answered) {
  auto alert = [item, completion, answered](int change, tapjoy::RewardOutcome outcome) {
    if (answered) answered(outcome);
    char message[96];
    std::snprintf(message, sizeof message, change > 0 ? kCreditedFormat : kNotCreditedFormat,
                  change);
    bridge().ShowNotifyAlert(item.c_str(), message, [completion, change] {
      if (completion) completion(change > 0);
    });
  };
  auto& server = coinServer();
  if (!server) {
    // Nothing can credit the reward.
    alert(0, tapjoy::RewardOutcome::kUnanswered);
    return;
  }
  server(quantity, item.c_str(), alert);
}

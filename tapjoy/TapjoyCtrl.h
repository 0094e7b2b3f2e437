#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/nodes/Layer.h"
#include "tapjoy/TapjoyPlacement.h"
#include "tapjoy/sdk/Tapjoy.h"

// How a connection attempt ended.
enum TapjoyEvent { kTapjoyConnected = 1, kTapjoyFailed = 2 };

// The game's one way to the Tapjoy SDK: connects once, holds every request back until the
// connection is up, tracks the analytics events, and loads, keeps and shows placements with
// the game paused under them. Coins never live in Tapjoy: rewards are credited on the game's
// coin server through the installed coin-server function. Never shown (a layer only for the
// engine's object lifetime). Main thread only.
class TapjoyCtrl : public engine::Layer {
 public:
  using Action = std::function<void(TapjoyEvent)>;
  using Completion = std::function<void(bool)>;
  // The coin server: add `amount` coins with `event` as the event name (null: none) and call
  // `done` (when given) with the change of the balance the answer produced and whether the
  // server made the change, refused it or gave no answer. An amount of 0 only refreshes the
  // balance.
  using CoinDone = std::function<void(int change, tapjoy::RewardOutcome outcome)>;
  using CoinServer = std::function<void(int amount, const char* event, CoinDone done)>;

  static TapjoyCtrl* sharedInstance();
  // Drops the controller (its placements with it), for tests; the next use makes a new one.
  static void purgeSharedInstance();

  TapjoyCtrl();
  ~TapjoyCtrl() override;

  // Runs `action(1)` now when connected; otherwise queues it and starts an attempt unless one
  // is running. Every queued action hears the attempt's end, in order.
  void ConnectBefor(Action action);
  void Connect();
  // `name` must stay valid until the event is sent: the game passes constant texts.
  void TrackEvent(const char* name);
  // Asks the coin server for the balance without changing it.
  void QueryCurrency();

  void LoadPlacement(const std::string& name, Completion completion);
  void ShowPlacement(const std::string& name, engine::Node* layer, Completion completion);
  void ShowLoadedPlacement(const std::string& name, engine::Node* layer, Completion completion);
  // True when `name` has to be loaded again: missing, not ready, or ready 600 s ago or more.
  bool CheckPlacementInvalidity(const std::string& name) const;
  void DisposePlacement(const std::string& name);
  void ProcessRewordRequest(const std::string& item, int quantity, Completion completion);
  // The same, telling `answered` what became of the reward before the alert shows.
  void ProcessRewordRequest(const std::string& item, int quantity, Completion completion,
                            std::function<void(tapjoy::RewardOutcome)> answered);

  // The coin server the rewards go to; none until the game installs one. Process-wide.
  static void SetCoinServer(CoinServer server);
  static bool HasCoinServer();

  // For tests.
  bool isConnecting() const { return connecting; }
  std::size_t pendingCount() const { return pendingActions.size(); }
  const std::vector<std::shared_ptr<TapjoyPlacement>>& loadedPlacements() const {
    return placements;
  }
  TapjoyPlacement* getCurrentPlacement() const { return currentPlacement.get(); }

 private:
  class ConnectListener;

  void endAttempt(TapjoyEvent event);
  void showPlacement(const std::shared_ptr<TapjoyPlacement>& placement, engine::Node* layer,
                     Completion completion);
  std::weak_ptr<TapjoyCtrl> weakSelf();
  // Starts loading `name`; the placement is held until its load ends.
  void load(const std::string& name, TapjoyPlacement::LoadCompletion completion);

  std::vector<Action> pendingActions;
  std::vector<std::shared_ptr<TapjoyPlacement>> placements;
  std::shared_ptr<TapjoyPlacement> currentPlacement;
  // Placements whose content is on its way (the SDK holds them only weakly).
  std::vector<std::shared_ptr<TapjoyPlacement>> loading;
  bool connecting = false;
  // The attempt's listener; the SDK holds it weakly.
  std::shared_ptr<ConnectListener> connectListener;
};

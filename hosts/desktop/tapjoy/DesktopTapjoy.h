#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tapjoy/sdk/Tapjoy.h"

namespace engine {
class Engine;
class Menu;
class Node;
}  // namespace engine

namespace desktop {

class AdvertView;

// The Tapjoy SDK of the desktop game: the connection comes after a short wait (or fails, when
// asked to), tracked events go to a log file in the save folder, "AppLaunch2" is a promotion
// card and "NEWSボタン" an offer wall drawn in the game's window (the director's overlay, under
// the host's own dialogs). Other placements have no content. Main thread only.
class DesktopTapjoy : public tapjoy::Sdk {
 public:
  struct Options {
    double connectSeconds = 1.5;
    double contentSeconds = 0.5;
    bool failConnections = false;
    std::filesystem::path logFile;  // empty: no log
    double videoSeconds = 5;
  };
  // One offer of the wall: its completion asks for `quantity` coins under the item id `item`.
  struct Offer {
    std::string item;
    std::string description;
    int quantity = 0;
    bool video = false;
  };

  static constexpr const char* kLogFileName = "tapjoy-events.log";
  static constexpr const char* kPromotion = "AppLaunch2";
  static constexpr const char* kOfferWall = "NEWSボタン";
  static constexpr int kViewZ = 50;

  DesktopTapjoy(engine::Engine& engine, Options options);
  ~DesktopTapjoy() override;
  DesktopTapjoy(const DesktopTapjoy&) = delete;
  DesktopTapjoy& operator=(const DesktopTapjoy&) = delete;

  // Becomes the installed SDK; detach (or destruction) puts the one before back.
  void attach();
  void detach();

  static const std::vector<Offer>& offers();
  // The view of the content being shown, if any.
  engine::Node* view() const;
  // The offer's video playing over the wall, if any.
  engine::Node* videoView() const;
  // Paid by the coin server, on this run or an earlier one.
  bool offerDone(const std::string& item) const { return done_.count(item) > 0; }
  // Completed, its reward not yet confirmed: asked for again whenever the wall shows.
  bool offerPending(const std::string& item) const { return pending_.count(item) > 0; }

  // Loads and shows a placement through the game's controller, to look at it: "offerwall",
  // "promotion". False for another name.
  static bool showDemo(std::string_view which);

  // --- tapjoy::Sdk
  void setAppDataVersion(const std::string& version) override;
  void setUserID(const std::string& userId) override;
  bool isConnected() override { return connected_; }
  void connect(void* activity, const std::string& sdkKey,
               std::weak_ptr<tapjoy::TJConnectListener> listener) override;
  void trackEvent(const std::string& name) override;
  void requestContent(const tapjoy::TJPlacementHandle& placement) override;
  bool isContentAvailable(const tapjoy::TJPlacement& placement) override;
  void showContent(const tapjoy::TJPlacementHandle& placement) override;
  void rewardAnswered(const tapjoy::TJPlacement& placement, const std::string& itemId,
                      tapjoy::RewardOutcome outcome) override;

 private:
  void later(double seconds, std::function<void()> task);
  void writeLog(const std::string& line);
  void present(const std::shared_ptr<engine::Node>& view,
               const std::weak_ptr<tapjoy::TJPlacement>& placement);
  void close(const std::weak_ptr<tapjoy::TJPlacement>& placement);
  std::shared_ptr<engine::Node> makePromotion(std::weak_ptr<tapjoy::TJPlacement> placement);
  std::shared_ptr<engine::Node> makeOfferWall(std::weak_ptr<tapjoy::TJPlacement> placement);
  void completeOffer(const Offer& offer, std::weak_ptr<tapjoy::TJPlacement> placement);
  void playVideo(const Offer& offer, std::weak_ptr<tapjoy::TJPlacement> placement);
  void readDoneOffers();
  void refreshWall(const std::weak_ptr<tapjoy::TJPlacement>& placement);

  engine::Engine& engine_;
  Options options_;
  bool connected_ = false;
  bool attached_ = false;
  tapjoy::Sdk* previous_ = nullptr;
  std::set<std::string> done_;
  std::set<std::string> pending_;
  std::weak_ptr<engine::Node> view_;
  std::weak_ptr<AdvertView> video_;
  std::weak_ptr<engine::Menu> wallMenu_;
  std::weak_ptr<tapjoy::TJPlacement> wallPlacement_;  // of the wall on show
  int timers_ = 0;
  // Lets a timer find out whether this SDK still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace desktop

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/nodes/LayerColor.h"
#include "tapjoy/sdk/Tapjoy.h"

// What shown content reports: 1 shown, 2 dismissed, 3 purchase request (the product id),
// 4 reward request (the item id and the quantity).
enum ContentsEvent {
  kContentShown = 1,
  kContentDismissed = 2,
  kContentPurchaseRequest = 3,
  kContentRewardRequest = 4,
};

// One SDK placement: turns the SDK's reports into one load completion and, while it shows, a
// stream of content events. Owned through a shared pointer (the SDK hears of it weakly).
class TapjoyPlacement : public tapjoy::TJPlacementListener,
                        public tapjoy::TJVideoListener,
                        public std::enable_shared_from_this<TapjoyPlacement> {
 public:
  enum Status { kIdle = 0, kNoContent = 2, kReady = 3, kShowing = 4, kDismissed = 5 };
  // Ready content stays valid this long.
  static constexpr std::int64_t kValidSeconds = 600;
  static constexpr int kDimZ = 100;
  static constexpr std::uint8_t kDimOpacity = 160;

  using LoadCompletion = std::function<void(TapjoyPlacement&)>;
  using ContentCallback = std::function<void(ContentsEvent, const std::string&, int)>;

  static std::shared_ptr<TapjoyPlacement> create();
  ~TapjoyPlacement() override;

  // The completion hears once, when loading ends (ready, no content or failure).
  void Load(const std::string& name, LoadCompletion completion);
  // Puts the dim layer under the content, on `layer`, and shows it.
  void Show(engine::Node* layer, ContentCallback callback);
  bool CheckValidity() const;
  bool IsReword() const { return rewardRequested; }
  // Passes on to the SDK what became of the reward `item` the content asked for.
  void RewardAnswered(const std::string& item, tapjoy::RewardOutcome outcome);
  void Dispose();

  // --- tapjoy::TJPlacementListener
  void onRequestSuccess() override;
  void onRequestFailure(const std::string& error) override;
  void onContentReady() override;
  void onContentShow() override;
  void onContentDismiss() override;
  void onPurchaseRequest(const std::string& productId) override;
  void onRewardRequest(const std::string& itemId, int quantity) override;
  // --- tapjoy::TJVideoListener
  void onVideoStart() override {}
  void onVideoClose() override {}
  void onVideoError(const std::string&) override {}
  void onVideoComplete() override { videoCompleted = true; }

  int getStatus() const { return status; }
  const LoadCompletion& getCompletion() const { return loadCompletion; }
  const std::string& getName() const { return name; }
  void setName(std::string value) { name = std::move(value); }
  bool isVideoCompleted() const { return videoCompleted; }
  engine::LayerColor* getDimLayer() const { return dimLayer.get(); }

 private:
  void finishLoading();
  void contentEvent(ContentsEvent event, const std::string& text = {}, int value = 0);
  void removeDimLayer();

  tapjoy::TJPlacementHandle sdkPlacement;
  std::shared_ptr<engine::LayerColor> dimLayer;
  std::int64_t readyTime = 0;
  bool rewardRequested = false;
  LoadCompletion loadCompletion;
  ContentCallback contentCallback;
  int status = kIdle;
  bool videoCompleted = false;
  std::string name;
};

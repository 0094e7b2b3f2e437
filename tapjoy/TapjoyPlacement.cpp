#include "tapjoy/TapjoyPlacement.h"

#include <utility>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"

std::shared_ptr<TapjoyPlacement> TapjoyPlacement::create() {
  return std::make_shared<TapjoyPlacement>();
}

TapjoyPlacement::~TapjoyPlacement() {
  removeDimLayer();
}

void TapjoyPlacement::Load(const std::string& placementName, LoadCompletion completion) {
  loadCompletion = std::move(completion);
  name = placementName;
  auto self = shared_from_this();
  // Both listener roles are held weakly, so whoever calls Load must hold this object until the
  // answer.
  sdkPlacement = tapjoy::TJPlacement::create(AppBase::NativeBridge::sharedInstance()->GetActivity(),
                                             name, self, self);
  tapjoy::TJPlacement::requestContent(sdkPlacement);
}

void TapjoyPlacement::Show(engine::Node* layer, ContentCallback callback) {
  rewardRequested = false;
  contentCallback = std::move(callback);
  if (!sdkPlacement) return;
  // In place before showContent, since a dismissal reported inside that call has to find the layer
  // to remove it.
  if (!dimLayer) {
    dimLayer = engine::LayerColor::create({0, 0, 0, kDimOpacity});
    if (layer) layer->addChild(dimLayer, kDimZ);
  }
  tapjoy::TJPlacement::showContent(sdkPlacement);
}

// With a readyTime of 1000, content is valid at 1599 but not at 1600 or 999. A readyTime of 0
// means it was never ready.
bool TapjoyPlacement::CheckValidity() const {
  const std::int64_t now = GameManager::now();
  // A clock put back before the ready time cannot vouch for the content's age.
  return readyTime != 0 && now >= readyTime && now - readyTime < kValidSeconds;
}

// readyTime is kept, so CheckValidity can still return true afterwards; CheckPlacementInvalidity
// therefore tests the status as well.
void TapjoyPlacement::Dispose() {
  sdkPlacement.reset();
  removeDimLayer();
  status = kIdle;
}

void TapjoyPlacement::removeDimLayer() {
  if (!dimLayer) return;
  dimLayer->removeFromParent();
  dimLayer.reset();
}

void TapjoyPlacement::finishLoading() {
  // One load, one answer, whatever the SDK reports after it.
  auto keep = shared_from_this();
  if (auto completion = std::exchange(loadCompletion, nullptr)) completion(*this);
}

void TapjoyPlacement::onRequestSuccess() {
  if (tapjoy::TJPlacement::isContentAvailable(sdkPlacement)) return;  // the ready report follows
  status = kNoContent;
  auto keep = shared_from_this();  // the completion may let it go
  // Answered before Dispose, which sets the status to kIdle; the completion still reads
  // kNoContent.
  finishLoading();
  Dispose();
}

void TapjoyPlacement::onRequestFailure(const std::string&) {
  status = kNoContent;
  auto keep = shared_from_this();  // the completion may let it go
  finishLoading();
  Dispose();
}

void TapjoyPlacement::onContentReady() {
  // Set first: the controller's completions read the status to decide whether to keep or show the
  // content.
  status = kReady;
  readyTime = GameManager::now();
  finishLoading();
}

void TapjoyPlacement::onContentShow() {
  status = kShowing;
  contentEvent(kContentShown);
}

void TapjoyPlacement::onContentDismiss() {
  status = kDismissed;
  removeDimLayer();
  contentEvent(kContentDismissed);
}

void TapjoyPlacement::onPurchaseRequest(const std::string& productId) {
  contentEvent(kContentPurchaseRequest, productId);
}

void TapjoyPlacement::onRewardRequest(const std::string& itemId, int quantity) {
  // Set before the callback, so that at dismissal showPlacement leaves the answer to the reward
  // alert.
  rewardRequested = true;
  contentEvent(kContentRewardRequest, itemId, quantity);
}

void TapjoyPlacement::RewardAnswered(const std::string& item, tapjoy::RewardOutcome outcome) {
  tapjoy::TJPlacement::rewardAnswered(sdkPlacement, item, outcome);
}

void TapjoyPlacement::contentEvent(ContentsEvent event, const std::string& text, int value) {
  if (!contentCallback) return;
  // The callback may end this placement's life; it runs on a copy.
  auto keep = shared_from_this();
  auto callback = contentCallback;
  callback(event, text, value);
}

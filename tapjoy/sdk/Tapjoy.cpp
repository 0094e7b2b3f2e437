/*
 * Routes the game's static Tapjoy calls to one installed implementation through a single
 * process-wide pointer, which each of them tests for null. With none installed, the calls that owe
 * a report give it themselves before they return: a connection and a content request fail, and a
 * show reports a dismissal. The remaining calls then do nothing or return false. A placement is
 * only a name and two weak listener references, locked at the moment of a report.
 */
#include "tapjoy/sdk/Tapjoy.h"

#include <utility>

#include "engine/base/Log.h"

namespace tapjoy {
namespace {

Sdk* installed = nullptr;

void logMissing(const char* what) {
  engine::logOnce(what, engine::LogLevel::Info, "Tapjoy", std::string("no SDK: ") + what);
}

}  // namespace

TJConnectListener::~TJConnectListener() = default;
TJPlacementListener::~TJPlacementListener() = default;
TJVideoListener::~TJVideoListener() = default;
Sdk::~Sdk() = default;

// Returning the former pointer lets a caller put it back when its own implementation goes away.
Sdk* installSdk(Sdk* sdk) {
  return std::exchange(installed, sdk);
}

Sdk* installedSdk() {
  return installed;
}

void Tapjoy::setAppDataVersion(const std::string& version) {
  if (installed) installed->setAppDataVersion(version);
}

void Tapjoy::setUserID(const std::string& userId) {
  if (installed) installed->setUserID(userId);
}

bool Tapjoy::isConnected() {
  return installed && installed->isConnected();
}

void Tapjoy::connect(void* activity, const std::string& sdkKey,
                     const std::shared_ptr<TJConnectListener>& listener) {
  if (installed) {
    // The shared pointer becomes a weak one here, so the caller's reference must keep the listener
    // alive.
    installed->connect(activity, sdkKey, listener);
    return;
  }
  logMissing("the connection fails");
  if (listener) listener->onConnectFailure();
}

void Tapjoy::trackEvent(const std::string& name) {
  if (installed) installed->trackEvent(name);
}

TJPlacement::TJPlacement(std::string name, std::weak_ptr<TJPlacementListener> listener,
                         std::weak_ptr<TJVideoListener> videoListener)
    : name_(std::move(name)),
      listener_(std::move(listener)),
      videoListener_(std::move(videoListener)) {}

TJPlacementHandle TJPlacement::create(void*, const std::string& name,
                                      std::weak_ptr<TJPlacementListener> listener,
                                      std::weak_ptr<TJVideoListener> videoListener) {
  return std::make_shared<TJPlacement>(name, std::move(listener), std::move(videoListener));
}

void TJPlacement::requestContent(const TJPlacementHandle& placement) {
  if (!placement) return;
  if (installed) {
    installed->requestContent(placement);
    return;
  }
  logMissing("no content");
  // The locked pointer keeps the listener alive through the call, even if its handler drops the
  // last other reference.
  if (auto listener = placement->listener()) listener->onRequestFailure("no SDK");
}

bool TJPlacement::isContentAvailable(const TJPlacementHandle& placement) {
  return placement && installed && installed->isContentAvailable(*placement);
}

void TJPlacement::showContent(const TJPlacementHandle& placement) {
  if (!placement) return;
  if (installed) {
    installed->showContent(placement);
    return;
  }
  // Nothing can be shown; the dismissal lets the game go on.
  logMissing("nothing to show");
  // No onContentShow comes first, so a listener must accept the dismissal of content that never
  // showed.
  if (auto listener = placement->listener()) listener->onContentDismiss();
}

void TJPlacement::rewardAnswered(const TJPlacementHandle& placement, const std::string& itemId,
                                 RewardOutcome outcome) {
  if (placement && installed) installed->rewardAnswered(*placement, itemId, outcome);
}

}  // namespace tapjoy

#pragma once

// What the coin client's files share: the bridge, where a path's form goes, and the player's
// texts for failures that both the balance and the purchase exchanges meet.

#include <string>
#include <string_view>

#include "bridge/NativeBridge.h"
#include "server/VcManager.h"

namespace vc_detail {

inline constexpr const char* kCannotConnect =
    "サーバーに接続できません。\nしばらく経ってからお試しください。";
inline constexpr const char* kUnavailable =
    "現在ご利用できません。\nしばらく経ってから再度お試し下さい。";

inline AppBase::NativeBridge& bridge() {
  return *AppBase::NativeBridge::sharedInstance();
}

inline std::string addressOf(std::string_view path) {
  return VcManager::ServerBaseUrl() + std::string(path);
}

}  // namespace vc_detail

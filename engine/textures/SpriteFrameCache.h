#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/textures/SpriteFrame.h"

namespace engine {

// Named frames of sprite sheets ("image.plist" / "image.png").
class SpriteFrameCache {
 public:
  void addSpriteFrame(const std::string& name, SpriteFramePtr frame);
  // A frame that must exist: logs when it does not and returns null.
  SpriteFramePtr getSpriteFrame(std::string_view name) const;
  // A frame that may not exist; no log.
  SpriteFramePtr findSpriteFrame(std::string_view name) const;
  void removeSpriteFrameByName(std::string_view name);
  void removeAll();
  std::size_t size() const { return frames_.size(); }

 private:
  std::map<std::string, SpriteFramePtr, std::less<>> frames_;
};

}  // namespace engine

/*
 * Maps names to shared frames; lookups hand out a further reference, so removing a name does not
 * invalidate a frame somebody still holds.
 */
#include "engine/textures/SpriteFrameCache.h"

#include "engine/base/Log.h"

namespace engine {

void SpriteFrameCache::addSpriteFrame(const std::string& name, SpriteFramePtr frame) {
  // A null frame is ignored and leaves an existing entry in place; a non-null one replaces it.
  if (frame) frames_[name] = std::move(frame);
}

SpriteFramePtr SpriteFrameCache::getSpriteFrame(std::string_view name) const {
  auto frame = findSpriteFrame(name);
  if (!frame) {
    log(LogLevel::Error, "SpriteFrameCache", "no sprite frame named \"" + std::string(name) + "\"");
  }
  return frame;
}

SpriteFramePtr SpriteFrameCache::findSpriteFrame(std::string_view name) const {
  auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : it->second;
}

void SpriteFrameCache::removeSpriteFrameByName(std::string_view name) {
  if (auto it = frames_.find(name); it != frames_.end()) frames_.erase(it);
}

void SpriteFrameCache::removeAll() {
  frames_.clear();
}

}  // namespace engine

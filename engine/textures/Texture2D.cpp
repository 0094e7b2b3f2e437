/*
 * Holds a picture's pixels, or a source that produces them on first request, and tells registered
 * listeners when a texture is destroyed. Ids come from one process-wide counter, so a listener can
 * match the id to its own copy even though the texture is going away.
 */
#include "engine/textures/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace engine {
namespace {
std::atomic<std::uint64_t> g_nextTextureId{1};

struct DestroyListeners {
  std::mutex mutex;
  std::map<std::uint64_t, Texture2D::DestroyListener> byHandle;
  std::uint64_t nextHandle = 1;
};

// Never destroyed: textures held by other static objects may go after it would have.
DestroyListeners& destroyListeners() {
  static auto* listeners = new DestroyListeners;
  return *listeners;
}
}  // namespace

Texture2D::Texture2D(std::string key, int width, int height, std::vector<std::uint8_t> rgba)
    : key_(std::move(key)),
      width_(width),
      height_(height),
      rgba_(std::move(rgba)),
      id_(g_nextTextureId.fetch_add(1)) {}

Texture2D::Texture2D(std::string key, int width, int height, PixelSource source)
    : key_(std::move(key)),
      width_(width),
      height_(height),
      source_(std::move(source)),
      id_(g_nextTextureId.fetch_add(1)) {}

const std::vector<std::uint8_t>& Texture2D::pixels() const {
  if (source_) {
    // Cleared first: the source runs once even when it gives nothing.
    PixelSource source = std::move(source_);
    source_ = nullptr;
    rgba_ = source();
    const std::size_t expected = static_cast<std::size_t>(std::max(0, width_)) *
                                 static_cast<std::size_t>(std::max(0, height_)) * 4;
    // A source must give exactly width x height x 4 bytes, so 2 x 3 needs 24; any other amount is
    // dropped and the texture counts as having no pixels.
    if (rgba_.size() != expected) rgba_.clear();
  }
  return rgba_;
}

Texture2D::~Texture2D() {
  auto& listeners = destroyListeners();
  // The mutex is not recursive, and it stays locked while the listeners run.
  std::lock_guard lock(listeners.mutex);
  for (auto& [handle, listener] : listeners.byHandle) listener(id_);
}

std::uint64_t Texture2D::addDestroyListener(DestroyListener listener) {
  auto& listeners = destroyListeners();
  std::lock_guard lock(listeners.mutex);
  const std::uint64_t handle = listeners.nextHandle++;
  listeners.byHandle.emplace(handle, std::move(listener));
  return handle;
}

void Texture2D::removeDestroyListener(std::uint64_t handle) {
  // Taking the lock waits for a notification running on another thread, so once this returns the
  // listener is no longer being called.
  auto& listeners = destroyListeners();
  std::lock_guard lock(listeners.mutex);
  listeners.byHandle.erase(handle);
}

}  // namespace engine

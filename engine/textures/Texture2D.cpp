#include "engine/textures/Texture2D.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<std::uint64_t> g_nextTextureId{1};
}

Texture2D::Texture2D(std::string key, int width, int height, std::vector<std::uint8_t> rgba)
    : key_(std::move(key)),
      width_(width),
      height_(height),
      rgba_(std::move(rgba)),
      id_(g_nextTextureId.fetch_add(1)) {}

Texture2D::~Texture2D() = default;

}  // namespace engine

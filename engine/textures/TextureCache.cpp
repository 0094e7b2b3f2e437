/*
 * Maps names to shared textures and fills gaps through the installed loader. Replacing or removing
 * an entry affects later lookups only; existing holders keep their texture.
 */
#include "engine/textures/TextureCache.h"

#include "engine/base/Log.h"

namespace engine {

TexturePtr TextureCache::addImage(const std::string& name) {
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  TexturePtr texture = loader_ ? loader_(name) : nullptr;
  if (!texture) {
    // A failure is not remembered, so the next request for this name calls the loader and logs
    // again. Having no loader ends here as well.
    log(LogLevel::Error, "TextureCache", "cannot load picture \"" + name + "\"");
    return nullptr;
  }
  textures_.emplace(name, texture);
  return texture;
}

void TextureCache::addTexture(const std::string& name, TexturePtr texture) {
  if (texture) textures_[name] = std::move(texture);
}

TexturePtr TextureCache::find(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(std::string_view name) {
  if (auto it = textures_.find(name); it != textures_.end()) textures_.erase(it);
}

void TextureCache::removeAll() {
  textures_.clear();
}

}  // namespace engine

#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/textures/Texture2D.h"

namespace engine {

// Textures by name. Loading a name the cache does not hold asks the loader (image decoding is
// a service installed by the platform); removing a name drops the cache's reference, and the
// texture is freed once no sprite uses it.
class TextureCache {
 public:
  using Loader = std::function<TexturePtr(const std::string& name)>;

  void setLoader(Loader loader) { loader_ = std::move(loader); }
  // The texture of a picture file, loaded on first use; null (with a log line) when it cannot
  // be loaded.
  TexturePtr addImage(const std::string& name);
  void addTexture(const std::string& name, TexturePtr texture);
  // What is cached already, without loading.
  TexturePtr find(std::string_view name) const;
  void removeTextureForKey(std::string_view name);
  void removeAll();
  std::size_t size() const { return textures_.size(); }
  // Every cached texture, in name order.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const auto& entry : textures_) visit(entry.second);
  }

 private:
  Loader loader_;
  std::map<std::string, TexturePtr, std::less<>> textures_;
};

}  // namespace engine

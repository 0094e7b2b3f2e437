#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A picture the renderer can draw: its pixel size and, when decoded, its RGBA pixels
// (top row first). Renderers keep their own GPU copy keyed by id().
//
// A texture made with a pixel source decodes when its pixels are first asked for (when it is
// first drawn), so a game without a renderer never decodes at all.
class Texture2D {
 public:
  // Gives the pixels, or nothing (having logged why) when they cannot be had after all.
  using PixelSource = std::function<std::vector<std::uint8_t>()>;

  Texture2D(std::string key, int width, int height, std::vector<std::uint8_t> rgba = {});
  Texture2D(std::string key, int width, int height, PixelSource source);
  ~Texture2D();
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  const std::string& key() const { return key_; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::uint64_t id() const { return id_; }
  // Decodes first when the texture has a pixel source not yet run. Main thread only.
  const std::vector<std::uint8_t>& pixels() const;
  bool hasPixels() const { return !pixels().empty(); }
  // Whether the pixels are in memory (or there never were any to decode).
  bool isDecoded() const { return !source_; }

  // Renderers holding a GPU copy hear here when a texture is gone, so they can free the copy.
  // A listener runs on whichever thread drops the last reference, under a lock: it must be quick
  // and must not add or remove listeners.
  using DestroyListener = std::function<void(std::uint64_t id)>;
  static std::uint64_t addDestroyListener(DestroyListener listener);
  static void removeDestroyListener(std::uint64_t handle);

 private:
  std::string key_;
  int width_;
  int height_;
  mutable std::vector<std::uint8_t> rgba_;
  mutable PixelSource source_;
  std::uint64_t id_;
};

using TexturePtr = std::shared_ptr<Texture2D>;

}  // namespace engine

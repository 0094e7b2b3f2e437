#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/content/ResourcePaths.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"

namespace engine {

// A PNG or JPEG file's bytes decoded to an RGBA texture named `key`; null, with a log line
// naming `key`, when they are not a readable PNG or JPEG or its header declares more than
// 8192 pixels on a side. The decoders write into the texture's own buffer: no second full-size
// copy is made.
TexturePtr decodeImage(std::span<const std::uint8_t> bytes, const std::string& key);
// The same checks on the header only, at once; the pixels are decoded from the kept bytes when
// they are first asked for (a decode that fails then is logged and leaves the texture empty).
TexturePtr decodeImageWhenDrawn(std::string bytes, const std::string& key);
// A platform that decodes pictures its own way (the browser, off its main thread) answers
// first when a texture made by decodeImageWhenDrawn is asked for its pixels: the picture's RGBA
// at the size its header gave, or nothing, and the file's bytes are decoded here as before.
// Main thread only.
using DecodedPixels =
    std::function<std::vector<std::uint8_t>(const std::string& key, int width, int height)>;
void setDecodedPixels(DecodedPixels pixels);

// A picture file decoded; null (logged) when missing or unreadable.
TexturePtr loadImageFile(const std::filesystem::path& file, const std::string& key);

// Makes the texture cache load the pictures it is asked for, found through `paths`; each is
// decoded when first drawn.
void installImageLoader(TextureCache& cache, ResourcePaths paths);

}  // namespace engine

// A sprite sheet's list read from a damaged file, and its frames added against a small picture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/content/ResourcePaths.h"
#include "engine/media/SpriteSheet.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const engine::ResourcePaths paths(fuzz::scratchFolder());
  fuzz::writeFile(fuzz::scratchFolder() / "sheet.plist", data, size);

  const engine::SpriteSheet sheet = engine::SpriteSheet::read(paths, "sheet.plist");
  engine::TextureCache textures;
  // Whatever the list names, the picture is the shipped sheet's size: frames outside it must be
  // refused.
  textures.setLoader([](const std::string& name) {
    return std::make_shared<engine::Texture2D>(name, 2048, 1152);
  });
  engine::SpriteFrameCache frames;
  if (sheet.addTo(textures, frames) > sheet.frames().size()) __builtin_trap();
  sheet.removeFrom(textures, frames);
  return 0;
}

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ResourcePaths.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"

namespace engine {

// Sprite sheets: one picture holding many frames, and a property list naming them.
//
// The sheet's list (written by tools/content's packer):
//   <dict>
//     <key>frames</key>     <dict> frame name -> <dict>
//                               "frame"      "{{x,y},{w,h}}"  pixels, origin at the top-left
//                               "offset"     "{0,0}"
//                               "rotated"    <false/>
//                               "sourceSize" "{w,h}"
//                           </dict> ... </dict>
//     <key>metadata</key>   <dict> "format" 2, "textureFileName" "image.png", "size" "{w,h}"
//     </dict>
//   </dict>
// The picture is named relative to the list's folder ("image.png" when the metadata lacks it).
// Frames are used as their rectangles: a rotated frame, or one outside the picture, is skipped
// with a log line.
class SpriteSheet {
 public:
  struct Frame {
    std::string name;
    Rect rect;
  };

  // Reads a sheet's list; an unreadable list or a frame that cannot be used is logged.
  static SpriteSheet read(const ResourcePaths& paths, std::string_view plistName);

  const std::string& textureName() const { return textureName_; }
  const std::vector<Frame>& frames() const { return frames_; }

  // Adds the frames to `frames`, their picture loaded through `textures`. Returns how many
  // were added (none when the picture cannot be loaded).
  std::size_t addTo(TextureCache& textures, SpriteFrameCache& frames) const;
  // Drops the sheet's frames and its picture from the caches; the memory goes once no sprite
  // shows them any more.
  void removeFrom(TextureCache& textures, SpriteFrameCache& frames) const;

 private:
  std::string textureName_;
  std::vector<Frame> frames_;
};

// The sheet "image.plist" (or any other) read and added in one step.
std::size_t addSpriteFramesWithFile(const ResourcePaths& paths, std::string_view plistName,
                                    TextureCache& textures, SpriteFrameCache& frames);
void removeSpriteFramesFromFile(const ResourcePaths& paths, std::string_view plistName,
                                TextureCache& textures, SpriteFrameCache& frames);

}  // namespace engine

/*
 * Turns a property list into named rectangles on one picture, then puts them into or takes them
 * out of the shared texture and frame caches. Reading touches no cache: it settles the picture's
 * name and keeps the frames whose rectangles are usable. Adding loads the picture and checks each
 * rectangle against its real size, which reading cannot know. Removing goes by the same names, so
 * the picture's name is also the key that ties cached frames to their sheet.
 */
#include "engine/media/SpriteSheet.h"

#include "engine/base/Log.h"
#include "engine/content/Plist.h"
#include "engine/content/PlistGeometry.h"

namespace engine {
namespace {

constexpr std::string_view kTag = "spritesheet";
constexpr int kSheetFormat = 2;

const std::string* stringAt(const PlistValue& dict, std::string_view key) {
  const PlistValue* value = dict.find(key);
  return value && value->isString() ? &value->asString() : nullptr;
}

std::string folderOf(std::string_view name) {
  // The slash stays on the result so a file name can be appended directly: "ui/hero.plist" gives
  // "ui/", and a name without a slash gives an empty folder.
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

std::string withPngExtension(std::string_view name) {
  std::string base(name);
  const std::size_t dot = base.rfind('.');
  const std::size_t slash = base.rfind('/');
  // A dot counts as an extension only after the last slash: "ui/hero.plist" becomes "ui/hero.png",
  // while "v1.2/hero" keeps its folder and becomes "v1.2/hero.png".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  return base + ".png";
}

}  // namespace

SpriteSheet SpriteSheet::read(const ResourcePaths& paths, std::string_view plistName) {
  SpriteSheet sheet;
  const std::string name(plistName);
  const std::string xml = paths.readText(plistName);
  // Leaves both the frames and the picture name empty, so addTo returns 0 without asking for a
  // texture.
  if (xml.empty()) return sheet;
  const PlistValue root = parsePlist(xml, name);

  const PlistValue* metadata = root.find("metadata");
  const std::string* textureFile = metadata ? stringAt(*metadata, "textureFileName") : nullptr;
  sheet.textureName_ = textureFile && !textureFile->empty() ? folderOf(plistName) + *textureFile
                                                            : withPngExtension(plistName);
  if (metadata) {
    if (const PlistValue* format = metadata->find("format");
        format && format->isString() && format->asInt() != kSheetFormat) {
      log(LogLevel::Warning, kTag,
          "'" + name + "' says format " + format->asString() + "; reading it as format 2");
    }
  }

  const PlistValue* frames = root.find("frames");
  if (!frames || !frames->isDict()) {
    log(LogLevel::Error, kTag, "'" + name + "' has no \"frames\" dictionary");
    return sheet;
  }
  for (const auto& [frameName, entry] : frames->asDict()) {
    const std::string* rectText = entry.isDict() ? stringAt(entry, "frame") : nullptr;
    const auto rect = rectText ? parseRectText(*rectText) : std::nullopt;
    // The size test comes after the null test because a missing or unparsable rectangle leaves no
    // value to read. One bad entry costs only itself; the loop goes on.
    if (!rect || rect->size.width <= 0 || rect->size.height <= 0) {
      log(LogLevel::Error, kTag,
          "'" + name + "': frame '" + frameName + "' has no usable rectangle");
      continue;
    }
    if (const std::string* rotated = stringAt(entry, "rotated"); rotated && *rotated == "true") {
      log(LogLevel::Error, kTag,
          "'" + name + "': frame '" + frameName + "' is rotated, which this engine does not draw");
      continue;
    }
    sheet.frames_.push_back({frameName, *rect});
  }
  return sheet;
}

std::size_t SpriteSheet::addTo(TextureCache& textures, SpriteFrameCache& frames) const {
  if (frames_.empty()) return 0;
  TexturePtr texture = textures.addImage(textureName_);
  if (!texture) return 0;
  const Rect bounds(0, 0, static_cast<float>(texture->width()),
                    static_cast<float>(texture->height()));
  std::size_t added = 0;
  for (const Frame& frame : frames_) {
    // Touching the edge is allowed: in a picture 64 wide, x 32 with width 32 ends at 64 and
    // passes, while x 33 ends at 65 and is skipped.
    if (frame.rect.minX() < 0 || frame.rect.minY() < 0 || frame.rect.maxX() > bounds.maxX() ||
        frame.rect.maxY() > bounds.maxY()) {
      log(LogLevel::Error, kTag,
          "frame '" + frame.name + "' lies outside '" + textureName_ + "'; skipped");
      continue;
    }
    frames.addSpriteFrame(frame.name, SpriteFrame::create(texture, frame.rect));
    ++added;
  }
  return added;
}

void SpriteSheet::removeFrom(TextureCache& textures, SpriteFrameCache& frames) const {
  for (const Frame& frame : frames_) {
    // Only frames of this sheet's picture: another sheet may have reused the name since.
    auto cached = frames.findSpriteFrame(frame.name);
    if (cached && cached->texture && cached->texture->key() == textureName_) {
      frames.removeSpriteFrameByName(frame.name);
    }
  }
  textures.removeTextureForKey(textureName_);
}

std::size_t addSpriteFramesWithFile(const ResourcePaths& paths, std::string_view plistName,
                                    TextureCache& textures, SpriteFrameCache& frames) {
  return SpriteSheet::read(paths, plistName).addTo(textures, frames);
}

void removeSpriteFramesFromFile(const ResourcePaths& paths, std::string_view plistName,
                                TextureCache& textures, SpriteFrameCache& frames) {
  // No record is kept of what was added. The list is read again, so it must still give the same
  // frame names and picture name as when the sheet was added.
  SpriteSheet::read(paths, plistName).removeFrom(textures, frames);
}

}  // namespace engine

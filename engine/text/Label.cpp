#include "engine/text/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/render/RenderQueue.h"
#include "engine/text/FontLibrary.h"

namespace engine {
namespace {

int pixelSizeOf(float fontSize) {
  return std::max(1, static_cast<int>(std::lround(fontSize)));
}

int pixels(float extent) {
  return std::max(0, static_cast<int>(std::ceil(extent - 1e-3f)));
}

}  // namespace

std::shared_ptr<Label> Label::create(const std::string& text, const std::string& fontName,
                                     float fontSize) {
  return create(text, fontName, fontSize, Size{}, TextHAlignment::Left, TextVAlignment::Top);
}

std::shared_ptr<Label> Label::create(const std::string& text, const std::string& fontName,
                                     float fontSize, Size dimensions, TextHAlignment hAlignment,
                                     TextVAlignment vAlignment) {
  auto label = std::make_shared<Label>();
  label->text_ = text;
  label->fontName_ = fontName;
  label->fontSize_ = fontSize;
  label->dimensions_ = dimensions;
  label->hAlignment_ = hAlignment;
  label->vAlignment_ = vAlignment;
  label->font_ = FontLibrary::shared().font(fontName, pixelSizeOf(fontSize));
  label->relayout();
  return label;
}

Label::Label() {
  setAnchorPoint({0.5f, 0.5f});
}

void Label::setString(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  relayout();
}

void Label::setFontName(const std::string& fontName) {
  if (fontName == fontName_) return;
  fontName_ = fontName;
  font_ = FontLibrary::shared().font(fontName_, pixelSizeOf(fontSize_));
  relayout();
}

void Label::setFontSize(float size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  font_ = FontLibrary::shared().font(fontName_, pixelSizeOf(fontSize_));
  relayout();
}

void Label::setDimensions(Size dimensions) {
  if (dimensions == dimensions_) return;
  dimensions_ = dimensions;
  relayout();
}

void Label::setHorizontalAlignment(TextHAlignment alignment) {
  if (alignment == hAlignment_) return;
  hAlignment_ = alignment;
  pictureDirty_ = true;
}

void Label::setVerticalAlignment(TextVAlignment alignment) {
  if (alignment == vAlignment_) return;
  vAlignment_ = alignment;
  pictureDirty_ = true;
}

void Label::relayout() {
  layout_ = font_ ? layoutText(*font_, text_, dimensions_.width) : TextLayout{};
  const float width = dimensions_.width > 0 ? dimensions_.width : static_cast<float>(layout_.width);
  const float height =
      dimensions_.height > 0 ? dimensions_.height : static_cast<float>(layout_.height());
  setContentSize({width, height});
  pictureDirty_ = true;
}

void Label::render() {
  pictureDirty_ = false;
  ++renderCount_;
  const Size size = getContentSize();
  const int w = pixels(size.width);
  const int h = pixels(size.height);
  if (!font_ || layout_.lines.empty() || w == 0 || h == 0) {
    texture_.reset();
    return;
  }
  auto rgba = rasterizeText(*font_, layout_, w, h, hAlignment_, vAlignment_);
  texture_ = std::make_shared<Texture2D>("label", w, h, std::move(rgba));
}

const TexturePtr& Label::getTexture() {
  if (pictureDirty_) render();
  return texture_;
}

void Label::draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
                 std::uint8_t opacity) {
  if (opacity == 0) return;
  const TexturePtr& texture = getTexture();
  if (!texture) return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::TexturedQuad;
  // Drawn at its own pixel size so the text stays 1:1, with its top edge on the box's top.
  const float w = static_cast<float>(texture->width());
  const float h = static_cast<float>(texture->height());
  cmd.transform = nodeToWorld * AffineTransform{1, 0, 0, 1, 0, getContentSize().height - h};
  cmd.size = {w, h};
  cmd.texture = texture.get();
  cmd.textureRect = Rect(0, 0, w, h);
  cmd.color = {color.r, color.g, color.b, opacity};
  queue.add(cmd);
}

}  // namespace engine

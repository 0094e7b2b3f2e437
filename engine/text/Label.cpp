/*
 * Keeps a text's measurements current at once and its pictures lazily. Setters that can change
 * line breaks or the box go through relayout, which measures the lines and sets the content size;
 * the others at most mark the picture stale. The next getTexture, getOutlineTexture or draw then
 * calls render, which rasterizes the lines in white and derives the outline from the same pixels.
 * Colours are tints applied in draw, so changing one alone renders nothing.
 */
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

// The text's coverage grown by `radius` pixels on every side, as white RGBA.
std::vector<std::uint8_t> outlineOf(const std::vector<std::uint8_t>& text, int w, int h,
                                    int radius) {
  const int ow = w + 2 * radius;
  const int oh = h + 2 * radius;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 4,
                                255);
  // With radius 2 the limit is 6: offset (2, 1), at 5, is inside and the corner (2, 2), at 8, is
  // not.
  const int reach = radius * radius + radius;  // a round pen with a soft corner
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      std::uint8_t alpha = 0;
      // Each output pixel takes the strongest text alpha under a pen centred on it. Nothing can
      // beat 255, so the remaining rows are skipped once it is reached.
      for (int dy = -radius; dy <= radius && alpha < 255; ++dy) {
        const int sy = y - radius + dy;
        if (sy < 0 || sy >= h) continue;
        for (int dx = -radius; dx <= radius; ++dx) {
          const int sx = x - radius + dx;
          if (sx < 0 || sx >= w || dx * dx + dy * dy > reach) continue;
          alpha = std::max(alpha, text[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                                        static_cast<std::size_t>(sx)) *
                                           4 +
                                       3]);
        }
      }
      out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(ow) +
           static_cast<std::size_t>(x)) *
              4 +
          3] = alpha;
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<Label> Label::create(const std::string& text, const std::string& fontName,
                                     float fontSize) {
  return create(text, fontName, fontSize, Size{}, TextHAlignment::Left, TextVAlignment::Top);
}

std::shared_ptr<Label> Label::create(const std::string& text, const std::string& fontName,
                                     float fontSize, Size dimensions, TextHAlignment hAlignment,
                                     TextVAlignment vAlignment) {
  // The fields are set directly, not through the setters, so the text is laid out once.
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
  // Alignment only shifts lines inside the box; breaks and content size do not depend on it, so no
  // relayout is needed.
  pictureDirty_ = true;
}

void Label::setVerticalAlignment(TextVAlignment alignment) {
  if (alignment == vAlignment_) return;
  vAlignment_ = alignment;
  pictureDirty_ = true;
}

void Label::setOutline(Color3B colour, int width) {
  width = std::max(0, width);
  if (colour == outlineColor_ && width == outlineWidth_) return;
  // The outline picture is white and draw tints it, so only a new width, which changes its size,
  // makes it stale.
  if (width != outlineWidth_) pictureDirty_ = true;
  outlineColor_ = colour;
  outlineWidth_ = width;
}

void Label::relayout() {
  // Without a font the layout is empty, and a side not given by the box becomes zero.
  layout_ = font_ ? layoutText(*font_, text_, dimensions_.width) : TextLayout{};
  const float width = dimensions_.width > 0 ? dimensions_.width : static_cast<float>(layout_.width);
  const float height =
      dimensions_.height > 0 ? dimensions_.height : static_cast<float>(layout_.height());
  setContentSize({width, height});
  pictureDirty_ = true;
}

void Label::render() {
  // Cleared before the early return, so a label with nothing to show is not tried again on every
  // draw.
  pictureDirty_ = false;
  ++renderCount_;
  const Size size = getContentSize();
  const int w = pixels(size.width);
  const int h = pixels(size.height);
  if (!font_ || layout_.lines.empty() || w == 0 || h == 0) {
    texture_.reset();
    outline_.reset();
    return;
  }
  auto rgba = rasterizeText(*font_, layout_, w, h, hAlignment_, vAlignment_);
  if (outlineWidth_ > 0) {
    const int r = outlineWidth_;
    // outlineOf has to read the pixels before they are moved into the text's texture below.
    outline_ = std::make_shared<Texture2D>("label-outline", w + 2 * r, h + 2 * r,
                                           outlineOf(rgba, w, h, r));
  } else {
    outline_.reset();
  }
  texture_ = std::make_shared<Texture2D>("label", w, h, std::move(rgba));
}

const TexturePtr& Label::getTexture() {
  if (pictureDirty_) render();
  return texture_;
}

const TexturePtr& Label::getOutlineTexture() {
  if (pictureDirty_) render();
  return outline_;
}

void Label::draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
                 std::uint8_t opacity) {
  if (opacity == 0) return;
  // Comes before any use of outline_: a pending change is rendered here, and that replaces both
  // pictures.
  const TexturePtr& texture = getTexture();
  if (!texture) return;
  // Drawn at its own pixel size so the text stays 1:1, with its top edge on the box's top.
  const float w = static_cast<float>(texture->width());
  const float h = static_cast<float>(texture->height());
  if (outline_) {
    const auto r = static_cast<float>(outlineWidth_);
    DrawCommand under;
    under.kind = DrawCommand::Kind::TexturedQuad;
    // A box 20.4 high has a picture 21 high; with r = 2 this quad starts at -2.6 and, being 25
    // high, ends at 22.4, two pixels above the box's top.
    under.transform =
        nodeToWorld * AffineTransform{1, 0, 0, 1, -r, getContentSize().height - h - r};
    under.size = {w + 2 * r, h + 2 * r};
    under.texture = outline_.get();
    under.textureRect = Rect(0, 0, w + 2 * r, h + 2 * r);
    under.color = {outlineColor_.r, outlineColor_.g, outlineColor_.b, opacity};
    queue.add(under);
  }
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::TexturedQuad;
  cmd.transform = nodeToWorld * AffineTransform{1, 0, 0, 1, 0, getContentSize().height - h};
  cmd.size = {w, h};
  cmd.texture = texture.get();
  cmd.textureRect = Rect(0, 0, w, h);
  cmd.color = {color.r, color.g, color.b, opacity};
  queue.add(cmd);
}

}  // namespace engine

/*
 * Turns a string into a white text picture and, when asked, a second picture of its outline, and
 * queues them as tinted quads. Changes that can move line breaks go through relayout(), which
 * measures lines, sets the content size and marks the picture dirty; the alignment setters and a
 * new outline width just mark it. The picture is rasterised lazily, when a texture is asked for or
 * the label is drawn. Drawing passes in the output's pixel scale, so layout stays in label units
 * while glyphs are rasterised at output size.
 */
#include "engine/text/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/render/RenderQueue.h"
#include "engine/text/FontLibrary.h"

namespace engine {
namespace {

// Rounds to the nearest size but never below 1: 0.4 would otherwise ask for a 0 pixel font.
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
  // Filled with 255 so the colour channels are already white; the loops write just the fourth
  // byte, alpha.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 4,
                                255);
  // Radius 2 gives a reach of 6: offset (2,1), squared length 5, is inside, and (2,2), at 8, is
  // cut off. Radius 1 keeps its corners, 2 being within 2.
  const int reach = radius * radius + radius;  // a round pen with a soft corner
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      std::uint8_t alpha = 0;
      // Each output pixel takes the strongest alpha under the pen, so soft glyph edges stay soft;
      // rows stop once it is 255, as nothing can exceed that.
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
  auto label = std::make_shared<Label>();
  // Fields are set directly, not through the setters, so the text is laid out once, after the font
  // is known.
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
  // Line breaking takes no alignment, so the layout and content size stay valid.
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
  // A new colour alone needs no new picture: the outline is white and draw() tints it.
  if (width != outlineWidth_) pictureDirty_ = true;
  outlineColor_ = colour;
  outlineWidth_ = width;
}

void Label::relayout() {
  // Without a font the layout is empty, so a side with no fixed dimension becomes 0.
  layout_ = font_ ? layoutText(*font_, text_, dimensions_.width) : TextLayout{};
  if (font_) {
    for (TextLine& line : layout_.lines) {
      if (static_cast<float>(line.width) <= kMaxLineWidth) continue;
      line.text = shortenWithEllipsis(*font_, line.text, kMaxLineWidth);
      line.width = font_->measure(line.text);
    }
    // At least one line is kept, and a line skip of 0 counts as 1 to keep the division defined.
    const auto fits = static_cast<std::size_t>(
        std::max(1.0f, kMaxHeight / static_cast<float>(std::max(1, layout_.lineSkip))));
    if (layout_.lines.size() > fits) {
      layout_.lines.resize(fits);
      TextLine& last = layout_.lines.back();
      last.text =
          shortenWithEllipsis(*font_, last.text, static_cast<float>(std::max(last.width, 1)));
      last.width = font_->measure(last.text);
    }
    // Lines may have been shortened or dropped above, so the widest is sought again.
    layout_.width = 0;
    for (const TextLine& line : layout_.lines) layout_.width = std::max(layout_.width, line.width);
  }
  const float width = dimensions_.width > 0 ? dimensions_.width : static_cast<float>(layout_.width);
  const float height =
      dimensions_.height > 0 ? dimensions_.height : static_cast<float>(layout_.height());
  setContentSize({width, height});
  pictureDirty_ = true;
}

void Label::render() {
  // Cleared before the early return too, so an empty label isn't rendered again on every draw.
  pictureDirty_ = false;
  ++renderCount_;
  const Size size = getContentSize();
  if (!font_ || layout_.lines.empty() || pixels(size.width) == 0 || pixels(size.height) == 0) {
    texture_.reset();
    outline_.reset();
    return;
  }
  // Never larger than every GPU takes, outline included.
  const float margin = 2.0f * static_cast<float>(outlineWidth_) + 2;
  float scale = wantedScale_;
  // Width 1000 with outline 2 has a margin of 6, so the scale is held to kMaxPictureSide / 1006.
  scale = std::min(scale, static_cast<float>(kMaxPictureSide) / (size.width + margin));
  scale = std::min(scale, static_cast<float>(kMaxPictureSide) / (size.height + margin));
  const bool exact = std::fabs(scale - 1.0f) < 1e-4f;
  if (exact) scale = 1;
  rasterScale_ = scale;
  const int pixelSize = std::max(1, static_cast<int>(std::lround(fontSize_ * scale)));
  if (exact || pixelSize == font_->pixelSize()) {
    rasterFont_ = font_;
  } else if (!rasterFont_ || rasterFont_->pixelSize() != pixelSize ||
             rasterFont_->file() != font_->file()) {
    rasterFont_ = FontLibrary::shared().font(fontName_, pixelSize);
    if (!rasterFont_) rasterFont_ = font_;
  }
  const int w = std::max(1, pixels(size.width * scale));
  const int h = std::max(1, pixels(size.height * scale));
  auto rgba = rasterizeText(*rasterFont_, layout_, w, h, hAlignment_, vAlignment_, scale);
  if (outlineWidth_ > 0) {
    // At least one pixel, so a thin outline survives scaling down: width 1 at scale 0.3 would
    // round to 0. This must run before the text texture is made, which moves rgba away.
    const int r =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(outlineWidth_) * scale)));
    outline_ = std::make_shared<Texture2D>("label-outline", w + 2 * r, h + 2 * r,
                                           outlineOf(rgba, w, h, r));
  } else {
    outline_.reset();
  }
  texture_ = std::make_shared<Texture2D>("label", w, h, std::move(rgba));
}

// Null when there is nothing to draw. The reference is to the label's own pointer, so a later
// render changes what it refers to.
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
  if (std::fabs(queue.pixelScale() - wantedScale_) > 1e-4f) {
    // Drawn on an output of another size: the text is rendered again for its pixels.
    wantedScale_ = queue.pixelScale();
    pictureDirty_ = true;
  }
  const TexturePtr& texture = getTexture();
  if (!texture) return;
  // The picture's pixels map one to one onto the output's, with its top edge on the box's top.
  const float s = rasterScale_;
  const float w = static_cast<float>(texture->width());
  const float h = static_cast<float>(texture->height());
  const float top = getContentSize().height;
  if (outline_) {
    const auto ow = static_cast<float>(outline_->width());
    const auto oh = static_cast<float>(outline_->height());
    // The scaled radius is recovered from the picture sizes: 106 against 100 gives 3.
    const float r = (ow - w) / 2;
    DrawCommand under;
    under.kind = DrawCommand::Kind::TexturedQuad;
    // With content height 30, scale 1.5, h 45 and r 3, the quad starts at 30 - 48 / 1.5 = -2 and
    // is 51 / 1.5 = 34 high, reaching 2 units past the box at both ends.
    under.transform = nodeToWorld * AffineTransform{1, 0, 0, 1, -r / s, top - (h + r) / s};
    under.size = {ow / s, oh / s};
    under.texture = outline_.get();
    under.textureRect = Rect(0, 0, ow, oh);
    under.color = {outlineColor_.r, outlineColor_.g, outlineColor_.b, opacity};
    queue.add(under);
  }
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::TexturedQuad;
  // Rows gained by rounding h up fall below the box: height 30.4 at scale 1.5 gives 46 rows, and
  // the quad starts near -0.27.
  cmd.transform = nodeToWorld * AffineTransform{1, 0, 0, 1, 0, top - h / s};
  cmd.size = {w / s, h / s};
  // A bare pointer: the label's texture_ is what keeps the picture alive.
  cmd.texture = texture.get();
  cmd.textureRect = Rect(0, 0, w, h);
  cmd.color = {color.r, color.g, color.b, opacity};
  queue.add(cmd);
}

}  // namespace engine

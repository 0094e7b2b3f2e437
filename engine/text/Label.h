#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/nodes/Node.h"
#include "engine/text/Font.h"
#include "engine/text/TextAlignment.h"
#include "engine/text/TextLayout.h"
#include "engine/textures/Texture2D.h"

namespace engine {

// A text in one font and size, optionally inside a box. Anchored at its centre.
//
// Box (dimensions): a width above zero wraps the text to it; a height of zero means "as tall as
// the text needs". The content size is the box where it is given and the text's own extent
// where it is not, and it is up to date as soon as a setter returns, so a caller can size a
// label and read its height at once. The text is rendered to a picture only when it is next
// drawn after a change of text, font, size or box; never every frame. The node's colour tints
// the white text.
//
// The picture is rendered at the pixel size of the output the label is drawn on (the font size
// times the draw list's pixel scale), through the same FreeType path, while the layout (line
// breaks, widths, the content size) stays in design units at the font size.
//
// No picture may pass the side every GPU takes: a line longer than kMaxLineWidth is cut and ends
// in "…", lines past kMaxHeight are left out, and a picture that would still be too large at the
// output's scale is rendered smaller and scaled up.
class Label : public Node {
 public:
  static constexpr float kMaxLineWidth = 2048;
  static constexpr float kMaxHeight = 2048;
  static constexpr int kMaxPictureSide = 4096;

  static std::shared_ptr<Label> create(const std::string& text, const std::string& fontName,
                                       float fontSize);
  static std::shared_ptr<Label> create(const std::string& text, const std::string& fontName,
                                       float fontSize, Size dimensions,
                                       TextHAlignment hAlignment = TextHAlignment::Left,
                                       TextVAlignment vAlignment = TextVAlignment::Top);
  Label();

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setFontName(const std::string& fontName);
  const std::string& getFontName() const { return fontName_; }
  void setFontSize(float size);
  float getFontSize() const { return fontSize_; }
  void setDimensions(Size dimensions);
  void setDimensions(float width, float height) { setDimensions(Size{width, height}); }
  Size getDimensions() const { return dimensions_; }
  void setHorizontalAlignment(TextHAlignment alignment);
  TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
  void setVerticalAlignment(TextVAlignment alignment);
  TextVAlignment getVerticalAlignment() const { return vAlignment_; }

  // An outline `width` pixels wide around every glyph, drawn under the text in `colour` (not
  // tinted by the node's colour), so the text reads on any picture; a width of 0 draws none.
  // Rendered with the text, once per change.
  void setOutline(Color3B colour, int width);
  Color3B getOutlineColor() const { return outlineColor_; }
  int getOutlineWidth() const { return outlineWidth_; }

  // The lines as laid out now.
  const TextLayout& getLayout() const { return layout_; }
  std::size_t getLineCount() const { return layout_.lines.size(); }
  // The picture of the text (rendered now if a change is pending); null when there is nothing
  // to show.
  const TexturePtr& getTexture();
  // The outline's picture, `getOutlineWidth()` pixels larger than the text's on every side;
  // null without an outline.
  const TexturePtr& getOutlineTexture();
  // How many times the text has been rendered to a picture.
  std::uint64_t getRenderCount() const { return renderCount_; }
  // Picture pixels per design unit of the picture made last (or to be made next).
  float getRasterScale() const { return rasterScale_; }

 protected:
  void draw(RenderQueue& queue, const AffineTransform& nodeToWorld, Color3B color,
            std::uint8_t opacity) override;

 private:
  void relayout();
  void render();

  std::string text_;
  std::string fontName_;
  float fontSize_ = 12;
  Size dimensions_;
  TextHAlignment hAlignment_ = TextHAlignment::Left;
  TextVAlignment vAlignment_ = TextVAlignment::Top;

  FontPtr font_;
  FontPtr rasterFont_;     // the font at the picture's pixel size
  float wantedScale_ = 1;  // the output's pixel scale
  float rasterScale_ = 1;  // the picture's, smaller where the output's would make it too large
  TextLayout layout_;
  TexturePtr texture_;
  Color3B outlineColor_ = Color3B::black();
  int outlineWidth_ = 0;
  TexturePtr outline_;
  bool pictureDirty_ = true;
  std::uint64_t renderCount_ = 0;
};

}  // namespace engine

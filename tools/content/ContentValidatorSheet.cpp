// The sprite sheet and the pictures and sounds every build of the game names by fixed names.
#include <cmath>

#include "engine/content/PlistGeometry.h"
#include "tools/content/ContentValidator.h"

namespace content {
namespace {

const std::string kSheet = "image.plist";
// The message about fadein.png spells this height out as text, so changing the constant means
// changing that text too.
constexpr int kDesignHeight = 1136;
// ContentValidatorLists.cpp holds its own copy of this count, and the two have to change together.
constexpr int kStageCount = 12;
constexpr int kHelpPages = 4;

// Builds the key path shown in a report. An empty path yields the bare key, so a top-level entry
// gets no leading slash; "frames" and "skip.png" give "frames/skip.png".
std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "/" + std::string(key);
}

std::string sizeText(int w, int h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

// Every close button sits 30 points in from its frame's top-right corner, at these offsets
// from the frame's centre, which fixes the frame's size.
struct CloseOffset {
  const char* frame;
  int x;
  int y;
};
// Adding the 30 points back and doubling gives the frame sizes these offsets stand for: 580 x 300,
// 600 x 670 and 600 x 930.
constexpr CloseOffset kCloseOffsets[] = {
    {"popup_s.png", 260, 120}, {"popup_m.png", 270, 305}, {"popup_l.png", 270, 435}};

// Frames laid over one another at one position must match in size.
const std::vector<std::vector<std::string>>& sameSizeGroups() {
  // The first name of a group is the reference the others are compared with. Each name here is
  // also in fixedFrameNames(), which is what gets an absent one reported.
  static const std::vector<std::vector<std::string>> groups = {
      {"btn_s_on.png", "btn_s_off.png"},
      {"btn_l_on.png", "btn_l_off.png"},
      {"menu_btn_1.png", "menu_btn_2.png"},
      {"main_ui_EXP.png", "main_ui_EXP_2.png", "main_ui_EXP_3.png"},
      {"main_ui_EXP_up.png", "main_ui_EXP_up_1.png", "main_ui_EXP_up_2.png",
       "main_ui_EXP_up_3.png"},
      {"bonus_count_0.png", "bonus_count_1.png", "bonus_count_2.png", "bonus_count_3.png",
       "bonus_count_4.png", "bonus_count_5.png", "bonus_count_6.png", "bonus_count_7.png",
       "bonus_count_8.png", "bonus_count_9.png"},
  };
  return groups;
}

// The EXP gauge is centred 90 below the top and its 22-point label 134 below: the gauge may be
// at most 66 high to leave the label clear.
constexpr int kMaxGaugeHeight = 66;

// The comparisons are strict, so frames that only share an edge do not overlap: one ending at x =
// 100 and one starting at x = 100 may sit side by side.
bool overlaps(const engine::Rect& a, const engine::Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

const std::vector<std::string>& fixedFrameNames() {
  // The lambda runs once, on the first call, and the returned reference stays valid for the rest
  // of the program.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v = {
        "popup_s.png",        "popup_m.png",       "popup_l.png",
        "pb_close.png",       "btn_s_on.png",      "btn_s_off.png",
        "btn_l_on.png",       "btn_l_off.png",     "btn_end.png",
        "story_stamp.png",    "menu_btn_1.png",    "menu_btn_2.png",
        "menu_fukidashi.png", "pb_tittle.png",     "pb_btn_left.png",
        "pb_btn_right.png",   "item.png",          "main_ui_EXP.png",
        "main_ui_EXP_2.png",  "main_ui_EXP_3.png", "main_ui_EXP_up.png",
        "main_ui_menu.png",   "main_ui_shop.png",  "main_ui_share.png",
        "movie_trigger.png",  "btn_trigger.png",   "bonus_count_frame.png",
        "bonus_start.png",    "bonus_end.png",     "touchstart.png",
        "skip.png",           "fadein.png"};
    for (int k = 1; k <= 3; ++k) v.push_back("main_ui_EXP_up_" + std::to_string(k) + ".png");
    for (int d = 0; d <= 9; ++d) v.push_back("bonus_count_" + std::to_string(d) + ".png");
    return v;
  }();
  return names;
}

// Works in two passes: the first checks each frame entry by itself and collects its rectangle, the
// second applies the rules for particular named frames to the collected rectangles.
void ContentValidator::checkSheet() {
  const auto* root = loadList(kSheet);
  if (!root) return;
  const auto* metadata = dictAt(kSheet, *root, "", "metadata");
  // Stays empty when the metadata or the picture is unusable. The rules that need the texture's
  // size are then skipped, while the frames are still checked for everything else.
  std::optional<PixelSize> texture;
  if (metadata) {
    // dictAt hands back the bare dictionary, but the readers take a PlistValue, so the value is
    // looked up again. The lookup cannot fail here because dictAt has just found the key.
    const auto& meta = *root->find("metadata");
    if (const auto* format = stringAt(kSheet, meta, "metadata", "format", true);
        format && *format != "2") {
      report_.add(kSheet, "metadata/format", "must be 2 (is \"" + *format + "\")");
    }
    if (const auto* name = stringAt(kSheet, meta, "metadata", "textureFileName", true)) {
      texture = requirePicture(kSheet, "metadata/textureFileName", *name);
    }
    // Needs both the text and the picture, so a missing texture is not reported a second time as a
    // wrong size.
    if (const auto* size = stringAt(kSheet, meta, "metadata", "size", true); size && texture) {
      const auto parsed = engine::parseSizeText(*size);
      if (!parsed || parsed->width != static_cast<float>(texture->width) ||
          parsed->height != static_cast<float>(texture->height)) {
        report_.add(kSheet, "metadata/size",
                    "\"" + *size + "\" is not the texture's size " +
                        sizeText(texture->width, texture->height));
      }
    }
  }
  // Going on without frames would report every fixed name as missing on top of the one real
  // problem.
  if (!dictAt(kSheet, *root, "", "frames")) return;
  const auto& framesValue = *root->find("frames");
  // Holds only the frames whose rectangle could be parsed; the rules after the loop see nothing
  // else.
  std::map<std::string, engine::Rect, std::less<>> rects;
  for (const auto& [name, frame] : framesValue.asDict()) {
    const auto at = join("frames", name);
    if (!frame.isDict()) {
      report_.add(kSheet, at, "must be a dictionary");
      continue;
    }
    const auto* rectText = stringAt(kSheet, frame, at, "frame", true);
    const auto rect = rectText ? engine::parseRectText(*rectText) : std::nullopt;
    // A null rectText was already reported by stringAt, so only text that does not parse is
    // reported here.
    if (rectText && !rect) {
      report_.add(kSheet, join(at, "frame"),
                  "must be \"{{x,y},{w,h}}\" (is \"" + *rectText + "\")");
    }
    if (const auto* rotated = stringAt(kSheet, frame, at, "rotated", true);
        rotated && *rotated != "false") {
      report_.add(kSheet, join(at, "rotated"), "must be false: the cache does not turn frames");
    }
    if (const auto* offset = stringAt(kSheet, frame, at, "offset", true)) {
      const auto p = engine::parsePointText(*offset);
      if (!p || p->x != 0 || p->y != 0) {
        report_.add(kSheet, join(at, "offset"), "must be {0,0}: frames are not trimmed");
      }
    }
    // Read before the rectangle is tested, so that a missing sourceSize is reported even for a
    // frame whose rectangle is malformed.
    const auto* source = stringAt(kSheet, frame, at, "sourceSize", true);
    if (!rect) continue;
    if (source) {
      const auto s = engine::parseSizeText(*source);
      if (!s || !(*s == rect->size)) {
        report_.add(kSheet, join(at, "sourceSize"), "must equal the frame's size");
      }
    }
    // Touching the texture's edge is allowed: in a texture 1024 wide, a frame at x = 924 may be
    // 100 wide. A frame that fails is still compared and recorded below.
    if (rect->size.width <= 0 || rect->size.height <= 0 || rect->minX() < 0 || rect->minY() < 0 ||
        (texture && (rect->maxX() > static_cast<float>(texture->width) ||
                     rect->maxY() > static_cast<float>(texture->height)))) {
      report_.add(kSheet, join(at, "frame"), "lies outside the texture");
    }
    // Compares with the earlier frames only, so each overlapping pair is reported once, under the
    // later frame.
    for (const auto& [other, r] : rects) {
      if (overlaps(*rect, r)) report_.add(kSheet, join(at, "frame"), "overlaps " + other);
    }
    // Has to follow the overlap loop, or the frame would be found to overlap itself.
    rects.emplace(name, *rect);
  }

  for (const auto& name : fixedFrameNames()) {
    if (!rects.count(name)) report_.add(kSheet, join("frames", name), "frame is missing");
  }
  // Gives nothing for an absent frame, which lets the rules below pass over it; its absence has
  // been reported just above.
  const auto sizeOf = [&](const std::string& name) -> std::optional<engine::Size> {
    if (auto it = rects.find(name); it != rects.end()) return it->second.size;
    return std::nullopt;
  };
  for (const auto& c : kCloseOffsets) {
    const auto s = sizeOf(c.frame);
    if (!s) continue;
    const int w = static_cast<int>(s->width), h = static_cast<int>(s->height);
    // Integer halving lets an odd extra pixel through: a width of 580 or 581 gives 290 - 30 = 260.
    if (w / 2 - 30 != c.x || h / 2 - 30 != c.y) {
      report_.add(kSheet, join("frames", c.frame),
                  "is " + sizeText(w, h) + "; its close button at (+" + std::to_string(c.x) +
                      ", +" + std::to_string(c.y) + ") needs " +
                      sizeText((c.x + 30) * 2, (c.y + 30) * 2));
    }
  }
  for (const auto& group : sameSizeGroups()) {
    const auto first = sizeOf(group.front());
    if (!first) continue;
    for (std::size_t k = 1; k < group.size(); ++k) {
      const auto s = sizeOf(group[k]);
      if (s && !(*s == *first)) {
        report_.add(kSheet, join("frames", group[k]),
                    "must be the size of " + group.front() + ", which it is laid over");
      }
    }
  }
  // Multiplying instead of dividing the height avoids rounding: 113 gives 1130 and fails, 114
  // gives 1140 and passes.
  if (const auto s = sizeOf("fadein.png");
      s && (s->width * 10 < kDesignHeight || s->height * 10 < kDesignHeight)) {
    report_.add(kSheet, "frames/fadein.png", "scaled by 10 it must cover the 1136-high screen");
  }
  // At 66 high the gauge ends at 90 + 33 = 123, exactly where the label begins (134 - 11). The
  // group rule above holds the other two gauge frames to this one's size.
  if (const auto s = sizeOf("main_ui_EXP.png"); s && s->height > kMaxGaugeHeight) {
    report_.add(kSheet, "frames/main_ui_EXP.png",
                "is " + std::to_string(static_cast<int>(s->height)) +
                    " high; above 66 it covers the EXP label");
  }
}

// No list names these files, so problems are filed under the picture or sound itself. Size rules
// run only on pictures that gave a size.
void ContentValidator::checkFixedFiles() {
  requireFixedPicture("background/title.jpg", "the title scene");
  for (int n = 1; n <= kHelpPages; ++n) {
    const auto name = "help/help_" + std::to_string(n) + ".png";
    // The limit is the popup_l size that checkSheet demands through the close button's offset, so
    // the two belong together.
    if (auto s = requireFixedPicture(name, "the help"); s && (s->width > 600 || s->height > 930)) {
      sizeProblem(name, "is " + sizeText(s->width, s->height) +
                            ", larger than the 600 x 930 popup_l frame it lies on");
    }
  }
  for (int n = 1; n <= kStageCount; ++n) {
    const auto name = "sns/sns_" + std::to_string(n) + ".jpg";
    // Shown at 0.5 on the diary page between the titles and the text view.
    if (auto s = requireFixedPicture(name, "the diary");
        s && (s->height > 552 || s->width > 1160)) {
      // Halved, the limits of 1160 and 552 give exactly 580 and 276.
      sizeProblem(name, "is " + sizeText(s->width, s->height) +
                            "; at 0.5 it must fit 580 x 276 on the diary page");
    }
  }
  for (const char* service : {"line", "twitter", "facebook"}) {
    const auto name = std::string("share/pb_") + service + ".png";
    // Three in a row, 30 apart, between the diary's arrows.
    if (auto s = requireFixedPicture(name, "the share buttons"); s && s->width > 133) {
      // Three of 133 with two gaps of 30 take up 459.
      sizeProblem(name, "is wider than 133; three do not fit between the diary's arrows");
    }
  }
  const std::string titleName = "hiddenshop/hidden_shop_title.png";
  const std::string buttonName = "hiddenshop/hidden_shop_button.png";
  const std::string lockedName = "hiddenshop/hidden_shop_button_locked.png";
  // All three are fetched before any comparison, so each missing picture is reported even when
  // another is absent too.
  const auto title = requireFixedPicture(titleName, "the limited shop");
  const auto button = requireFixedPicture(buttonName, "the limited shop");
  const auto locked = requireFixedPicture(lockedName, "the limited shop");
  requireFixedPicture("hiddenshop/close_button.png", "the limited shop");
  if (title && title->width != 640) sizeProblem(titleName, "must be 640 wide");
  if (button && button->height > 142) {
    sizeProblem(buttonName, "is higher than the 142 between the shop's items");
  }
  if (button && locked && !(*button == *locked)) {
    sizeProblem(lockedName, "must be the size of the button it covers");
  }
  // A higher button leaves less room for the title: with a button of 142 the title may be at most
  // 510 - 71 = 439 high.
  if (title && button && title->height > 1620 - 1110 - button->height / 2) {
    sizeProblem(titleName, "reaches down over the first item");
  }
  for (const char* se : {"btn.mp3", "evolution.mp3", "evolution_end.mp3", "se_exp_l_A.mp3"}) {
    const auto name = std::string("Sounds/se/") + se;
    // Existence is tested first, so a missing sound gets one report and is not also called a
    // non-MP3.
    if (!std::filesystem::is_regular_file(images_ / name)) {
      report_.add(name, "", "is missing (a fixed effect of the sound manager)");
    } else if (!looksLikeMp3(images_ / name)) {
      report_.add(name, "", "is not an MP3");
    }
  }
}

}  // namespace content

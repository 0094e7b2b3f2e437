/*
 * Runs a one-line name field inside a host dialog. create assembles the field, its clipped text,
 * the caret and the hint, and passes them to build as the panel's body; the plain node pointers it
 * stores refer to nodes held by that body. Committed text lives in text_ and unfinished input in
 * composition_; the editing methods change these and call refresh, which redraws the line and
 * restarts the caret. confirm and cancel end in finish, which answers once, after which edits are
 * ignored.
 */
#include "hosts/desktop/host/NameInputView.h"

#include <algorithm>

#include "engine/actions/Actions.h"
#include "engine/render/RenderQueue.h"
#include "engine/text/Utf8.h"

namespace desktop {
namespace {

constexpr float kFieldHeight = 76;
constexpr float kTextSize = 28;
constexpr engine::Size kCaret{3, 38};
constexpr float kHintSize = 24;
constexpr float kHintRoom = 44;
constexpr engine::Color3B kHintColor{196, 52, 52};
constexpr double kCaretHalfBlink = 0.5;

// Shows its children only inside its own box: the field's text scrolls under it.
class ClipBox : public engine::Node {
 protected:
  // The clip is the node's own box in world coordinates. It stays in force until afterChildren
  // pops it, so the two commands must remain paired or later nodes would be clipped as well.
  void beforeChildren(engine::RenderQueue& queue,
                      const engine::AffineTransform& nodeToWorld) override {
    engine::DrawCommand cmd;
    cmd.kind = engine::DrawCommand::Kind::PushClip;
    const engine::Size s = getContentSize();
    cmd.clip = nodeToWorld.apply(engine::Rect(0, 0, s.width, s.height));
    queue.add(cmd);
  }
  void afterChildren(engine::RenderQueue& queue) override {
    engine::DrawCommand cmd;
    cmd.kind = engine::DrawCommand::Kind::PopClip;
    queue.add(cmd);
  }
};

// Besides the ordinary, full-width and no-break spaces this takes U+2000 to U+200B, whose last
// member has no width, so a name made of such characters counts as blank.
bool isSpace(char32_t c) {
  return c == U' ' || c == U'\u3000' || c == U'\u00A0' || (c >= U'\u2000' && c <= U'\u200B');
}

// The text without control characters (a pasted line break, a tab) and cut to the limit.
std::string cleaned(std::string_view utf8, std::size_t room) {
  // `room` counts characters, not bytes, and a dropped control character uses none of it: "a",
  // tab, "b" with room for 2 gives "ab".
  std::string out;
  for (const engine::Utf8Char& c : engine::decodeUtf8(utf8)) {
    if (room == 0) break;
    if (c.codepoint < 0x20 || c.codepoint == 0x7F) continue;
    out.append(utf8.substr(c.offset, c.length));
    --room;
  }
  return out;
}

std::size_t characters(std::string_view utf8) {
  return engine::decodeUtf8(utf8).size();
}

// The text without the spaces (ASCII or full-width) before and after it.
std::string trimmed(const std::string& utf8) {
  // Works on decoded characters and cuts at their byte offsets, because a full-width space takes
  // three bytes in UTF-8.
  const auto chars = engine::decodeUtf8(utf8);
  std::size_t first = 0;
  std::size_t last = chars.size();
  while (first < last && isSpace(chars[first].codepoint)) ++first;
  while (last > first && isSpace(chars[last - 1].codepoint)) --last;
  // With nothing left, chars[first] below could lie past the end.
  if (first == last) return {};
  const std::size_t begin = chars[first].offset;
  const std::size_t end = chars[last - 1].offset + chars[last - 1].length;
  return utf8.substr(begin, end - begin);
}

}  // namespace

std::shared_ptr<NameInputView> NameInputView::create(const char* defaultText, const char* prompt,
                                                     Done done) {
  auto view = std::make_shared<NameInputView>();
  view->done_ = std::move(done);
  // Must be set before textRoom() is used for the clip box. At the full 600 that room is 600 - 30
  // - 7 = 563.
  view->fieldWidth_ = std::min(kFieldWidth, contentWidth());
  const engine::Size fieldSize{view->fieldWidth_, kFieldHeight};
  view->text_ = cleaned(defaultText ? defaultText : "", kMaxCharacters);

  // The field with the hint's line under it.
  auto body = engine::Node::create();
  body->setContentSize({fieldSize.width, fieldSize.height + kHintRoom});
  auto field = engine::LayerColor::create({255, 255, 255, 255}, fieldSize.width, fieldSize.height);
  field->setPosition(0, kHintRoom);
  body->addChild(field);
  auto border = engine::LayerColor::create(
      {HostColors::kPrimary.r, HostColors::kPrimary.g, HostColors::kPrimary.b, 255},
      fieldSize.width, 3);
  field->addChild(border);
  auto window = std::make_shared<ClipBox>();
  window->setContentSize({view->textRoom(), fieldSize.height});
  window->setPosition(kTextInset, 0);
  field->addChild(window, 1);
  auto text = makeLabel("", kTextSize);
  // Anchored at its left edge, the text scrolls left when refresh gives it a negative x.
  text->setAnchorPoint({0, 0.5f});
  text->setPosition(0, fieldSize.height / 2);
  window->addChild(text, 1, kFieldTextTag);
  auto caret = engine::LayerColor::create(
      {HostColors::kText.r, HostColors::kText.g, HostColors::kText.b, 255}, kCaret.width,
      kCaret.height);
  // The caret hangs on the field and not in the clip box, because after a full line it stands just
  // to the right of that box.
  field->addChild(caret, 2, kCaretTag);
  auto hint = makeLabel("", kHintSize, 0, engine::TextHAlignment::Center, kHintColor);
  hint->setPosition(fieldSize.width / 2, kHintRoom / 2);
  body->addChild(hint, 1, kHintTag);
  view->fieldText_ = text.get();
  view->caret_ = caret.get();
  view->hint_ = hint.get();
  view->field_ = field.get();

  // The view holds the buttons, so a strong pointer in their callbacks would form a cycle and the
  // view would never be freed.
  std::weak_ptr<NameInputView> weak = view;
  std::vector<Button> buttons = {
      {"キャンセル",
       [weak] {
         if (auto v = weak.lock()) v->cancel();
       },
       false},
      {"OK",
       [weak] {
         if (auto v = weak.lock()) v->confirm();
       },
       true},
  };
  view->build(prompt ? std::optional<std::string>(prompt) : std::nullopt, std::nullopt,
              std::move(buttons), body);
  view->refresh();
  return view;
}

void NameInputView::insertText(std::string_view utf8) {
  if (answered_) return;
  composition_.clear();
  // Cannot go below zero: create and this method are what lengthen text_, and both keep it within
  // the limit.
  const std::size_t room = kMaxCharacters - characters(text_);
  // With 18 characters held the room is 2, so "abc" adds "ab". Cleaning again with room for 3
  // gives 3 characters, more than the 2 added, and the hint appears; dropped control characters do
  // not trigger it.
  const std::string added = cleaned(utf8, room);
  text_ += added;
  // Told when part of what was typed or pasted did not fit.
  const bool cut = characters(cleaned(utf8, room + 1)) > characters(added);
  setHint(cut ? kTooLongHint : "");
  refresh();
}

void NameInputView::setComposition(std::string_view utf8) {
  if (answered_) return;
  // Limited on its own, not by the room left beside text_; that room is applied when the text is
  // committed through insertText.
  composition_ = cleaned(utf8, kMaxCharacters);
  refresh();
}

void NameInputView::deleteBackward() {
  // During composition the committed text is left alone, as deleting then concerns the text still
  // being composed.
  if (answered_ || !composition_.empty()) return;
  const auto chars = engine::decodeUtf8(text_);
  // Erasing from the last character's offset removes all of its bytes, not just one.
  if (!chars.empty()) text_.erase(chars.back().offset);
  setHint("");
  refresh();
}

void NameInputView::confirm() {
  if (answered_) return;
  std::string name = trimmed(text_);
  if (name.empty()) {
    // Nothing the story could call the character by: the player is told, the view stays.
    setHint(text_.empty() ? kEmptyHint : kBlankHint);
    return;
  }
  finish(std::move(name));
}

void NameInputView::cancel() {
  finish(std::nullopt);
}

void NameInputView::finish(std::optional<std::string> text) {
  if (answered_) return;
  answered_ = true;
  // answered_ is set and the callback moved to a local before the call, so a callback may call
  // cancel again without a second answer, or release the view without destroying the function
  // being run.
  Done done = std::move(done_);
  if (done) done(std::move(text));
}

engine::Rect NameInputView::fieldRect() const {
  return field_ ? field_->getWorldBoundingBox() : engine::Rect{};
}

const std::string& NameInputView::hint() const {
  // A reference is returned, so the empty answer needs a string that outlives the call.
  static const std::string none;
  return hint_ ? hint_->getString() : none;
}

bool NameInputView::isCaretShown() const {
  return caret_ && caret_->isVisible();
}

void NameInputView::setHint(const std::string& hint) {
  if (!hint_) return;
  hint_->setString(hint);
  // One line under the field, whatever the window's width.
  const float width = hint_->getContentSize().width;
  // A hint 750 wide over a field of 600 is scaled to 0.8. The 1.0 is needed too, or a short hint
  // would keep the scale of a long one before it.
  hint_->setScale(width > fieldWidth_ ? fieldWidth_ / width : 1.0f);
}

void NameInputView::refresh() {
  if (!fieldText_ || !caret_) return;
  // The text being composed shows in brackets until the input method commits it.
  std::string shown = text_;
  if (!composition_.empty()) shown += "［" + composition_ + "］";
  fieldText_->setString(shown);
  // One line: text longer than the field scrolls so its end, where the caret is, shows.
  const float room = textRoom();
  const float width = fieldText_->getContentSize().width;
  // With a room of 563, text 600 wide shifts by 37 and the caret stands at 15 + 600 - 37 + 2 =
  // 580; shorter text does not shift.
  const float shift = std::max(0.0f, width - room);
  fieldText_->setPosition(-shift, kFieldHeight / 2);
  caret_->setPosition(kTextInset + width - shift + 2, (kFieldHeight - kCaret.height) / 2);

  // The caret shows at once after every change, then blinks.
  using namespace engine;
  // Without the stop each change would add another blink to those running, and a blink stopped in
  // its hidden half would leave the caret invisible without the next line.
  caret_->stopAllActions();
  caret_->setVisible(true);
  caret_->runAction(
      repeatForever(sequence(delay(kCaretHalfBlink), hide(), delay(kCaretHalfBlink), show())));
}

}  // namespace desktop

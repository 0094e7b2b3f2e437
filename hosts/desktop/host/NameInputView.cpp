#include "hosts/desktop/host/NameInputView.h"

#include "engine/actions/Actions.h"
#include "engine/text/Utf8.h"

namespace desktop {
namespace {

constexpr engine::Size kField{560, 76};
constexpr float kTextSize = 34;

// The text without control characters (a pasted line break, a tab) and cut to the limit.
std::string cleaned(std::string_view utf8, std::size_t room) {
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

}  // namespace

std::shared_ptr<NameInputView> NameInputView::create(const char* defaultText, const char* prompt,
                                                     Done done) {
  auto view = std::make_shared<NameInputView>();
  view->done_ = std::move(done);
  view->text_ = cleaned(defaultText ? defaultText : "", kMaxCharacters);

  auto field = engine::LayerColor::create({255, 255, 255, 255}, kField.width, kField.height);
  auto border = engine::LayerColor::create(
      {HostColors::kPrimary.r, HostColors::kPrimary.g, HostColors::kPrimary.b, 255}, kField.width,
      3);
  field->addChild(border);
  auto text = makeLabel("", kTextSize, kField.width - 30, engine::TextHAlignment::Left);
  text->setPosition(kField.width / 2, kField.height / 2);
  field->addChild(text, 1, kFieldTextTag);
  view->fieldText_ = text.get();
  view->field_ = field.get();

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
              std::move(buttons), field);
  view->refresh();
  return view;
}

void NameInputView::insertText(std::string_view utf8) {
  if (answered_) return;
  composition_.clear();
  const std::size_t used = characters(text_);
  if (used < kMaxCharacters) text_ += cleaned(utf8, kMaxCharacters - used);
  refresh();
}

void NameInputView::setComposition(std::string_view utf8) {
  if (answered_) return;
  composition_ = cleaned(utf8, kMaxCharacters);
  refresh();
}

void NameInputView::deleteBackward() {
  if (answered_ || !composition_.empty()) return;
  const auto chars = engine::decodeUtf8(text_);
  if (!chars.empty()) text_.erase(chars.back().offset);
  refresh();
}

void NameInputView::confirm() {
  finish(text_);
}

void NameInputView::cancel() {
  finish(std::nullopt);
}

void NameInputView::finish(std::optional<std::string> text) {
  if (answered_) return;
  answered_ = true;
  Done done = std::move(done_);
  if (done) done(std::move(text));
}

engine::Rect NameInputView::fieldRect() const {
  return field_ ? field_->getWorldBoundingBox() : engine::Rect{};
}

void NameInputView::refresh() {
  if (!fieldText_) return;
  // The text being composed shows in brackets until the input method commits it.
  std::string shown = text_;
  if (!composition_.empty()) shown += "［" + composition_ + "］";
  fieldText_->setString(shown + "｜");
}

}  // namespace desktop

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/desktop/host/HostPanel.h"

namespace desktop {

// The name input: the prompt, a one-line text field pre-filled with the default text, and
// "OK" / "キャンセル". Text arrives from the platform's text input (so input methods work):
// committed text is appended, the text being composed is shown after it until committed, and a
// blinking caret follows the text. Answers once: OK with the text without its surrounding
// spaces, キャンセル with none. An empty or blank name is refused with a hint under the field,
// as is text beyond the limit.
class NameInputView : public HostPanel {
 public:
  static constexpr std::size_t kMaxCharacters = 20;
  static constexpr int kFieldTextTag = 10;
  static constexpr int kCaretTag = 11;
  static constexpr int kHintTag = 12;
  static constexpr const char* kEmptyHint = "名前を入力してください";
  static constexpr const char* kBlankHint = "空白だけの名前はつけられません";
  static constexpr const char* kTooLongHint = "名前は20文字までです";
  using Done = std::function<void(std::optional<std::string> text)>;

  // The field is as wide as the dialog's card allows on the window, at most kFieldWidth.
  static constexpr float kFieldWidth = 600;
  static constexpr float kTextInset = 15;
  static constexpr float kCaretRoom = 7;
  static std::shared_ptr<NameInputView> create(const char* defaultText, const char* prompt,
                                               Done done);

  void insertText(std::string_view utf8);
  void setComposition(std::string_view utf8);
  void deleteBackward();
  void confirm();
  void cancel();

  const std::string& text() const { return text_; }
  const std::string& composition() const { return composition_; }
  // The hint under the field; empty while there is none.
  const std::string& hint() const;
  bool isCaretShown() const;
  bool isAnswered() const { return answered_; }
  // The field in window coordinates, where an input method shows its candidates.
  engine::Rect fieldRect() const;

 private:
  void refresh();
  // The width the field shows of its text, the caret's room kept.
  float textRoom() const { return fieldWidth_ - 2 * kTextInset - kCaretRoom; }
  void setHint(const std::string& hint);
  void finish(std::optional<std::string> text);

  std::string text_;
  std::string composition_;
  Done done_;
  bool answered_ = false;
  engine::Label* fieldText_ = nullptr;
  engine::Node* caret_ = nullptr;
  engine::Label* hint_ = nullptr;
  engine::Node* field_ = nullptr;
  float fieldWidth_ = kFieldWidth;
};

}  // namespace desktop

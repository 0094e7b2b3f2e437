// The desktop host's shares: the prepared text and the stage's picture, copied for posting by
// hand.
#include "hosts/desktop/host/DesktopHost.h"

#include <algorithm>
#include <string>

#include "engine/content/FileUtils.h"
#include "engine/nodes/Sprite.h"
#include "hosts/desktop/host/SdlTextInput.h"

#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "hosts/desktop/host/DesktopHostParts.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"

namespace desktop {
namespace {

using namespace host_parts;
constexpr const char* kCopy = "コピー";

}  // namespace

// --- shares

namespace {

// The picture a share posts with its text: the stage's postcard, fitted into the card.
std::shared_ptr<engine::Node> sharePicture(int stageNo) {
  constexpr float kMaxHeight = 320;
  const std::string file = "sns/sns_" + std::to_string(stageNo) + ".jpg";
  // A null picture is a normal result: the panel's body is optional, so the share dialog then
  // opens with text and buttons only.
  if (!engine::fileUtils().exists(file)) return nullptr;
  auto picture = engine::Sprite::create(file);
  const engine::Size size = picture->getContentSize();
  // Both sides are divisors below, so an empty picture has to leave here.
  if (size.width <= 0 || size.height <= 0) return nullptr;
  // The smallest factor wins and 1 is the ceiling, so a small picture is not enlarged. With a room
  // 600 wide, a 1280 by 960 picture gets min(1, 0.47, 0.33) and is shown at about 427 by 320.
  const float scale =
      std::min({1.0f, HostPanel::contentWidth() / size.width, kMaxHeight / size.height});
  // HostPanel lays out a body by its content size, so a wrapper carries the scaled size and the
  // picture sits at its middle.
  auto body = engine::Node::create();
  body->setContentSize({size.width * scale, size.height * scale});
  picture->setScale(scale);
  picture->setPosition(size.width * scale / 2, size.height * scale / 2);
  body->addChild(picture);
  return body;
}

}  // namespace

// The three postTo methods end here and differ only in the service's name. Cancel reports 0 and
// the post button reports 1, each after dismissing the dialog; the copy button reports nothing and
// leaves the dialog open.
void DesktopHost::share(const char* service, const char* text, int stageNo) {
  // The buttons run after this call has returned, so they capture this copy and not the caller's
  // pointer. A null text copies as an empty string, while optionalText leaves the message out of
  // the panel altogether.
  const std::string words = text ? text : "";
  auto panel = HostPanel::create(
      std::string(service) + "に投稿", optionalText(text),
      {{kCancel,
        [this] {
          dismiss(Dialog::Share);
          answerLater([] { AppBase::HostCallbacks::nativeSocialFinished(0); });
        }},
       {kCopy,
        [this, words] {
          if (copyToClipboard(words)) showToast("コピーしました");
        }},
       {"投稿する",
        [this, words, name = std::string(service)] {
          // The game hears 1 whether or not the copy worked; only the notice's wording depends on
          // it.
          dismiss(Dialog::Share);
          // The desktop posts nothing itself: the text goes to the clipboard,
          // one paste away from a post by hand.
          showToast(copyToClipboard(words)
                        ? name + "へのシェアを受けつけました\n（文章をコピーしました）"
                        : name + "へのシェアを受けつけました");
          answerLater([] { AppBase::HostCallbacks::nativeSocialFinished(1); });
        },
        true}},
      sharePicture(stageNo));
  present(Dialog::Share, panel);
}

bool DesktopHost::copyToClipboard(const std::string& text) {
  // A copyText callback replaces the SDL clipboard and gives no result to check, so that path
  // counts as a success.
  if (options_.copyText) {
    options_.copyText(text);
  } else if (!setSdlClipboardText(text)) {
    engine::log(engine::LogLevel::Warning, kTag, "The share's text could not be copied");
    return false;
  }
  logInfo("The share's text was copied to the clipboard");
  return true;
}

void DesktopHost::postToTwitter(const char* text, int stageNo, bool) {
  share("Twitter", text, stageNo);
}
void DesktopHost::postToFacebook(const char* text, int stageNo, bool) {
  share("Facebook", text, stageNo);
}
void DesktopHost::postToLine(const char* text, int stageNo, bool) {
  share("LINE", text, stageNo);
}
// Sharing is the host's own dialog plus the clipboard and needs no app of the service, so all
// three services report themselves as enabled.
bool DesktopHost::isLineEnabled() {
  return true;
}
bool DesktopHost::isTwitterEnabled() {
  return true;
}
bool DesktopHost::isFacebookEnabled() {
  return true;
}

void DesktopHost::appEnterBackground() {}
void DesktopHost::appEnterForeground() {}

}  // namespace desktop

/*
 * Lays out the share buttons and sends the posts. Each service maps to three separate strings: a
 * picture path, a word-table key and a visible caption. The create template in the header filters
 * services through isOffered, builds and captions the buttons, then hands them to rowMenu for
 * placement; post later looks the text up and calls the host's share for that service.
 */
#include "ui/ShareRow.h"

#include <cstdio>

#include "bridge/NativeBridge.h"
#include "core/GameManager.h"
#include "core/Tables.h"

namespace ShareRow {

namespace {

const char* baseNameOf(Service service) {
  switch (service) {
    case Service::Line:
      return "share/pb_line";
    case Service::Twitter:
      return "share/pb_twitter";
    case Service::Facebook:
      break;
  }
  return "share/pb_facebook";
}

// A key into the word table, hence "Line" here but "LINE" in the caption.
const char* wordOf(Service service) {
  switch (service) {
    case Service::Line:
      return "Line";
    case Service::Twitter:
      return "Twitter";
    case Service::Facebook:
      break;
  }
  return "Facebook";
}

// Under the circle, in the game's font at a size that reads on a phone.
constexpr float kCaptionSize = 22;
constexpr float kCaptionGap = 2;

const char* nameOf(Service service) {
  switch (service) {
    case Service::Line:
      return "LINE";
    case Service::Twitter:
      return "Twitter";
    case Service::Facebook:
      break;
  }
  return "Facebook";
}

}  // namespace

// The caption goes on the button itself, so it moves and hides with it.
void addCaption(engine::MenuItem& item, Service service) {
  auto caption = Popup::label(nameOf(service), kCaptionSize, {}, engine::Color3B::white());
  Popup::outlined(*caption);
  const engine::Size box = item.getContentSize();
  // Anchored at its top centre and set 2 below the button's bottom edge, the caption hangs outside
  // the button's box, so rowMenu's widths do not count it.
  caption->setAnchorPoint({0.5f, 1.0f});
  caption->setPosition(box.width * 0.5f, -kCaptionGap);
  item.addChild(caption);
}

bool isOffered(Service service) {
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  switch (service) {
    case Service::Line:
      return bridge->IsLineEnabled();
    case Service::Twitter:
      return bridge->IsTwitterEnabled();
    case Service::Facebook:
      break;
  }
  return bridge->IsFacebookEnabled();
}

std::string pictureOf(Service service) {
  char name[64];
  // The longest result, the Facebook one, is 21 characters, well within 64.
  std::snprintf(name, sizeof name, "%s.png", baseNameOf(service));
  return name;
}

std::string textOf(Service service) {
  return GameManager::RepraceCharacterName(
      Tables::textOf(Tables::loadWordTable(), wordOf(service)));
}

void post(Service service, int stage, bool withBonus) {
  const std::string text = textOf(service);
  auto* bridge = AppBase::NativeBridge::sharedInstance();
  switch (service) {
    case Service::Line:
      bridge->ShareToLine(text.c_str(), stage, withBonus);
      return;
    case Service::Twitter:
      bridge->ShareToTwitter(text.c_str(), stage, withBonus);
      return;
    case Service::Facebook:
      bridge->ShareToFacebook(text.c_str(), stage, withBonus);
      return;
  }
}

std::shared_ptr<engine::Menu> rowMenu(const std::vector<std::shared_ptr<engine::MenuItem>>& items,
                                      engine::Vec2 centre, float spacing) {
  float rowWidth = 0;
  for (const auto& item : items) rowWidth += item->getContentSize().width;
  // The check matters for an empty row: size() is unsigned, so 0 - 1 would wrap to a huge number
  // of gaps.
  if (!items.empty()) rowWidth += spacing * static_cast<float>(items.size() - 1);
  // Two items 100 wide with spacing 30 around x = 320 make a row 230 wide; it starts at 205 and
  // the item centres fall at 255 and 385.
  float x = centre.x - rowWidth * 0.5f;
  auto menu = engine::Menu::create();
  for (const auto& item : items) {
    const float w = item->getContentSize().width;
    item->setPosition(x + w * 0.5f, centre.y);
    x += w + spacing;
    menu->addChild(item);
  }
  return menu;
}

}  // namespace ShareRow

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"

// Builds the menus and buttons of the popups. Stateless: every operation is static.
class PellmarkButton {
 public:
  PellmarkButton() = delete;

  static constexpr int kSmallCaptionSize = 30;
  static constexpr float kCloseInset = 30;
  static constexpr int kCloseFontSize = 37;

  // An empty menu lying exactly over the layer: its position and content size.
  static std::shared_ptr<engine::Menu> createMenu(const engine::Node& layer);

  // A button of two sheet frames calling target->selector(item). The same frame twice gets its
  // pressed image tinted with the colour; a caption, when given, is centred on the item.
  template <class T>
  static std::shared_ptr<engine::MenuItem> createButton(T* target, const std::string& normalFrame,
                                                        const std::string& pressedFrame,
                                                        const std::optional<std::string>& caption,
                                                        engine::Vec2 position,
                                                        void (T::*selector)(engine::MenuItem&),
                                                        const std::string& fontName, int fontSize,
                                                        engine::Color3B colour) {
    auto item = makeItem(normalFrame, pressedFrame, caption, position, fontName, fontSize, colour);
    item->setTarget(target, selector);
    return item;
  }

  // "btn_s_on.png" / "btn_s_off.png" with a white caption.
  template <class T>
  static std::shared_ptr<engine::MenuItem> createButtonSmall(
      T* target, const std::string& caption, engine::Vec2 position,
      void (T::*selector)(engine::MenuItem&)) {
    return createButton(target, "btn_s_on.png", "btn_s_off.png", caption, position, selector,
                        fontName(), kSmallCaptionSize, engine::Color3B::white());
  }

  // The close button of a small popup, at its frame's top-right corner in the frame's own
  // coordinates; the pressed image is the picture tinted black.
  template <class T>
  static std::shared_ptr<engine::MenuItem> createButtonClose(
      T* target, const engine::Node& frame, void (T::*selector)(engine::MenuItem&)) {
    auto item = createButton(target, "pb_close.png", "pb_close.png", std::nullopt,
                             closePosition(frame), selector, "", kCloseFontSize, {0, 0, 0});
    item->setBackButton(true);
    return item;
  }

 private:
  static engine::Vec2 closePosition(const engine::Node& frame);
  static std::shared_ptr<engine::MenuItem> makeItem(const std::string& normalFrame,
                                                    const std::string& pressedFrame,
                                                    const std::optional<std::string>& caption,
                                                    engine::Vec2 position,
                                                    const std::string& fontName, int fontSize,
                                                    engine::Color3B colour);
  static std::string fontName();
};

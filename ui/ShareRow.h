#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "ui/Popup.h"

// The share buttons of the diary and the share screen: one picture file per service, only the
// services the host offers, in a row; and the post itself, with the service's text from the
// word table.
namespace ShareRow {

enum class Service { Line, Twitter, Facebook };

struct Button {
  Service service;
  int tag;
};

// Whether the host offers the service, asked now.
bool isOffered(Service service);
// "share/pb_line.png" and so on.
std::string pictureOf(Service service);
// The word table's text for the service ("Line", "Twitter", "Facebook"), read from the file
// at every call, with the name put in.
std::string textOf(Service service);
// The service's name, written under its button: the pictures carry no words.
void addCaption(engine::MenuItem& item, Service service);
// Hands the service's text to the host's share for `stage`.
void post(Service service, int stage, bool withBonus);

// A menu of the items in a row centred on `centre`, `spacing` between neighbours.
std::shared_ptr<engine::Menu> rowMenu(const std::vector<std::shared_ptr<engine::MenuItem>>& items,
                                      engine::Vec2 centre, float spacing);

// The buttons of the offered services among `buttons`, in their order, as one row.
template <class T>
std::shared_ptr<engine::Menu> create(T* target, void (T::*selector)(engine::MenuItem&),
                                     std::initializer_list<Button> buttons, engine::Vec2 centre,
                                     float spacing) {
  std::vector<std::shared_ptr<engine::MenuItem>> items;
  for (const Button& b : buttons) {
    if (!isOffered(b.service)) continue;
    auto item = Popup::pictureButton(target, pictureOf(b.service), {}, selector);
    item->setTag(b.tag);
    addCaption(*item, b.service);
    items.push_back(std::move(item));
  }
  return rowMenu(items, centre, spacing);
}

}  // namespace ShareRow

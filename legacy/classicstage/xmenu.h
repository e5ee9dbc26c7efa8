// The menu stores that need no sprites: the item table MenuOpen shows, and the XMenu, whose
// items and title the script reads back to build menus of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace classicstage {

// Item number to item text; MenuOpen shows items 1 to the number of entries.
using MenuItemTable = std::map<int32_t, std::string>;
MenuItemTable& GetMenuItemTable();

class CXMenu {
 public:
  struct Item {
    int32_t value;
    std::string text;
  };

  // Removes every item; the title becomes the text of "no title registered".
  void Clear();
  void Register(int32_t index, int32_t value, std::string text) {
    items_[index] = {value, std::move(text)};
  }
  // The value, 0 when absent.
  int32_t Value(int32_t index) const;
  // The text, or the text of "not registered".
  std::string Text(int32_t index) const;
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& Title() const { return title_; }

 private:
  std::string title_;
  std::map<int32_t, Item> items_;
};

CXMenu& GetXMenu();

}  // namespace classicstage

// The state of a list box: outer size (its 16-pixel scroll bar included), the row height, the
// text inset, the background CG, the first visible row, the font of the rows, the item texts,
// the selected index and the character spacing. The view listens and rebuilds after a change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/core/text_decoration.h"

class IEXTreeReader;

namespace common {
class CEXTreeReader;
}

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class IUpdateEvent;

// Dumped texts of the GUI models (list and combo boxes, scroll bars, part models): backslashes
// doubled, line feeds as a backslash and n, double quotes with a backslash before them.
std::string EscapeControlDumpText(const std::string& text);
// A font colour from three definition-tree elements (red, green, blue), clamped, alpha 255.
common::Color ReadControlColor(const common::CEXTreeReader& tree, const std::string& key);

class CGUIListBoxModel {
 public:
  CGUIListBoxModel();
  virtual ~CGUIListBoxModel() = default;

  void SetCGName(const std::string& name);
  void SetCharSpriteProperty(const CCharSpriteProperty& property);
  // At clamp(index, 0, count).
  void InsertItem(int32_t index, const std::string& text);
  void AddItem(const std::string& text);
  // An index outside the list changes nothing; otherwise notifies, also for the same text.
  void SetItem(int32_t index, const std::string& text);
  // Erases the item and selects the one before it (-1 for the first), whatever the selection.
  void RemoveItem(int32_t index);
  void ClearItems();
  // max(min(i, count - 1), -1); no notice.
  void SetSelectedIndex(int32_t index);
  // "" outside the list.
  std::string GetItem(int32_t index) const;
  int32_t GetItemCount() const { return int32_t(items.size()); }

  // The script's stores: a negative size is ignored; a line height below 1 becomes 1.
  void SetSize(int32_t newWidth, int32_t newHeight);
  void SetLineHeight(int32_t value);
  void SetMargin(int32_t x, int32_t y);
  void SetCharSpace(int32_t value);

  // The record has no version. Items read are appended to those held. False at the first short
  // read (an item count larger than the bytes left fails before anything is sized), keeping
  // what was read. A line height below 1 from a record or a tree is raised to 1.
  bool Save(fileimage::CFileImageMaker& writer) const;
  bool Load(fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(IEXTreeReader* node);
  bool DumpText(const std::string& indent, std::string& out) const;

  void Notify();

  int32_t width = 200;
  int32_t lineHeight = 16;
  int32_t height = 150;
  int32_t marginX = 8;
  int32_t marginY = 2;
  std::string cgName;
  int32_t scrollPosition = 0;
  CCharSpriteProperty charProperty;
  std::vector<std::string> items;
  int32_t selectedIndex = -1;
  int32_t charSpace = 0;
  // Told after every effective change (the view); null for nobody.
  IUpdateEvent* updateTarget = nullptr;
  void SetListener(IUpdateEvent* target) { updateTarget = target; }
};

}  // namespace partsengine

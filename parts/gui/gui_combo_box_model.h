// The state of a combo box: outer size (its 16-pixel drop button included), the text inset, the
// box CG, the text shown, its font and the character spacing. The combo box keeps no list: its
// clicks go to the owner, and the script puts the chosen text in.
#pragma once

#include <cstdint>
#include <string>

#include "parts/core/text_decoration.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class IUpdateEvent;

class CGUIComboBoxModel {
 public:
  CGUIComboBoxModel();
  virtual ~CGUIComboBoxModel() = default;

  // Each compares first and notifies only on a change.
  void SetCGName(const std::string& name);
  void SetText(const std::string& value);
  void SetCharSpriteProperty(const CCharSpriteProperty& property);
  void SetSize(int32_t newWidth, int32_t newHeight);
  void SetMargin(int32_t x, int32_t y);
  void SetCharSpace(int32_t value);

  // The record has no version; false at the first short read, keeping what was read.
  bool Save(fileimage::CFileImageMaker& writer) const;
  bool Load(fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(IEXTreeReader* node);
  bool DumpText(const std::string& indent, std::string& out) const;

  void Notify();

  int32_t width = 200;
  int32_t height = 16;
  int32_t marginX = 8;
  int32_t marginY = 2;
  std::string cgName;
  std::string text;
  CCharSpriteProperty charProperty;
  int32_t charSpace = 0;
  // Told after every effective change (the view); null for nobody.
  IUpdateEvent* updateTarget = nullptr;
  void SetListener(IUpdateEvent* target) { updateTarget = target; }
};

}  // namespace partsengine

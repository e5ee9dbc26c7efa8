// Feeds arbitrary bytes to the record loaders of the layout box, scroll bar, list box and combo
// box models. The first byte picks the control and, for the versioned records, the version. A
// record that loads must save to bytes that load again and save the same; whatever was read, the
// scroll-bar geometry and a list box's row count stay defined.
#include <cstdint>
#include <vector>

#include "foundation/fileimage.h"
#include "parts/gui/gui_combo_box_model.h"
#include "parts/gui/gui_layout_box.h"
#include "parts/gui/gui_list_box_model.h"
#include "parts/gui/gui_scrollbar_model.h"

namespace {

// Load, save, load again, save again: the two saves agree.
template <class Model, class LoadFn>
void CheckRoundTrip(Model& model, const LoadFn& load) {
  fileimage::CFileImageMaker first;
  model.Save(first);
  Model again;
  fileimage::CFileImageAnalyser reread(first.GetBytes());
  if (!load(again, reread)) __builtin_trap();
  fileimage::CFileImageMaker second;
  again.Save(second);
  if (first.GetBytes() != second.GetBytes()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] & 0x3;
  const int32_t version = (data[0] >> 2) & 0x7;
  fileimage::CFileImageAnalyser reader(data + 1, size - 1);
  switch (kind) {
    case 0: {
      partsengine::CGUILayoutBoxModel model;
      if (model.Load(version, reader) && version >= 4) {
        CheckRoundTrip(model, [](auto& m, auto& r) { return m.Load(4, r); });
      }
      break;
    }
    case 1: {
      partsengine::CGUIScrollbarModel model;
      if (model.Load(version, reader) && version >= 2) {
        CheckRoundTrip(model, [](auto& m, auto& r) { return m.Load(2, r); });
      }
      const int32_t bar = model.ComputeDefaultBarLength();
      model.ComputeBarOffset(bar);
      float rate = 0;
      if (model.RateForTrackPress(int32_t(size), 0.0f, bar, rate)) model.SetRange(rate);
      if (model.RateForDrag(int32_t(size), 7, model.rate, bar, rate)) model.SetRange(rate);
      model.SetValue(model.position);
      break;
    }
    case 2: {
      partsengine::CGUIListBoxModel model;
      const bool loaded = model.Load(reader);
      if (model.lineHeight < 1) __builtin_trap();
      if (loaded) {
        CheckRoundTrip(model, [](auto& m, auto& r) { return m.Load(r); });
      }
      model.SetSelectedIndex(model.selectedIndex);
      model.RemoveItem(model.selectedIndex);
      break;
    }
    default: {
      partsengine::CGUIComboBoxModel model;
      if (model.Load(reader)) {
        CheckRoundTrip(model, [](auto& m, auto& r) { return m.Load(r); });
      }
      break;
    }
  }
  return 0;
}

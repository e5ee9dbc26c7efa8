// The state of a scroll bar: its geometry (length along the scroll axis, width across it, the
// sizes of the two arrow buttons), an integer scroll range (total amount, display amount,
// position) with a rate from 0 to 1 that describes the same position, the step of the arrow
// buttons, and the CG and flat names from which the four pieces derive their own names. The
// view listens and rebuilds after each change.
#pragma once

#include <cstdint>
#include <string>

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class IUpdateEvent;

class CGUIScrollbarModel {
 public:
  virtual ~CGUIScrollbarModel() = default;

  // max(total - display, 0), limited to the 32-bit range.
  int32_t GetMaxPosition() const;

  // Clamps the position to 0..maximum and derives the rate (1.0 when the maximum is 0); stores
  // and notifies when either differs.
  void SetValue(int32_t position);
  // Clamps the rate to 0..1 (not a number: 1.0) and derives the position from it; the rate kept
  // is the clamped one given. Stores and notifies when either differs.
  void SetRange(float rate);
  // Store the name, rebuild the four derived names and notify, when the name differs.
  void SetCGName(const std::string& name);
  void SetFlatName(const std::string& name);
  // Store the button name and notify, when it differs; the derived names stay.
  void SetPrevButtonName(const std::string& name);
  void SetNextButtonName(const std::string& name);

  // The script's direct stores: geometry notifies once per changed value; the total and display
  // amounts re-clamp the position through SetValue, then notify; the click step does not notify.
  void SetSize(int32_t length, int32_t width);
  void SetPrevButtonSize(int32_t size);
  void SetNextButtonSize(int32_t size);
  void SetTotal(int32_t amount);
  void SetDisplay(int32_t amount);
  void SetButtonStep(int32_t step) { buttonStep = step; }

  // ---- geometry and pointer arithmetic of the view ----
  static constexpr int32_t kMinBarLength = 16;
  // Length minus both button sizes, limited to the 32-bit range.
  int32_t GetTrackLength() const;
  // The bar length without a CG or flat: 0 when nothing scrolls; otherwise the track share of
  // the display amount, raised to the minimum. A total of 0 or less (which can come only from a
  // record or a definition) gives the minimum rather than a division by it.
  int32_t ComputeDefaultBarLength() const;
  // How far the bar sits from the track's start: max(trunc((track - bar) * rate), 0).
  int32_t ComputeBarOffset(int32_t barLength) const;
  // The rate that puts the bar's centre at a press on the track, and the rate after a drag from
  // the press coordinate. False, with the rate untouched, when the bar fills the track (the
  // free travel of the bar is 0 or less) so that nothing would divide by it.
  bool RateForTrackPress(int32_t press, float trackOrigin, int32_t barLength, float& out) const;
  bool RateForDrag(int32_t cursor, int32_t press, float rateAtPress, int32_t barLength,
                   float& out) const;

  // Record: nine numbers (the rate as raw float bits), the CG name and, from version 2, the flat
  // name. Values are taken as they are; false at the first short read, keeping what was read.
  bool Save(fileimage::CFileImageMaker& writer) const;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(IEXTreeReader* node);
  bool DumpText(const std::string& indent, std::string& out) const;

  void Notify();

  std::string prevButtonName;
  std::string nextButtonName;
  int32_t length = 256;
  int32_t width = 24;
  int32_t prevButtonSize = 24;
  int32_t nextButtonSize = 24;
  int32_t total = 100;
  int32_t display = 1;
  int32_t position = 0;
  float rate = 0.0f;
  int32_t buttonStep = 1;
  std::string cgName;
  std::string prevButtonCGName, nextButtonCGName, barCGName, trackCGName;
  std::string flatName;
  std::string prevButtonFlatName, nextButtonFlatName, barFlatName, trackFlatName;
  // Told after every effective change (the view); null for nobody.
  IUpdateEvent* listener = nullptr;
  void SetListener(IUpdateEvent* target) { listener = target; }
};

}  // namespace partsengine

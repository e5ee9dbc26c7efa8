// The breakpoint list: every breakpoint of the debugger in insertion order, one row each with its
// label, the selection in dark red, and the context menu of the list's commands. The trace
// callback asks it whether the VM stops, so TestBreak first looks the address up in the set of
// breakpoint addresses (one bit test) and only then walks the list; the VM's debug loop tests
// the same set itself before calling the callback while it runs to a breakpoint.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "debugger/breakpoint.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/text_view.h"
#include "platform/win_types.h"
#include "vm/trace_address_set.h"

namespace xvanalysis {

class CSourceWnd;

class CBPWnd : public CTextChildWnd {
 public:
  static constexpr CColour kSelectionBackground{128, 0, 0};
  static constexpr CColour kSelectionText{255, 255, 255};
  static constexpr uint32_t kPauseResumeCommand = 42014;
  static constexpr uint32_t kConditionCommand = 42015;
  static constexpr uint32_t kDeleteCommand = 42016;
  static constexpr uint32_t kDeleteAllCommand = 42012;

  CBPWnd();
  ~CBPWnd() override;

  bool Attach(HWND parent, HINSTANCE instance);
  void ToggleBreakPoint(int32_t fileIndex, int32_t line, uint32_t codeAddress);
  bool HasBreakPoint(int32_t fileIndex, int32_t line) const;
  // Whether the VM stops at the address, and where (file and 0-based line).
  bool TestBreak(uint32_t codeAddress, int32_t* fileIndex, int32_t* line);
  // Whether a breakpoint, enabled or not, is at the address (one bit test, inline: the trace
  // callback asks it before TestBreak).
  bool MayBreakAt(uint32_t codeAddress) const { return addresses_.Contains(codeAddress); }
  // The addresses of every breakpoint, kept up to date by every change of the list.
  const brelvm::CTraceAddressSet& Addresses() const { return addresses_; }
  void DeleteAll();
  // The condition dialog for the selected breakpoint (nothing without a selection).
  void EditCondition();
  // Command 42014 and 42016 on the selected breakpoint; false without a selection.
  bool ToggleSelectedEnabled();
  bool DeleteSelected();

  void SetSourceWindow(CSourceWnd* source) { sourceWnd_ = source; }
  void SetCommandWindow(HWND window) { commandWindow_ = window; }

  int32_t GetCount() const { return int32_t(breakPoints_.size()); }
  const CBreakPoint& GetBreakPoint(int32_t i) const { return breakPoints_[size_t(i)]; }
  int32_t GetSelected() const { return selected_; }
  void SetSelected(int32_t row) { selected_ = row; }
  int32_t GetWidestLabel() const { return widestLabel_; }
  platform::HMENU PopupMenu() const { return popup_; }
  // The context menu's items for a selection (command, UTF-8 text; 0 a separator).
  static std::vector<std::pair<uint32_t, const char*>> MenuItems(bool breakPointSelected);

  int32_t GetLineCount() override { return GetCount(); }
  int32_t GetMaxColumns() override { return widestLabel_; }
  int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) override;
  void FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left, int32_t right,
                          int32_t top, int32_t bottom) override;

  void PreCreate() override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

 private:
  void RebuildAddresses();
  void Repaint();
  int32_t RowFromLParam(LPARAM lParam) const;

  std::vector<CBreakPoint> breakPoints_;
  // Every breakpoint's address: the test at an instruction costs one bit test whether 0 or 1,000
  // breakpoints are set.
  brelvm::CTraceAddressSet addresses_;
  int32_t widestLabel_ = 0;
  int32_t selected_ = -1;
  CSourceWnd* sourceWnd_ = nullptr;
  HINSTANCE instance_ = nullptr;
  HWND commandWindow_ = nullptr;
  platform::HMENU popup_ = nullptr;
  CDebuggerSourceNames names_;
};

}  // namespace xvanalysis

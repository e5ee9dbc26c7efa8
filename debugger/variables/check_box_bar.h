// The viewer's group bar: one check box per variable group, 150 pixels apart, under the toolbar.
// A cleared box hides that group's globals at once; a click on a box toggles it and tells the
// parent (WM_COMMAND 400), which brings up the globals tab.
//
// The flags are kept in the settings store under a key of their own (kGroupsKey), one value per
// group named by the group's name (1 shown, 0 hidden; a missing value is shown), so a group can
// be named like any of the viewer's window values or search texts without sharing them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/variables/viewer_window.h"

namespace xvvariable {

class CVarDocument;

class CCheckBoxWindow : public CWindow {
 public:
  static constexpr int32_t kBoxWidth = 150;
  static constexpr int32_t kBoxHeight = 20;
  static constexpr uint32_t kFirstBoxId = 400;
  static constexpr const char* kGroupsKey = "Software\\Tolvane\\QuenIDE\\XvVariable\\Groups";

  // Reads every group's flag into the document (the shown globals rebuilt, the filter kept) and
  // makes the bar as a child of `parentWindow`.
  bool Create(HINSTANCE module, HWND parentWindow, CVarDocument* document);

  LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  // Writes every group's flag; does not end the message loop.
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  int32_t BoxCount() const { return int32_t(checked_.size()); }
  bool IsChecked(int32_t box) const;
  // The box under a client point, or -1.
  int32_t BoxAt(int32_t clientX, int32_t clientY) const;

 private:
  void SaveFlags() const;

  CVarDocument* document_ = nullptr;
  std::vector<bool> checked_;
  int32_t height_ = kBoxHeight;
};

}  // namespace xvvariable

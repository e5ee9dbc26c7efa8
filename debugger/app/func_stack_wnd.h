// The call stack: a snapshot of the script's call levels taken at every view update (outermost
// first, the current function last), each with the function's name as the script file holds it
// and its display form, and the list window that shows the display names and jumps to a
// function's source line.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debugger/debug_vm.h"
#include "debugger/framework/text_view.h"
#include "platform/win_types.h"

class IDebugFile;

namespace xvanalysis {

class CSourceWnd;

class CFuncStackInfo {
 public:
  virtual ~CFuncStackInfo() = default;
  // Binds the VM's debug views: true when the VM gives the debug, page and file views.
  bool Bind(brelvm::IVM* vm);
  // Binds a view already open (the debugger's own).
  bool Bind(const CDebugVM& vm);
  // The snapshot of the call levels; both lists empty at the shallowest depth.
  void Update();
  // The name with "@" forms written as "::" (a constructor, destructor or "!" form repeats the
  // owner's name); double-byte characters are copied whole.
  static std::string MakeDisplayName(std::string_view name);

  const std::vector<std::string>& Names() const { return names_; }
  const std::vector<std::string>& DisplayNames() const { return displayNames_; }

 private:
  CDebugVM vm_;
  std::vector<std::string> names_;
  std::vector<std::string> displayNames_;
};

class CFuncStackWnd : public CTextChildWnd {
 public:
  static constexpr CColour kRowBackground{255, 255, 255};
  static constexpr CColour kSelectionBackground{192, 192, 255};
  static constexpr uint32_t kOpenSourceCommand = 42021;

  CFuncStackWnd();
  ~CFuncStackWnd() override;

  bool Attach(HWND parent, HINSTANCE instance);
  void SetStack(const CFuncStackInfo& info);
  void SetDebugFile(IDebugFile* file) { debugFile_ = file; }
  void SetSourceWindow(CSourceWnd* source) { sourceWnd_ = source; }
  void SetCommandWindow(HWND window) { commandWindow_ = window; }

  const std::vector<std::pair<std::string, std::string>>& Rows() const { return rows_; }
  int32_t GetSelected() const { return selected_; }
  platform::HMENU PopupMenu() const { return popup_; }

  int32_t GetLineCount() override { return int32_t(rows_.size()); }
  int32_t GetMaxColumns() override { return 80; }
  int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) override;
  void FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left, int32_t right,
                          int32_t top, int32_t bottom) override;

  void PreCreate() override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

 private:
  // The source file index and 1-based line of a row's function; false when unknown.
  bool FindSource(int32_t row, int32_t* fileIndex, int32_t* line) const;
  int32_t RowFromLParam(LPARAM lParam) const;
  void Repaint();

  IDebugFile* debugFile_ = nullptr;
  std::vector<std::pair<std::string, std::string>> rows_;
  int32_t selected_ = -1;
  CSourceWnd* sourceWnd_ = nullptr;
  HWND commandWindow_ = nullptr;
  platform::HMENU popup_ = nullptr;
};

}  // namespace xvanalysis

// The four list windows of the variable viewer's left pane, in tab order: every entry of the
// VM's page table, the shown globals, the running function's variables and the function stack.
// Selecting a row that refers to a page opens it in the page view with a new history; a double
// click on an int, float, string or bool edits it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/variables/var_wnd.h"

namespace xvvariable {

class CRootVarWnd : public CVarWnd {
 public:
  static const std::string& Caption();  // "ﾙｰﾄ"
  int32_t GetLineCount() override;
  int32_t GetMaxColumns() override { return pageTextWidth + 21; }
  int32_t DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) override;
  bool SelectRow(int32_t row) override;
  bool ActivateRow(HWND window, int32_t row) override;
  void UpdateColumnWidths() override;
  // The item is a page number: a string page's text is edited.
  bool GetRowValue(int32_t item, int32_t& type, int32_t& value) override;
  bool SetRowValue(int32_t, int32_t) override { return false; }

  int32_t pageTextWidth = 0;
};

class CGlobalVarWnd : public CVarWnd {
 public:
  static const std::string& Caption();  // "ｸﾞﾛｰﾊﾞﾙ"
  int32_t GetLineCount() override;
  int32_t GetMaxColumns() override;
  int32_t DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) override;
  bool SelectRow(int32_t row) override;
  bool ActivateRow(HWND window, int32_t row) override;
  void UpdateColumnWidths() override;
  // The items are global indices, not rows.
  bool GetRowValue(int32_t global, int32_t& type, int32_t& value) override;
  bool SetRowValue(int32_t global, int32_t value) override;
  // The global of a row; -1 outside the shown list.
  int32_t GlobalOfRow(int32_t row);

  int32_t valueWidth = 0;
  bool showTypeNames = true;

 private:
  // The string globals, whose texts the value width also depends on; kept per global count.
  std::vector<int32_t> stringGlobals_;
  int32_t knownGlobalCount_ = -1;
  CWidthKey widthKey_;
};

class CCurrentFuncVarWnd : public CVarWnd {
 public:
  static const std::string& Caption();  // "ｶﾚﾝﾄ関数"
  int32_t GetLineCount() override;
  int32_t GetMaxColumns() override { return typeWidth + nameWidth + valueWidth + 4; }
  int32_t DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) override;
  bool SelectRow(int32_t row) override;
  bool ActivateRow(HWND window, int32_t row) override;
  void UpdateColumnWidths() override;
  bool GetRowValue(int32_t row, int32_t& type, int32_t& value) override;
  bool SetRowValue(int32_t row, int32_t value) override;

  int32_t typeWidth = 0, nameWidth = 0, valueWidth = 0;

 private:
  int32_t VariableType(int32_t row);
};

class CFuncStackVarWnd : public CVarWnd {
 public:
  static const std::string& Caption();  // "関数ｽﾀｯｸ"
  int32_t GetLineCount() override;
  int32_t GetMaxColumns() override { return nameWidth; }
  int32_t DrawLine(ITextCanvas& canvas, int32_t row, int32_t x, int32_t y) override;
  bool SelectRow(int32_t row) override;
  bool ActivateRow(HWND, int32_t) override { return false; }
  bool OnRowRightClick(int32_t row) override;
  void UpdateColumnWidths() override;
  bool GetRowValue(int32_t, int32_t&, int32_t&) override { return false; }
  bool SetRowValue(int32_t, int32_t) override { return false; }
  // Opens the object page the call of the row runs on, if it has one.
  bool ShowFrameObject(int32_t row);

  int32_t nameWidth = 0;
};

}  // namespace xvvariable

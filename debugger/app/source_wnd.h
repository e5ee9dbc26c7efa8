// The debugger's source window: the text of every source file of the debug-information file,
// with comment areas, the execution line, the highlighted line and breakpoint lines in their row
// colours, red underlines under the variable occurrences the debug file lists, a line under the
// clicked row, and a balloon with the value of the variable under the mouse.
//
// Sources come from the debug file, so every index into its lists is checked and a text is never
// read past its stored size. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/debug_vm.h"
#include "debugger/framework/text_view.h"
#include "debugger/framework/tool_bar.h"

class IDebugFile;
class IDebugFileVarSource;
class IMemory;

namespace xvanalysis {

class CBPWnd;

// One comment: the bytes begin <= i < end of the text.
class CCommentArea {
 public:
  CCommentArea(size_t b, size_t e) : begin(b), end(e) {}
  virtual ~CCommentArea() = default;
  size_t begin = 0, end = 0;
};

// The comment areas of a text whose lines end in NUL bytes, in text order: "//" to after the NUL
// ending its line, "/*" to after the next "*/" across lines; a lead byte and its next byte are one
// character; an unclosed "/*" ends the scan; nothing is read at or past `size`.
std::vector<CCommentArea> FindCommentAreas(const char* text, size_t size);

class CSourceInfo {
 public:
  virtual ~CSourceInfo() = default;
  // The stored bytes of `size` (a last NUL is the stored terminator and is dropped); false for
  // no bytes. The text gets a NUL of its own, is split into lines and scanned for comments.
  bool Load(const std::string& name, const uint8_t* data, size_t size);
  bool IsInComment(size_t position) const;

  CTextMemory text;
  std::vector<CCommentArea> comments;
};

// The value balloon's model: the colour by occurrence kind, the lines and the size.
class CBalloonHelp {
 public:
  static constexpr int32_t kLineHeight = 12;
  static constexpr int32_t kMargin = 2;
  static constexpr int32_t kOffset = 20;
  static constexpr CColour kBackgrounds[5] = {
      {255, 255, 224}, {255, 224, 255}, {255, 224, 224}, {224, 255, 255}, {224, 255, 224}};

  virtual ~CBalloonHelp() = default;
  // Shows (or moves and refills) the balloon for a client point of the owner.
  void Show(int32_t cursorX, int32_t cursorY, const std::string& text);
  void Update(int32_t cursorX, int32_t cursorY, const std::string& text) {
    Show(cursorX, cursorY, text);
  }
  void Hide() { shown_ = false; }
  bool IsShown() const { return shown_; }
  // The text split at LF, double-byte aware; a last empty piece is no line.
  static std::vector<std::string> SplitLines(std::string_view text);
  void Draw(ITextCanvas& canvas) const;

  int32_t colourIndex = 0;
  const std::string& GetText() const { return text_; }
  const std::vector<std::string>& GetLines() const { return lines_; }
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  bool shown_ = false;
  std::string text_;
  std::vector<std::string> lines_;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

class CSourceWnd : public CTextChildWnd {
 public:
  static constexpr CColour kExecutionBackground{128, 128, 255};
  static constexpr CColour kMarkedText{255, 255, 255};
  static constexpr CColour kBreakPointBackground{128, 0, 0};
  static constexpr CColour kHighlightBackground{192, 192, 255};
  static constexpr CColour kUnderline{255, 0, 0};
  // The popup menu's commands (they reach the main window).
  static constexpr uint32_t kToggleBreakPointCommand = 42011;
  static constexpr uint32_t kRunToCommand = 42013;
  static constexpr uint32_t kOpenSourceCommand = 42021;

  CSourceWnd();
  ~CSourceWnd() override;

  // Empties the sources, destroys an earlier window and creates this one.
  bool Attach(HWND parent, HINSTANCE instance);
  // The text from the debug file; false (nothing added) for no text or an empty one.
  bool AddSource(const std::string& name, IMemory* text);
  bool AddSource(const std::string& name, std::string_view bytes);
  void ShowLine(int32_t fileIndex, int32_t line);
  void EnsureLineVisible(int32_t line);
  void Relayout();
  // The first occurrence of the shown file under a client point, or null.
  IDebugFileVarSource* HitTestVariable(int32_t x, int32_t y);

  void SetBreakPointList(CBPWnd* list) { bpWnd_ = list; }
  void SetStatusBar(CStatusWnd* status) { statusBar_ = status; }
  void SetDebugFile(IDebugFile* file) { debugFile_ = file; }
  void SetVM(CDebugVM* vm) { vm_ = vm; }
  // Where the popup menu's commands go (the main window); null: this window itself.
  void SetCommandWindow(HWND window) { commandWindow_ = window; }
  CDebugVM* GetVM() const { return vm_; }

  int32_t GetSourceCount() const { return int32_t(sources_.size()); }
  const CSourceInfo* GetSource(int32_t fileIndex) const;
  int32_t ClickedColumn() const { return clickedColumn_; }
  int32_t ClickedRow() const { return clickedRow_; }
  int32_t HighlightedFile() const { return highlightedFile_; }
  int32_t HighlightedLine() const { return highlightedLine_; }
  const CBalloonHelp& Balloon() const { return balloon_; }
  platform::HMENU PopupMenu() const { return popup_; }

  // The background and text colour of a row of the shown file; `marked` tells whether the text
  // takes the marked colour.
  CColour RowBackground(int32_t row, bool* marked) const;
  // Cells to pixels for underlines and the hit test: c × H / 2 − M − h.
  int32_t UnderlineX(int32_t column) const;

  int32_t GetLineCount() override;
  int32_t GetMaxColumns() override;
  int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) override;
  void AfterPaint(ITextCanvas& canvas) override;
  void FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left, int32_t right,
                          int32_t top, int32_t bottom) override;
  bool IsKeyword(std::string_view token) override;
  bool IsCommentAt(const char* at) override;

  void PreCreate() override;
  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  // What a double click on a variable would open in the variable viewer: its two numbers (page
  // and slot of the value); set by the viewer link, which a later layer supplies.
  using OpenVariable = bool (*)(void* context, int32_t page, int32_t slot);
  void SetVariableOpener(OpenVariable open, void* context) {
    openVariable_ = open;
    openContext_ = context;
  }
  // The opener of every source window that has none of its own: the variable viewer enters it
  // when it is made and removes it (null) when it goes.
  static void SetDefaultVariableOpener(OpenVariable open, void* context);

 private:
  struct DefaultVariableOpener {
    OpenVariable open = nullptr;
    void* context = nullptr;
  };
  static DefaultVariableOpener& DefaultOpener();
  const CSourceInfo* ShownSource() const;
  void StoreClick(HWND hwnd, LPARAM lParam);
  void Repaint(HWND hwnd);
  void DestroySources();

  CBPWnd* bpWnd_ = nullptr;
  CStatusWnd* statusBar_ = nullptr;
  IDebugFile* debugFile_ = nullptr;
  CDebugVM* vm_ = nullptr;
  HWND commandWindow_ = nullptr;
  CBalloonHelp balloon_;
  int32_t clickedColumn_ = -1, clickedRow_ = -1;
  int32_t highlightedFile_ = -1, highlightedLine_ = -1;
  std::vector<std::unique_ptr<CSourceInfo>> sources_;
  HINSTANCE instance_ = nullptr;
  platform::HMENU popup_ = nullptr;
  OpenVariable openVariable_ = nullptr;
  void* openContext_ = nullptr;
};

// A popup of (command, UTF-8 text) items, id 0 a separator, texts in code page 932.
platform::HMENU MakePopupMenu(const std::vector<std::pair<uint32_t, const char*>>& items);

}  // namespace xvanalysis

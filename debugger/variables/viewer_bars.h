// The variable viewer's status bar (its control identifier, the text last set on it, and the
// values that text is built from: the VM heap's memory in use, the current function, the
// selected object) and its three-button toolbar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/framework/tool_bar.h"

namespace xvvariable {

class CStatusWnd {
 public:
  static constexpr int32_t kControlId = 43010;
  // Pixels of a half-width cell of the drawn text.
  static constexpr int32_t kCellPixels = 8;
  // A piece of the text in its own code page: the viewer's labels are Japanese (932), the names
  // between them come from the engine (936).
  struct Run {
    std::string text;
    platform::CodePage codePage = platform::CodePage::Gbk;
  };
  virtual ~CStatusWnd() = default;

  // Engine text: one piece of code page 936.
  void SetText(std::string engineText) { SetRuns({{std::move(engineText), platform::CodePage::Gbk}}); }
  // The pieces in order; the text is their bytes joined.
  void SetRuns(std::vector<Run> runs);
  const std::string& GetText() const { return text_; }
  const std::vector<Run>& Runs() const { return runs_; }
  // The pieces one after another from (left, top), each in its code page.
  void Draw(xvanalysis::ITextCanvas& canvas, int32_t left, int32_t top) const;

 private:
  std::string text_;
  std::vector<Run> runs_;
};

class CStatusBar {
 public:
  // Builds "ﾒﾓﾘ使用量 %d KB, ｶﾚﾝﾄ関数 = …[, ｵﾌﾞｼﾞｪｸﾄ = …]" and shows it.
  void Update();

  CStatusWnd statusWindow;
  int32_t changed = 0;
  int32_t memoryUsed = 0;
  std::string currentFunction;  // engine text
  std::string object;           // engine text
};

// Resume, pause, and the type names of the global objects on or off.
class CToolBar {
 public:
  static constexpr int32_t kBitmapResource = 304;
  virtual ~CToolBar() = default;

  bool Create(platform::HWND parent, void* instance);
  // A button by its command; a disabled button ignores clicks. Every button starts enabled.
  void EnableButton(int32_t command, bool enabled);
  bool IsButtonEnabled(int32_t command) const;
  // A click at a point of the bar: the command of an enabled button goes to the parent.
  bool Click(int32_t x, int32_t y) const;

  const xvanalysis::CToolBarModel& Model() const { return model_; }
  // The bar drawn with the viewer's toolbar bitmap: a disabled button greyed, a raised frame
  // around the button `hot` (-1 for none).
  void Draw(xvanalysis::ITextCanvas& canvas, int32_t width, int32_t hot) const {
    model_.Draw(canvas, 0, 0, width, xvanalysis::ToolBarBitmap(kBitmapResource), hot);
  }
  platform::HWND Parent() const { return parent_; }

 private:
  xvanalysis::CToolBarModel model_;
  platform::HWND parent_ = nullptr;
};

}  // namespace xvvariable

// The variable viewer's status text and toolbar.
#include "debugger/variables/viewer_bars.h"

#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace xvvariable {

void CStatusWnd::SetRuns(std::vector<Run> runs) {
  text_.clear();
  // The text is joined before the runs are moved away, since the move empties the parameter.
  for (const Run& run : runs) text_ += run.text;
  runs_ = std::move(runs);
}

void CStatusWnd::Draw(xvanalysis::ITextCanvas& canvas, int32_t left, int32_t top) const {
  int32_t x = left;
  for (const Run& run : runs_) {
    if (run.text.empty()) continue;
    canvas.DrawTextIn(x, top, run.text, run.codePage, xvanalysis::kTextBlack);
    // Cells are counted in the run's own code page, which decides which bytes form one character.
    // A run of 5 cells drawn at x = 4 puts the next one at 44.
    x += xvanalysis::CellCount(run.text, run.codePage) * kCellPixels;
  }
}

void CStatusBar::Update() {
  constexpr platform::CodePage kLabels = platform::CodePage::ShiftJis;
  constexpr platform::CodePage kEngine = platform::CodePage::Gbk;
  // Integer division truncating toward zero, as the memory count is signed.
  std::vector<CStatusWnd::Run> runs;
  // Labels and engine names go into separate runs because one code page cannot decode both. 2047
  // bytes show as 1 KB.
  runs.push_back({FormatToString(ENGINE_TEXT_932("ﾒﾓﾘ使用量 %d KB"), memoryUsed / 1024) +
                      ENGINE_TEXT_932(", ｶﾚﾝﾄ関数 = "),
                  kLabels});
  if (!currentFunction.empty()) {
    runs.push_back({currentFunction, kEngine});
  } else {
    runs.push_back({ENGINE_TEXT_932("???"), kLabels});
  }
  // With no object selected both the label and the name are left out, whereas a missing function
  // keeps its label.
  if (!object.empty()) {
    runs.push_back({ENGINE_TEXT_932(", ｵﾌﾞｼﾞｪｸﾄ = "), kLabels});
    runs.push_back({object, kEngine});
  }
  statusWindow.SetRuns(std::move(runs));
  changed = 0;
}

bool CToolBar::Create(platform::HWND parent, void*) {
  parent_ = parent;
  std::vector<xvanalysis::CToolBarRecord> records(3);
  const char* tooltips[] = {"ＶＭの再開", "ＶＭの一時停止", "グローバルオブジェクトの型名の表示on/off"};
  for (int32_t i = 0; i < 3; ++i) {
    records[size_t(i)].valid = true;
    records[size_t(i)].bitmap = i;
    // Yields 43006, 43007 and 43008, which must stay equal to CApp's resume, pause and type-name
    // commands: OnCommand receives these numbers.
    records[size_t(i)].command = 43006 + i;
    records[size_t(i)].tooltip = common::TextFromUtf8(tooltips[i]);
  }
  model_.Build(records);
  for (int32_t i = 0; i < 3; ++i) model_.EnableButton(43006 + i, true);
  return true;
}

void CToolBar::EnableButton(int32_t command, bool enabled) {
  model_.EnableButton(command, enabled);
}

bool CToolBar::IsButtonEnabled(int32_t command) const {
  return model_.IsButtonEnabled(command);
}

bool CToolBar::Click(int32_t x, int32_t y) const {
  const int32_t hit = model_.HitTest(x, y);
  if (hit < 0) return false;
  const xvanalysis::CToolBarButton& button = model_.Buttons()[size_t(hit)];
  // Checked before the model sees the click, so a disabled button sends nothing to the parent.
  if (button.separator || !IsButtonEnabled(button.command)) return false;
  return model_.Click(parent_, x, y);
}

}  // namespace xvvariable

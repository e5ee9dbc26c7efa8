// The viewer's search over the shown globals (dialog 303): the search text, the upward and
// downward steps of the globals window's selection with their wrap rules, and the history of 16
// search texts kept in the settings store ("Search00" to "Search15" under the viewer's key).
//
// The combo box is kept as its list and its edit field: a history read back is added in sorted
// order (the list is sorted), a found text goes to the top. History texts are engine text; the
// store holds them as UTF-8. A stored text is cut to the field's size at a character boundary.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xvvariable {

class CGlobalVarWnd;
class CVarDocument;

class CSearchDlg {
 public:
  static constexpr uint32_t kUpCommand = 4003;
  static constexpr uint32_t kDownCommand = 4004;
  static constexpr uint32_t kCancelCommand = 2;
  static constexpr int32_t kHistoryCount = 16;
  static constexpr size_t kMaxText = 16383;
  static constexpr const char* kSettingsKey = "Software\\Tolvane\\QuenIDE\\XvVariable";

  CSearchDlg(CVarDocument* document, CGlobalVarWnd* globals)
      : document_(document), globals_(globals) {}

  // Reads the history: the non-empty texts into the sorted list; Search00, when not empty, into
  // the edit field.
  void LoadHistory();
  // Writes the 16 values: list item i, or an empty text past the list's end.
  void SaveHistory() const;
  // The two search buttons and the cancel button (which saves the history); false for cancel,
  // which ends the dialog.
  bool OnCommand(uint32_t command);
  // A search from the edit field's text: the row found (then selected), or -1 after the end
  // message "検索終了しました".
  int32_t Search(bool upward);
  void OnFound(const std::string& text, int32_t row);

  // The combo box.
  void SetEditText(std::string text) { edit_ = CutText(text); }
  const std::string& EditText() const { return edit_; }
  const std::vector<std::string>& Items() const { return items_; }
  bool GetItemText(int32_t index, std::string& text) const;

  static std::string CutText(const std::string& text);

 private:
  // Adds a text to the list in byte order, as a sorted list does.
  void AddSorted(std::string text);

  CVarDocument* document_;
  CGlobalVarWnd* globals_;
  std::vector<std::string> items_;
  std::string edit_;
};

}  // namespace xvvariable

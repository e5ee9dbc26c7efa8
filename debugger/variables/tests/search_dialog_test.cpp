// The globals search: the upward and downward steps with their wrap rules and end message, and
// the history of 16 texts kept in the settings store across a reopened dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/variables/free_var_wnd.h"
#include "debugger/variables/search_dialog.h"
#include "debugger/variables/tests/doc_fixture.h"
#include "debugger/variables/var_list_windows.h"
#include "foundation/engine_text.h"
#include "platform/settings_store.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace xvvariable {
namespace {

using testing::FakeDocument;
namespace settings = platform::settings;

constexpr const char* kSearchHeap = R"(
global gAlpha 10
global gBeta 10
global gAlphaToo 10
global other 10
page 0 global : 1 2 3 4
)";

struct SearchRun {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.host()};
  FakeDocument fake{kSearchHeap};
  CFreeVarWnd page;
  CGlobalVarWnd globals;

  SearchRun() {
    fake.WriteGroups({{"gAlpha", "a.plx"}, {"gBeta", "a.plx"}, {"gAlphaToo", "a.plx"},
                      {"other", "a.plx"}});
    EXPECT_TRUE(fake.Open());
    globals.document = &fake.doc;
    globals.pageView = &page;
    page.document = &fake.doc;
    page.pageView = &page;
  }
};

TEST(SearchDialog, UpAndDownWithTheirWrapRules) {
  struct SearchCase {
    const char* what;
    const char* text;
    int32_t selected;
    bool upward;
    int32_t found;  // -1: the end message
  };
  const SearchCase cases[] = {
      {"down without a selection", "Alpha", -1, false, 0},
      {"down from a match", "Alpha", 0, false, 2},
      {"down from the last match", "Alpha", 2, false, -1},
      {"down from the last row", "o", 3, false, -1},
      {"up from the first row starts at the last row", "Alpha", 0, true, 2},
      {"up without a selection starts at the last row", "o", -1, true, 3},
      {"up from a match", "Alpha", 2, true, 0},
      {"up from below the list", "Beta", 40, true, 1},
      {"names are matched case-sensitively", "alpha", -1, false, -1},
      {"a byte sequence anywhere in the name", "aT", -1, false, 2},
  };
  for (const SearchCase& c : cases) {
    SearchRun run;
    CSearchDlg dialog(&run.fake.doc, &run.globals);
    run.globals.selectedRow = c.selected;
    dialog.SetEditText(c.text);
    testsupport::NoticeCapture notices;
    EXPECT_TRUE(dialog.OnCommand(c.upward ? CSearchDlg::kUpCommand : CSearchDlg::kDownCommand));
    const std::vector<std::string>& texts = notices.Notices();
    if (c.found < 0) {
      EXPECT_EQ(run.globals.selectedRow, c.selected) << c.what;
      ASSERT_EQ(texts.size(), 1u) << c.what;
      EXPECT_EQ(texts[0], "検索終了しました") << c.what;
      EXPECT_TRUE(dialog.Items().empty()) << c.what;
    } else {
      EXPECT_EQ(run.globals.selectedRow, c.found) << c.what;
      EXPECT_TRUE(texts.empty()) << c.what;
      EXPECT_EQ(dialog.Items(), (std::vector<std::string>{c.text})) << c.what;
    }
  }
  // An empty text does nothing at all.
  SearchRun run;
  CSearchDlg dialog(&run.fake.doc, &run.globals);
  testsupport::NoticeCapture notices;
  EXPECT_EQ(dialog.Search(false), -1);
  EXPECT_TRUE(notices.Notices().empty());
}

TEST(SearchDialog, HistoryMovesToTopPushesOutAndReopensSorted) {
  SearchRun run;
  {
    CSearchDlg dialog(&run.fake.doc, &run.globals);
    dialog.LoadHistory();
    EXPECT_TRUE(dialog.Items().empty());
    EXPECT_EQ(dialog.EditText(), "");
    // Sixteen finds, newest on top.
    for (int i = 0; i < 16; ++i) dialog.OnFound("t" + std::to_string(i), 0);
    ASSERT_EQ(dialog.Items().size(), 16u);
    EXPECT_EQ(dialog.Items().front(), "t15");
    EXPECT_EQ(dialog.Items().back(), "t0");
    // A text already there moves to the top instead of appearing twice.
    dialog.OnFound("t3", 1);
    ASSERT_EQ(dialog.Items().size(), 16u);
    EXPECT_EQ(dialog.Items().front(), "t3");
    EXPECT_EQ(std::count(dialog.Items().begin(), dialog.Items().end(), "t3"), 1);
    EXPECT_EQ(run.globals.selectedRow, 1);
    // A seventeenth pushes out the last item.
    dialog.OnFound("new", 0);
    ASSERT_EQ(dialog.Items().size(), 16u);
    EXPECT_EQ(dialog.Items().front(), "new");
    EXPECT_EQ(std::find(dialog.Items().begin(), dialog.Items().end(), "t0"), dialog.Items().end());
    EXPECT_EQ(dialog.EditText(), "new");
    std::string item;
    EXPECT_TRUE(dialog.GetItemText(15, item));
    EXPECT_EQ(item, "t1");
    EXPECT_FALSE(dialog.GetItemText(16, item));
    EXPECT_FALSE(dialog.OnCommand(CSearchDlg::kCancelCommand));  // saves, ends the dialog
  }
  // The sixteen values as written, item 0 first.
  EXPECT_EQ(settings::ReadString(settings::Root::CurrentUser, CSearchDlg::kSettingsKey, "Search00"),
            "new");
  EXPECT_EQ(settings::ReadString(settings::Root::CurrentUser, CSearchDlg::kSettingsKey, "Search01"),
            "t3");
  EXPECT_EQ(settings::ReadString(settings::Root::CurrentUser, CSearchDlg::kSettingsKey, "Search15"),
            "t1");
  // Reopened: the list in byte order, the field showing the item that was first.
  CSearchDlg again(&run.fake.doc, &run.globals);
  again.LoadHistory();
  std::vector<std::string> sorted = again.Items();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(again.Items(), sorted);
  EXPECT_EQ(again.Items().size(), 16u);
  EXPECT_EQ(again.EditText(), "new");

  // A shorter list writes empty texts past its end, which read back as no item.
  CSearchDlg few(&run.fake.doc, &run.globals);
  few.OnFound("only", 0);
  few.SaveHistory();
  CSearchDlg read(&run.fake.doc, &run.globals);
  read.LoadHistory();
  EXPECT_EQ(read.Items(), (std::vector<std::string>{"only"}));
}

TEST(SearchDialog, StoredTextsAreCutAtACharacterBoundary) {
  SearchRun run;
  // 16,382 ASCII bytes and a double-byte character: the character would end past the field.
  const std::string longText = std::string(CSearchDlg::kMaxText - 1, 'a') + "中";
  settings::WriteString(settings::Root::CurrentUser, CSearchDlg::kSettingsKey, "Search00", longText);
  settings::WriteString(settings::Root::CurrentUser, CSearchDlg::kSettingsKey, "Search01",
                        std::string(CSearchDlg::kMaxText + 10, 'b'));
  CSearchDlg dialog(&run.fake.doc, &run.globals);
  dialog.LoadHistory();
  ASSERT_EQ(dialog.Items().size(), 2u);
  EXPECT_EQ(dialog.EditText(), std::string(CSearchDlg::kMaxText - 1, 'a'));
  for (const std::string& item : dialog.Items()) EXPECT_LE(item.size(), CSearchDlg::kMaxText);
  // A text that fits keeps its character.
  const std::string fits = std::string(10, 'a') + "中";
  dialog.SetEditText(common::TextFromUtf8(fits));
  EXPECT_EQ(common::TextToUtf8(dialog.EditText()), fits);
}

}  // namespace
}  // namespace xvvariable

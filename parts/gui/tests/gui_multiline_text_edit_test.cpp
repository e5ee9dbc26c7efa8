// The multi-line box's editing engine: key tables over (text, caret, anchor), caret placement
// by the mouse, the byte-column line moves with the double-byte split fix, the length limit,
// read-only, and the clipboard's line-end and cleaning rules.
#include "parts/gui/gui_multiline_text_edit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "parts/gui/gui_multiline_text_box_model.h"
#include "parts/gui/gui_text_chars.h"
#include "parts/gui/gui_view.h"

namespace {

using partsengine::CGUIMultiTextBoxModel;
using partsengine::CMultiLineTextEdit;

// 中 (D6 D0) and 文 (CE C4).
const std::string kEditZh = "\xD6\xD0";
const std::string kEditWen = "\xCE\xC4";

// Stands in as the model's listener and counts how often OnUpdate arrives, so a test can tell one
// notification from none or several.
struct EditCountingListener : partsengine::IUpdateEvent {
  void OnUpdate() override { ++count; }
  int count = 0;
};

// A one-byte character is 10 pixels wide, a double-byte one 20; the default font's line is 16
// high, so a quarter line is 4.
int32_t TenPerByte(const partsengine::CCharSpriteProperty&, const std::string& character) {
  // The width follows the byte count, so 中 measures 20 and a lone lead byte such as \x81 measures
  // 10. The pixel figures in the mouse and measuring tables rest on this.
  return static_cast<int32_t>(character.size()) * 10;
}

// Joins a model, an editor and a plain string that plays the clipboard. The clipboard callbacks
// capture this, so a fixture has to stay where it was built; a copy's callbacks would still use
// the first one's string.
struct EditFixture {
  EditFixture() : edit(model) {
    edit.SetCharWidthFunction(&TenPerByte);
    edit.SetClipboard([this](const std::string& text) { clipboard = text; },
                      [this] { return clipboard; });
  }
  // The text goes into the model and into the editor, so both start equal. Caret and anchor count
  // characters, with a double-byte character as one, and an anchor of -1 means no selection.
  void Load(const std::string& text, int32_t caret, int32_t anchor) {
    model.text = text;
    edit.SetState(text, caret, anchor);
  }
  // One press of `key` with the modifiers given: the events a key gives in one frame.
  void Press(int32_t key, bool shift, bool control) {
    // Modifiers arrive as held events ahead of the key and are released after it, so they are in
    // force through all four events of the key itself.
    if (shift) edit.OnKeyHeld(partsengine::kMultiTextKeyShift, 0, 0, 0, 0);
    if (control) edit.OnKeyHeld(partsengine::kMultiTextKeyControl, 0, 0, 0, 0);
    // The key gets its down, held, repeat and up events in turn. An editor that acted on two of
    // them would move twice, and "L" from caret 3 would not end at the 2 the table expects.
    edit.OnKeyDown(key, 0, 0, 0, 0);
    edit.OnKeyHeld(key, 0, 0, 0, 0);
    edit.OnKeyRepeat(key);
    edit.OnKeyUp(key);
    if (shift) edit.OnKeyUp(partsengine::kMultiTextKeyShift);
    if (control) edit.OnKeyUp(partsengine::kMultiTextKeyControl);
  }
  // Presses written as words: L R U D Home End BS Del Enter A C V X, with "S+" for shift and
  // "C+" for control in front.
  void Type(const std::string& keys) {
    // Every word is a complete press with its modifiers let go at the end. In "S+R S+R" shift is
    // released between the two moves, so the selection has to survive the release to grow from one
    // character to two.
    std::istringstream words(keys);
    std::string word;
    while (words >> word) {
      bool shift = false, control = false;
      // Strips prefixes until none is left, in either order, so "S+C+X" sets both flags and leaves
      // "X". A bare "C" lacks the plus sign and stays a key word.
      for (;;) {
        if (word.rfind("S+", 0) == 0) {
          shift = true;
        } else if (word.rfind("C+", 0) == 0) {
          control = true;
        } else {
          break;
        }
        word.erase(0, 2);
      }
      Press(KeyOf(word), shift, control);
    }
  }
  static int32_t KeyOf(const std::string& word) {
    using namespace partsengine;
    struct Name {
      const char* word;
      int32_t key;
    };
    // Words are compared whole, so "D" does not match "Del" and "C" is the letter key rather than
    // control.
    static const Name names[] = {
        {"L", kMultiTextKeyLeft},       {"R", kMultiTextKeyRight},    {"U", kMultiTextKeyUp},
        {"D", kMultiTextKeyDown},       {"Home", kMultiTextKeyHome},  {"End", kMultiTextKeyEnd},
        {"BS", kMultiTextKeyBackspace}, {"Del", kMultiTextKeyDelete}, {"Enter", kMultiTextKeyEnter},
        {"A", kMultiTextKeyA},          {"C", kMultiTextKeyC},        {"V", kMultiTextKeyV},
        {"X", kMultiTextKeyX},
    };
    for (const Name& name : names)
      if (word == name.word) return name.key;
    // An unknown word fails the test without stopping it: 0 is returned and still pressed as a
    // key, so later mismatches in the same row may follow from the misspelling.
    ADD_FAILURE() << "unknown key word " << word;
    return 0;
  }

  // The model must be declared before the editor, because members are built in declaration order
  // and the editor's constructor is given the model.
  CGUIMultiTextBoxModel model;
  CMultiLineTextEdit edit;
  std::string clipboard;
};

// Runs each row on a fresh fixture: load text, caret and anchor, press the keys, then compare
// text, caret and anchor. A new editing rule usually needs just another row here.
TEST(MultiLineTextEdit, KeyTable) {
  struct Row {
    const char* name;
    std::string text;
    int32_t caret, anchor;
    const char* keys;
    std::string wantText;
    int32_t wantCaret, wantAnchor;
    // The fields from here on have defaults, so a row may stop after wantAnchor. A row that sets a
    // later one must spell out those before it, as the paste rows do with false and a limit.
    bool readOnly = false;
    // The limit counts characters, not bytes: eight letters and one 中 fill a limit of 9.
    int32_t limit = 2000;
    std::string clipboard = "";
  };
  // Vertical moves keep the column in bytes. From caret 5 in "abcdefgh" down, the next line starts
  // at 9, giving 14, or 11 when that line has two letters. In "up that would split a character"
  // the column is 3 bytes, which falls inside 文 (bytes 2 and 3), so the caret goes behind it, to
  // 2. Pasting removes the selection before counting room: with "fgh" gone from eight letters, a
  // limit of 10 leaves five places and "12345" fits whole.
  const Row rows[] = {
      {"left over a double-byte character", "ab" + kEditZh, 3, -1, "L", "ab" + kEditZh, 2, -1},
      {"right over a double-byte character", kEditZh + "a", 0, -1, "R", kEditZh + "a", 1, -1},
      {"backspace a double-byte character", "a" + kEditZh, 2, -1, "BS", "a", 1, -1},
      {"delete a double-byte character", kEditZh + "a", 0, -1, "Del", "a", 0, -1},
      {"backspace at the start", "abc", 0, -1, "BS", "abc", 0, -1},
      {"delete at the end", "abc", 3, -1, "Del", "abc", 3, -1},
      {"left over a trailing lead byte", "ab\x81", 3, -1, "L", "ab\x81", 2, -1},
      {"backspace a trailing lead byte", "ab\x81", 3, -1, "BS", "ab", 2, -1},
      {"right onto a trailing lead byte keeps it", "ab\x81", 2, -1, "R", "ab\x81", 3, -1},
      {"shift held, caret unmoved: backspace deletes nothing", "abc", 2, -1, "S+BS", "abc", 2, -1},
      {"shift held, caret unmoved: delete deletes nothing", "abc", 2, -1, "S+Del", "abc", 2, -1},
      {"shift selection then backspace", "abcd", 1, -1, "S+R S+R BS", "ad", 1, -1},
      {"shift selection to the left then delete", "abcd", 3, -1, "S+L S+L Del", "ad", 1, -1},
      {"shift selection over double-byte", "a" + kEditZh + kEditWen, 1, -1, "S+R S+R",
       "a" + kEditZh + kEditWen, 3, 1},
      {"move without shift ends the selection", "abc", 2, 0, "L", "abc", 1, -1},
      {"home to the line start", "ab\ncd", 4, -1, "Home", "ab\ncd", 3, -1},
      {"end to the line end", "ab\ncd\nef", 3, -1, "End", "ab\ncd\nef", 5, -1},
      {"control home to the text start", "ab\ncd", 4, -1, "C+Home", "ab\ncd", 0, -1},
      {"control end to the text end", "ab\ncd", 1, -1, "C+End", "ab\ncd", 5, -1},
      {"shift end selects to the line end", "ab\ncd", 3, -1, "S+End", "ab\ncd", 5, 3},
      {"home at a line start stays", "ab\ncd", 3, -1, "Home", "ab\ncd", 3, -1},
      {"enter inserts a line feed", "ab", 1, -1, "Enter", "a\nb", 2, -1},
      {"select all then enter", "ab\ncd", 1, -1, "C+A Enter", "\n", 1, -1},
      {"select all leaves the caret at the end", "ab" + kEditZh, 0, -1, "C+A", "ab" + kEditZh, 3,
       0},
      {"enter into a full box", "abc", 1, -1, "Enter", "abc", 1, -1, false, 3},
      {"up from the first line", "abc\nd", 2, -1, "U", "abc\nd", 2, -1},
      {"down from the last line", "a\nbcd", 3, -1, "D", "a\nbcd", 3, -1},
      {"down into a shorter line", "abcdefgh\nij", 5, -1, "D", "abcdefgh\nij", 11, -1},
      {"down keeps the byte column", "abcdefgh\nijklmnop", 5, -1, "D", "abcdefgh\nijklmnop", 14,
       -1},
      {"up into a shorter line", "ab\ncdef", 7, -1, "U", "ab\ncdef", 2, -1},
      {"up keeps the byte column", "abcd\nef", 6, -1, "U", "abcd\nef", 1, -1},
      {"up that would split a character", kEditZh + kEditWen + "ab\nabcde", 8, -1, "U",
       kEditZh + kEditWen + "ab\nabcde", 2, -1},
      {"down that would split a character", "abc\n" + kEditZh + kEditWen, 1, -1, "D",
       "abc\n" + kEditZh + kEditWen, 5, -1},
      {"read-only: backspace, delete, enter change nothing", "abc", 2, -1, "BS Del Enter", "abc", 2,
       -1, true},
      {"read-only: cut and paste change nothing", "abc", 3, 0, "C+X C+V", "abc", 3, 0, true, 2000,
       "zz"},
      {"read-only: caret keys and selection work", "abc", 3, -1, "S+L S+L", "abc", 1, 3, true},
      {"paste within the limit", "abcdefgh", 8, -1, "C+V", "abcdefgh12", 10, -1, false, 10,
       "12345"},
      {"paste over a selection fits whole", "abcdefgh", 8, 5, "C+V", "abcde12345", 10, -1, false,
       10, "12345"},
      {"paste cleans tabs and carriage returns", "", 0, -1, "C+V", "a\nb c", 5, -1, false, 2000,
       "a\r\nb\tc"},
      {"empty paste still deletes the selection", "abc", 3, 1, "C+V", "a", 1, -1},
      {"cut removes the selection", "abcd", 1, 3, "C+X", "ad", 1, -1},
      {"backspace with the anchor beyond the text deletes nothing", "abc", 1, 7, "BS", "abc", 1,
       -1},
      {"paste that would overfill a double-byte cut", "abcdefgh", 8, -1, "C+V",
       "abcdefgh" + kEditZh, 9, -1, false, 9, kEditZh + kEditWen},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EditFixture f;
    f.model.readOnly = row.readOnly;
    f.model.charLimit = row.limit;
    f.clipboard = row.clipboard;
    f.Load(row.text, row.caret, row.anchor);
    f.Type(row.keys);
    // Editor text and model text are compared separately, so an edit that reached just one of them
    // fails the row.
    EXPECT_EQ(f.edit.GetFullText(), row.wantText);
    EXPECT_EQ(f.model.text, row.wantText);
    EXPECT_EQ(f.edit.GetCaretIndex(), row.wantCaret);
    EXPECT_EQ(f.edit.GetAnchor(), row.wantAnchor);
  }
}

// Copy converts line ends on the way out only; the text in the box keeps its bare line feeds.
TEST(MultiLineTextEdit, CopyWritesCarriageReturnsAndKeepsTheText) {
  EditFixture f;
  f.Load("x\ny" + kEditZh, 0, -1);
  f.Type("C+A C+C");
  EXPECT_EQ(f.clipboard, "x\r\ny" + kEditZh);
  EXPECT_EQ(f.model.text, "x\ny" + kEditZh);

  f.clipboard = "kept";
  // The clipboard holds a marker beforehand, so a copy of an empty selection that wiped it would
  // show.
  f.Load("abc", 1, -1);
  f.Type("C+C C+X");  // no selection: neither copies nor cuts
  EXPECT_EQ(f.clipboard, "kept");
  EXPECT_EQ(f.model.text, "abc");
}

TEST(MultiLineTextEdit, ClipboardFormsAsTables) {
  struct Row {
    std::string engine, clipboard;
  };
  // A line feed gains a carriage return unless it already has one, so "a\r\nb" passes through
  // unchanged instead of growing a second \r.
  const Row toClipboard[] = {
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {kEditZh + "\n", kEditZh + "\r\n"},
  };
  for (const Row& row : toClipboard)
    EXPECT_EQ(partsengine::ToClipboardText(row.engine), row.clipboard) << row.engine;
  // The fields keep their order, so here the expected result comes first and the input second.
  // Tabs become spaces, while carriage returns, the other control bytes shown and \x7F are
  // dropped. Bytes from \x80 up must pass, or double-byte characters would be torn apart.
  const Row fromClipboard[] = {
      {"a\nb c", "a\r\nb\tc"},
      {"xy", "x\x01\x1F\x7Fy"},
      {"\x80\xFF" + kEditZh, "\x80\xFF" + kEditZh},
      {"~ ", "~\r "},
  };
  for (const Row& row : fromClipboard)
    EXPECT_EQ(partsengine::FromClipboardText(row.clipboard), row.engine) << row.clipboard;
}

TEST(MultiLineTextEdit, InsertKeepsTheLimitAndNeverGluesALeadByte) {
  struct Row {
    const char* name;
    std::string text;
    int32_t caret, limit;
    std::string insert;
    std::string want;
  };
  // Room is the limit less the characters present: limit 3 with "ab" lets one of "xyz" in. Text
  // already over the limit is not trimmed. The last row drops \x81, because in front of "b" it
  // would take that letter as its second byte and the two would read as one character.
  const Row rows[] = {
      {"fits", "ab", 1, 10, "xy", "axyb"},
      {"cut to the room left", "ab", 2, 3, "xyz", "abx"},
      {"full box inserts nothing", "abc", 1, 3, "x", "abc"},
      {"limit below the text inserts nothing", "abcd", 4, 2, "x", "abcd"},
      {"double-byte counted as one", kEditZh, 1, 2, kEditWen + kEditZh, kEditZh + kEditWen},
      {"trailing lead byte of the insert is dropped", "b", 0, 10, "a\x81", "ab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EditFixture f;
    f.model.charLimit = row.limit;
    f.Load(row.text, row.caret, -1);
    f.edit.InsertText(row.insert);
    EXPECT_EQ(f.model.text, row.want);
    // Checked for every row, including those that insert nothing: the call asks for the caret to
    // be followed either way.
    EXPECT_TRUE(f.edit.GetFollowCaret());
  }
}

TEST(MultiLineTextEdit, MousePlacesTheCaretAndDragsSelect) {
  // Lines "abc", "de", "fg"; each letter 10 wide, lines 16 high, a quarter line 4.
  const std::string text = "abc\nde\nfg";
  struct Row {
    const char* name;
    int32_t x, y, hScroll, vScroll;
    int32_t caret;
  };
  // Boundaries sit a quarter line, 4 pixels, late in both directions. An x of 4 gives caret 0,
  // while 5 and 14 both give 1; a y of 20 is still the first line. Scroll is added first, so y 5
  // with scroll 16 makes 21 and reaches the second line, which starts at 4. Below the last line x
  // is ignored: the caret goes to the text end, 9, although x 5 on that line would give 8.
  const Row rows[] = {
      {"top left", 0, 0, 0, 0, 0},
      {"inside the first letter's quarter", 4, 0, 0, 0, 0},
      {"just past the quarter", 5, 0, 0, 0, 1},
      {"second letter", 14, 10, 0, 0, 1},
      {"a quarter line below still the first line", 0, 20, 0, 0, 0},
      {"right of the end of the first line", 100, 5, 0, 0, 3},
      {"right of the end of the second line", 100, 24, 0, 0, 6},
      {"below the last line", 5, 200, 0, 0, 9},
      {"scrolled right by one letter", 0, 0, 10, 0, 1},
      {"scrolled down by one line", 0, 5, 0, 16, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EditFixture f;
    // The starting caret 5 is no row's answer, so a placement that did nothing cannot pass.
    f.Load(text, 5, 2);
    f.edit.PlaceCaretAt(row.x, row.y, row.hScroll, row.vScroll);
    EXPECT_EQ(f.edit.GetFullText(), text);
    EXPECT_EQ(f.edit.GetCaretIndex(), row.caret);
  }

  EditFixture drag;
  drag.Load(text, 0, -1);
  // An x of 12 lies past 4 but not past 14, so the press puts caret and anchor at 1. The held
  // event then moves the caret alone, to the second line's end at 6.
  EXPECT_TRUE(drag.edit.OnKeyDown(partsengine::kMultiTextKeyMouse, 12, 0, 0, 0));
  EXPECT_EQ(drag.edit.GetAnchor(), 1);
  drag.edit.OnKeyHeld(partsengine::kMultiTextKeyMouse, 100, 24, 0, 0);
  EXPECT_TRUE(drag.edit.TakeFollowCaret());
  drag.edit.OnKeyUp(partsengine::kMultiTextKeyMouse);
  EXPECT_EQ(drag.edit.GetCaretIndex(), 6);
  EXPECT_EQ(drag.edit.GetAnchor(), 1);
  EXPECT_EQ(drag.edit.GetRangeText(drag.edit.GetAnchor(), drag.edit.GetCaretIndex()), "bc\nde");

  // A click without a drag selects nothing.
  EditFixture click;
  click.Load(text, 0, -1);
  click.edit.OnKeyDown(partsengine::kMultiTextKeyMouse, 12, 0, 0, 0);
  // On release the anchor still equals the caret, and such an empty selection is cleared to -1.
  click.edit.OnKeyUp(partsengine::kMultiTextKeyMouse);
  EXPECT_EQ(click.edit.GetCaretIndex(), 1);
  EXPECT_EQ(click.edit.GetAnchor(), -1);

  // With shift held a press neither places the caret nor asks for the input method.
  EditFixture shifted;
  shifted.Load(text, 2, -1);
  shifted.edit.OnKeyHeld(partsengine::kMultiTextKeyShift, 0, 0, 0, 0);
  EXPECT_FALSE(shifted.edit.OnKeyDown(partsengine::kMultiTextKeyMouse, 100, 100, 0, 0));
  EXPECT_EQ(shifted.edit.GetCaretIndex(), 2);
}

TEST(MultiLineTextEdit, HeldKeysResetTheBlinkAndAskToFollowTheCaret) {
  EditFixture f;
  f.Load("abc", 1, -1);
  f.edit.AdvanceBlink(700);
  // Without control held, the letter key A leaves both the blink time and the follow request
  // alone, unlike the arrow key below.
  f.edit.OnKeyHeld(partsengine::kMultiTextKeyA, 0, 0, 0, 0);
  EXPECT_EQ(f.edit.GetBlinkMs(), 700);
  EXPECT_FALSE(f.edit.GetFollowCaret());
  f.edit.OnKeyHeld(partsengine::kMultiTextKeyRight, 0, 0, 0, 0);
  EXPECT_EQ(f.edit.GetBlinkMs(), 0);
  // Taking the request returns it and clears it, so the next read is false and one key press leads
  // to one scroll.
  EXPECT_TRUE(f.edit.TakeFollowCaret());
  EXPECT_FALSE(f.edit.GetFollowCaret());
  // The mouse repeat resets the blink and asks for no scrolling; other keys scroll.
  f.edit.AdvanceBlink(300);
  EXPECT_FALSE(f.edit.OnKeyRepeat(partsengine::kMultiTextKeyMouse));
  EXPECT_EQ(f.edit.GetBlinkMs(), 0);
  EXPECT_TRUE(f.edit.OnKeyRepeat(90));
}

TEST(MultiLineTextEdit, EditsTellTheModelOnceAndSelectionEnds) {
  EditFixture f;
  EditCountingListener listener;
  f.model.SetListener(&listener);
  f.Load("abc", 3, 0);
  // Deleting the selected range must also clear the anchor, which would otherwise point into text
  // that is gone.
  f.edit.DeleteRange(0, 3);
  EXPECT_EQ(f.model.text, "");
  EXPECT_EQ(listener.count, 1);
  EXPECT_EQ(f.edit.GetAnchor(), -1);
  f.edit.DeleteRange(0, 0);  // nothing deleted: the text is written back unchanged
  EXPECT_EQ(listener.count, 1);
  // The text is empty by now, so this range runs past its end and yields an empty string.
  EXPECT_EQ(f.edit.GetRangeText(0, 1), "");
}

TEST(MultiLineTextEdit, MeasuringWalksCharactersAndLines) {
  const partsengine::CCharSpriteProperty font;  // line height 16
  struct Row {
    std::string text;
    int64_t width, height, caretX, caretY;
  };
  // Width is that of the widest line, while the caret position is taken at the end of the text:
  // "abc\nd" is 30 wide with the caret at 10, 16. A trailing line feed opens another line, so
  // "ab\n" is 32 high, but empty text has height 0.
  const Row rows[] = {
      {"", 0, 0, 0, 0},
      {"ab", 20, 16, 20, 0},
      {"abc\nd", 30, 32, 10, 16},
      {"a\n" + kEditZh, 20, 32, 20, 16},
      {"ab\n", 20, 32, 0, 16},
      {"ab\x81", 30, 16, 20, 0},  // the caret walk stops at the dangling lead byte
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto block = partsengine::MeasureTextBlock(font, row.text, &TenPerByte);
    EXPECT_EQ(block.width, row.width);
    EXPECT_EQ(block.height, row.height);
    const auto caret = partsengine::MeasureCaret(font, row.text, &TenPerByte);
    EXPECT_EQ(caret.x, row.caretX);
    EXPECT_EQ(caret.y, row.caretY);
  }
}

}  // namespace

// What the control families of the PartsEngine library (button, check box, text box, list box,
// combo box, multi-line text box) share, one table row a family: neutral results and no part for
// numbers below 1, the ten-value font setter clamping its colours and its getter writing the ten
// cells, the font getter writing none of them when one cell is null, setters that rebuild (or
// notify) only on a change, and the text boxes' character limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/engine_text.h"
#include "parts/api/parts_api.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/core/text_decoration.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_combo_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_multiline_text_box_model.h"
#include "parts/gui/gui_multiline_text_box_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_text_box.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

namespace control_families_test {

using partsapitest::RunScriptCases;
using partsapitest::ScriptCase;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The checks look at the engine's own objects through this stack, beside what the script read
// back, so a test can tell what a setter reached as well as what a getter returned.
partsengine::CGUIControllerStack& Controllers(PartsHarness& h) {
  return h.engine().GetMainScene().controllers();
}

// The control views of part `number` (the part becomes one when it is something else).
partsengine::CGUIButtonView* ButtonOf(PartsHarness& h, int32_t number) {
  // Since this call can turn part `number` into a button, it is not a pure look. The tests below
  // use it on part 5 either after the script has set that part up or on purpose to make it.
  return Controllers(h).GetButtonView(number);
}
partsengine::CGUICheckBoxView* CheckBoxOf(PartsHarness& h, int32_t number) {
  return Controllers(h).GetCheckBoxView(number);
}
// The cast has no run-time check, so `kind` and `View` must name the same control class, as the
// four wrappers below pair them. A wrong pair would compile and then read one view as another.
template <typename View>
View* ViewOf(PartsHarness& h, int32_t number, int32_t kind) {
  return static_cast<View*>(Controllers(h).GetViewOfKind(number, kind));
}
partsengine::CGUITextBoxView* TextBoxOf(PartsHarness& h, int32_t number) {
  return ViewOf<partsengine::CGUITextBoxView>(h, number, partsengine::kViewTextBox);
}
partsengine::CGUIListBoxView* ListBoxOf(PartsHarness& h, int32_t number) {
  return ViewOf<partsengine::CGUIListBoxView>(h, number, partsengine::kViewListBox);
}
partsengine::CGUIComboBoxView* ComboBoxOf(PartsHarness& h, int32_t number) {
  return ViewOf<partsengine::CGUIComboBoxView>(h, number, partsengine::kViewComboBox);
}
partsengine::CGUIMultiTextBoxView* MultiTextBoxOf(PartsHarness& h, int32_t number) {
  return ViewOf<partsengine::CGUIMultiTextBoxView>(h, number, partsengine::kViewMultiTextBox);
}

// One library call of a row: the function number and its arguments.
struct Call {
  int32_t function;
  // In the order the library function takes them, the part number first. The type is built
  // implicitly from ints and floats, which lets the rows below list plain numbers.
  std::vector<PartsArg> args;
};

// An int (or bool) result stored into a global and the value it must have.
struct IntRead {
  const char* global;
  int32_t function;
  // The part number, passed as the read's sole argument. The rows use 0 and negative numbers here.
  int32_t number;
  int32_t expected;
};

// The setters and reference getters of a family called on numbers below 1: the string globals
// (starting as "kept") stay as they were, every int result is neutral and part 0 never exists.
struct NeutralRow {
  const char* family;
  // Each name is declared as a global before the calls run, so a name that a call passes by
  // `value(...)` has to be listed here too.
  std::vector<const char*> keptStrings;
  std::vector<Call> calls;
  std::vector<IntRead> reads;
};

// Every row runs as a script of its own, which lets families reuse global names such as "r" and
// "text". A row samples its family's functions and mixes 0 with negative numbers, so a guard that
// tests for zero alone would not be enough.
TEST(PartsEngineControlFunctions, NumbersBelowOneGiveNeutralResultsAndMakeNoPart) {
  const PartsArg x = PartsArg::Text("x");
  // Hands over a global by name instead of a literal text. A text getter can then write into that
  // global, and a wrongly written result would replace "kept".
  const auto value = [](const char* global) { return PartsArg::Value(global); };
  const std::vector<NeutralRow> rows = {
      {"button",
       {"text"},
       {{200, {0, 50, 60}},
        {201, {-3, 0}},
        {203, {0, 1, 2, 3}},
        {213, {0, x}},
        {215, {0, 9}},
        {214, {0, value("text")}}},
       {{"enabled", 202, 0, 0},
        {"r", 204, 0, 0},
        {"g", 205, -1, 0},
        {"b", 206, 0, 0},
        {"pos", 216, 0, 0},
        {"charSpace", 218, 0, 0},
        {"lineSpace", 220, 0, 0}}},
      {"check box",
       {"cg"},
       {{221, {0, 40, 40}}, {224, {0, 1}}, {240, {-1, 1}}, {233, {0, value("cg")}}},
       {{"width", 222, 0, 0},
        {"height", 223, 0, 0},
        {"checked", 225, 0, 0},
        {"r", 227, 0, 0},
        {"pos", 239, 0, 0},
        {"mode", 241, -1, 0},
        {"lineSpace", 245, 0, 0}}},
      {"text box",
       {"text", "cg"},
       {{284, {0, 50, 60}},
        {287, {-3, 1}},
        {289, {0, x}},
        {291, {0, 9}},
        {293, {0, 1, 2, 3}},
        {313, {0, 0}},
        {315, {0}},
        {290, {0, value("text")}},
        {310, {-1, value("cg")}}},
       {{"readOnly", 288, 0, 0},
        {"max", 292, 0, 0},
        {"r", 294, 0, 0},
        {"roG", 299, -1, 0},
        {"frameB", 304, 0, 0},
        {"selR", 306, 0, 0},
        {"space", 312, 0, 0},
        {"input", 314, 0, 0}}},
      {"list box",
       {"cg", "item", "cursor"},
       {{316, {0, 50, 60}},
        {317, {0, 9}},
        {319, {-1, 3, 4}},
        {324, {0, 2}},
        {326, {0, x}},
        {337, {0, 0}},
        {323, {0, value("cg")}},
        {330, {0, 0, value("item")}},
        {334, {0, value("cursor")}}},
       {{"rowHeight", 318, 0, 0},
        {"marginX", 320, 0, 0},
        {"marginY", 321, -2, 0},
        {"scroll", 325, 0, 0},
        {"count", 329, 0, 0},
        // The hovered index is -1 without a list box.
        {"cursorIndex", 333, 0, -1},
        {"selected", 338, 0, 0},
        {"charSpace", 340, 0, 0}}},
      {"combo box",
       {"cg", "text"},
       {{341, {0, 50, 60}},
        {342, {-1, 3, 4}},
        {345, {0, x}},
        {347, {0, x}},
        {351, {0, 5}},
        {346, {0, value("cg")}},
        {348, {0, value("text")}}},
       {{"marginX", 343, 0, 0}, {"marginY", 344, -2, 0}, {"charSpace", 352, 0, 0}}},
      {"multi-line text box",
       {"text", "cg"},
       {{353, {0, 50, 60}},
        {356, {-3, 1}},
        {358, {0, x}},
        {360, {0, 9}},
        {362, {0, 1, 2, 3}},
        {378, {0, PartsArg::Text("cg")}},
        {384, {0, 1, 2, 3, 4}},
        {359, {0, value("text")}},
        {379, {-1, value("cg")}}},
       {{"readOnly", 357, 0, 0},
        {"max", 361, 0, 0},
        {"r", 363, 0, 0},
        {"roG", 368, -1, 0},
        {"frameB", 373, 0, 0},
        {"selR", 375, 0, 0},
        {"space", 381, 0, 0},
        {"line", 383, 0, 0},
        {"top", 385, 0, 0},
        {"right", 388, -2, 0}}},
  };
  for (const NeutralRow& row : rows) {
    SCOPED_TRACE(row.family);
    RunScriptCases({{row.family,
                     {},
                     [&](PartsScript& s) {
                       for (const char* name : row.keptStrings) s.StringGlobal(name, "kept");
                       for (const Call& c : row.calls) s.Call(c.function, c.args);
                       for (const IntRead& r : row.reads) s.Store(r.global, r.function, {r.number});
                       // Asked after all setters and getters of the row, so a part 0 created by
                       // one of them along the way would show up here.
                       s.Store("exists0", 3, {0});
                     },
                     [&](PartsHarness& h) {
                       for (const IntRead& r : row.reads) {
                         // The expected value is 0 for each read except the list box's hovered
                         // index. There 0 would mean the first row, so "none" has to be -1.
                         EXPECT_EQ(h.vm().Int(r.global), r.expected) << r.global;
                       }
                       EXPECT_EQ(h.vm().Int("exists0"), 0);
                       for (const char* name : row.keptStrings) {
                         EXPECT_EQ(h.vm().String(name), "kept") << name;
                       }
                     }}});
  }
}

// The font of a family's setter, read back through its getter's ten cells (colours clamped to
// 0..255, the weights as given), and a look at the model the setter reached.
struct FontRow {
  const char* family;
  int32_t setter, getter;
  // Order: type, size, red, green, blue, weight, edge red, edge green, edge blue, edge weight. The
  // getter's cells further down follow the same order.
  std::vector<PartsArg> values;  // the ten setter values
  // The eight integer cells by global name. The two weights are floats and are compared on their
  // own.
  std::vector<std::pair<const char*, int32_t>> ints;
  // The rows use halves and quarters, which a float holds exactly, so the checks can compare with
  // plain equality.
  float weight, edgeWeight;
  std::function<void(PartsHarness&)> model;  // may be empty
};

// The setter and the getter run in one script on part 5. The optional model check then separates a
// value clamped on the way in from one clamped merely when it is read.
TEST(PartsEngineControlFunctions, FontSetterClampsColoursAndGetterWritesTenCells) {
  // The values most rows give, and what the getter reads back from them.
  const std::vector<PartsArg> given = {257, 22, 300, 40, -5, 1.5f, 7, 8, 999, 2.5f};
  // Traced from `given`: red 300 becomes 255, green 40 stays, blue -5 becomes 0 and edge blue 999
  // becomes 255. The type 257 stays as it is, which shows that the limit applies to colours and
  // not to every integer.
  const std::vector<std::pair<const char*, int32_t>> clamped = {
      {"type", 257}, {"size", 22}, {"r", 255}, {"g", 40},
      {"b", 0},      {"er", 7},    {"eg", 8},  {"eb", 255}};
  // The combo box row brings its own values to test right beside the limits: -1 becomes 0 and 256
  // becomes 255, while 128 passes through. Its edge colours 300, 9 and -8 read back as 255, 9 and
  // 0.
  const std::vector<FontRow> rows = {
      {"button", 207, 208, given, clamped, 1.5f, 2.5f,
       [](PartsHarness& h) {
         const partsengine::CCharSpriteProperty& font = ButtonOf(h, 5)->model().font;
         // Edge blue was given as 999, so the model itself already holds the clamped value.
         EXPECT_EQ(font.edgeColor.b, 255);
         EXPECT_EQ(font.edgeWeight, 2.5f);
       }},
      {"text box", 285, 286, given, clamped, 1.5f, 2.5f, {}},
      {"list box", 335, 336, given, clamped, 1.5f, 2.5f,
       [](PartsHarness& h) { EXPECT_EQ(ListBoxOf(h, 5)->model().charProperty.size, 22); }},
      {"combo box",
       349,
       350,
       {3, 18, -1, 128, 256, 0.5f, 300, 9, -8, 1.25f},
       {{"type", 3},
        {"size", 18},
        {"r", 0},
        {"g", 128},
        {"b", 255},
        {"er", 255},
        {"eg", 9},
        {"eb", 0}},
       0.5f,
       1.25f,
       [](PartsHarness& h) { EXPECT_EQ(ComboBoxOf(h, 5)->model().charProperty.size, 18); }},
      {"multi-line text box", 354, 355, given, clamped, 1.5f, 2.5f, {}},
  };
  for (const FontRow& row : rows) {
    SCOPED_TRACE(row.family);
    RunScriptCases({{row.family,
                     {},
                     [&](PartsScript& s) {
                       // The part number goes in front of the ten values, which makes eleven
                       // arguments.
                       std::vector<PartsArg> args = {5};
                       args.insert(args.end(), row.values.begin(), row.values.end());
                       s.Call(row.setter, args);
                       for (const char* name : {"type", "size", "r", "g", "b", "er", "eg", "eb"}) {
                         // The globals have to exist before the getter call names them as cells.
                         // The floats are declared apart because a cell must have the type the
                         // getter writes.
                         s.IntGlobal(name);
                       }
                       s.FloatGlobal("weight").FloatGlobal("edgeWeight");
                       std::vector<PartsArg> cells = {5};
                       // The position decides what a cell receives; the names are just the
                       // script's. Weight is the sixth cell and edge weight the tenth, the same
                       // places the null-cell test below treats as floats.
                       for (const char* name : {"type", "size", "r", "g", "b", "weight", "er", "eg",
                                                "eb", "edgeWeight"}) {
                         cells.push_back(PartsArg::Cell(name));
                       }
                       s.Call(row.getter, cells);
                     },
                     [&](PartsHarness& h) {
                       for (const auto& [name, value] : row.ints) {
                         EXPECT_EQ(h.vm().Int(name), value) << name;
                       }
                       EXPECT_EQ(h.vm().Float("weight"), row.weight);
                       EXPECT_EQ(h.vm().Float("edgeWeight"), row.edgeWeight);
                       // An empty std::function throws when called, so rows without a model check
                       // are skipped here.
                       if (row.model) row.model(h);
                     }}});
  }
}

// Counts a model's notifications in place of its view.
struct NotifyCounter final : partsengine::IUpdateEvent {
  void OnUpdate() override { ++count; }
  // Shared by both runs of the text box row, so that row's setup has to set it back to 0 before
  // each one.
  int32_t count = 0;
};

// Every setter of a family once with new values, then the same setters again with the same
// values: the second round must not rebuild the look (or tell the listener) again.
struct UnchangedRow {
  const char* family;
  // Appends the setters to a script, once or twice. It must add the same values each time, or the
  // second round would hold real changes.
  std::function<void(PartsScript&)> round;
  std::function<void(PartsHarness&)> setup;     // may be empty
  std::function<int32_t(PartsHarness&)> count;  // rebuilds or notifications after the script
  int32_t changes;                              // the effective changes of one round
  // `rebuildCount()` may also include rebuilds that no setter of the round caused, so rows using
  // it state a lower bound. The notification counter starts at 0 just before the script and can be
  // compared exactly.
  bool exact;  // one count a change; otherwise at least one a change
};

// Each family runs twice, with one round and with two, and the totals must agree. With a count of
// 11 after one round, a single needless rebuild in the second round would give 12 and fail.
TEST(PartsEngineControlFunctions, UnchangedSetsDoNotRebuild) {
  const auto text = [](const char* t) { return PartsArg::Text(t); };
  // The rows' lambdas hold shared ownership, while the model receives a raw pointer. The counter
  // therefore has to live as long as the rows that install it.
  const auto counter = std::make_shared<NotifyCounter>();
  const std::vector<UnchangedRow> rows = {
      {"button",
       [&](PartsScript& s) {
         // Ten setters, ten changes. Colour 1, 2, 3 of function 203 recurs in the font of 207, so
         // the second round finds no difference even if both calls write one colour.
         s.Call(200, {5, 90, 30})
             .Call(201, {5, 0})
             .Call(203, {5, 1, 2, 3})
             .Call(207, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
             .Call(209, {5, text("cg")})
             .Call(211, {5, text("flat")})
             .Call(213, {5, text("text")})
             .Call(215, {5, 1})
             .Call(217, {5, 2})
             .Call(219, {5, 3});
       },
       {},
       [](PartsHarness& h) { return ButtonOf(h, 5)->rebuildCount(); },
       10,
       false},
      {"check box",
       [&](PartsScript& s) {
         // Eleven setters, each counted as a change, so none may pass a value the new check box
         // already has.
         s.Call(221, {5, 30, 30})
             .Call(224, {5, 1})
             .Call(226, {5, 1, 2, 3})
             .Call(230, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
             .Call(232, {5, text("cg")})
             .Call(234, {5, text("flat")})
             .Call(236, {5, text("text")})
             .Call(238, {5, 1})
             .Call(240, {5, 1})
             .Call(242, {5, 2})
             .Call(244, {5, 3});
       },
       {},
       [](PartsHarness& h) { return CheckBoxOf(h, 5)->rebuildCount(); },
       11,
       false},
      // The text box counts the model's notifications; the input state is stored without one.
      {"text box",
       [&](PartsScript& s) {
         // Twelve setters give eleven notifications, as 313 sends none. The limit of 10 set by 291
         // is above the four characters of "text", so it does not cut the text, and the second
         // round sets the same text again without a change.
         s.Call(284, {5, 90, 30})
             .Call(285, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
             .Call(287, {5, 1})
             .Call(289, {5, text("text")})
             .Call(291, {5, 10})
             .Call(293, {5, 1, 2, 3})
             .Call(297, {5, 4, 5, 6})
             .Call(301, {5, 7, 8, 9})
             .Call(305, {5, 10, 11, 12})
             .Call(309, {5, text("cg")})
             .Call(311, {5, 2})
             .Call(313, {5, 0});
       },
       [counter](PartsHarness& h) {
         counter->count = 0;
         // Asking for the view first makes part 5 a text box, so there is a model to listen to
         // before the script starts. The script's own setters then reach that same model.
         TextBoxOf(h, 5)->model().SetListener(counter.get());
       },
       [counter](PartsHarness&) { return counter->count; }, 11, true},
      // The scroll position 0 is the default: no change.
      {"list box",
       [&](PartsScript& s) {
         // Seven setters but six changes, because 324 sets the scroll position a new list box
         // already has.
         s.Call(316, {5, 90, 30})
             .Call(317, {5, 12})
             .Call(319, {5, 1, 2})
             .Call(322, {5, text("cg")})
             .Call(324, {5, 0})
             .Call(335, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
             .Call(339, {5, 3});
       },
       {},
       [](PartsHarness& h) { return ListBoxOf(h, 5)->rebuildCount(); },
       6,
       false},
      {"combo box",
       [&](PartsScript& s) {
         s.Call(341, {5, 90, 30})
             .Call(342, {5, 1, 3})
             .Call(345, {5, text("cg")})
             .Call(347, {5, text("text")})
             .Call(349, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
             .Call(351, {5, 3});
       },
       {},
       [](PartsHarness& h) { return ComboBoxOf(h, 5)->rebuildCount(); },
       6,
       false},
      {"multi-line text box",
       [&](PartsScript& s) {
         // Thirteen setters, thirteen changes. As in the one-line box, the limit of 10 leaves
         // "text" whole, so setting the limit does not alter the text that the second round
         // repeats.
         s.Call(353, {5, 90, 60})
             .Call(354, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
             .Call(356, {5, 1})
             .Call(358, {5, text("text")})
             .Call(360, {5, 10})
             .Call(362, {5, 1, 2, 3})
             .Call(366, {5, 4, 5, 6})
             .Call(370, {5, 7, 8, 9})
             .Call(374, {5, 10, 11, 12})
             .Call(378, {5, text("cg")})
             .Call(380, {5, 2})
             .Call(382, {5, 3})
             .Call(384, {5, 4, 5, 6, 7});
       },
       {},
       [](PartsHarness& h) { return MultiTextBoxOf(h, 5)->rebuildCount(); },
       13,
       false},
  };
  for (const UnchangedRow& row : rows) {
    SCOPED_TRACE(row.family);
    // No real count is negative, so if a check did not run, the -1 left here would fail the
    // comparison with `changes`.
    int32_t once = -1;
    int32_t twice = -1;
    RunScriptCases(
        {{"one round", row.setup, row.round, [&](PartsHarness& h) { once = row.count(h); }},
         {"two rounds", row.setup,
          [&](PartsScript& s) {
            // Both rounds go into one script and act on the same part 5, so the second finds every
            // value already in place.
            row.round(s);
            row.round(s);
          },
          [&](PartsHarness& h) { twice = row.count(h); }}});
    if (row.exact) {
      EXPECT_EQ(once, row.changes);
    } else {
      EXPECT_GE(once, row.changes);
    }
    // Equality alone would also hold for a counter stuck at 0. The check against `changes` above
    // rules that out.
    EXPECT_EQ(twice, once);
  }
}

// The font getter with one of its ten cells null writes none of them; null text interfaces
// change nothing.
struct NullCellRow {
  const char* family;
  // Called straight through `PartsEngine_Dispatch` with raw argument words, which lets the test
  // put a null in any slot.
  int32_t getter;
  // Makes part 5 of the family and gives it the font (3, 18, 1, 2, 3, 0.5, 1.5, 4, 5, 6).
  std::function<void(PartsHarness&)> font;
  // Gives part 5 the text "held".
  std::function<void(PartsHarness&)> hold;
  // Functions taking a part number and one text, setters and getters alike. Each is called with
  // null as the text.
  std::vector<int32_t> nullStringFunctions;
  std::function<void(PartsHarness&)> check;  // after the null-string calls
};

TEST(PartsEngineControlFunctions, FontGetterWithANullCellWritesNone) {
  // The constructor takes both weights together ahead of the edge colour, unlike the getter, which
  // puts the edge weight last. None of these values is -7, the filler of the cells below, so any
  // write would be visible.
  const partsengine::CCharSpriteProperty font(3, 18, 1, 2, 3, 0.5f, 1.5f, 4, 5, 6);
  const std::vector<NullCellRow> rows = {
      {"button",
       208,
       [&](PartsHarness& h) { ButtonOf(h, 5)->model().SetCharSpriteProperty(font); },
       [](PartsHarness& h) { ButtonOf(h, 5)->model().SetText("held"); },
       {213, 214},
       [](PartsHarness& h) { EXPECT_EQ(ButtonOf(h, 5)->model().text, "held"); }},
      {"text box",
       286,
       [&](PartsHarness& h) { TextBoxOf(h, 5)->model().SetCharSpriteProperty(font); },
       [](PartsHarness& h) { TextBoxOf(h, 5)->model().SetText("held"); },
       {289, 290, 309, 310},
       [](PartsHarness& h) {
         EXPECT_EQ(TextBoxOf(h, 5)->model().text, "held");
         EXPECT_EQ(TextBoxOf(h, 5)->model().cgName, "");
       }},
      {"multi-line text box",
       355,
       [&](PartsHarness& h) { MultiTextBoxOf(h, 5)->model().SetCharSpriteProperty(font); },
       [](PartsHarness& h) { MultiTextBoxOf(h, 5)->model().SetText("held"); },
       {358, 359, 378, 379},
       [](PartsHarness& h) {
         EXPECT_EQ(MultiTextBoxOf(h, 5)->model().text, "held");
         EXPECT_EQ(MultiTextBoxOf(h, 5)->model().cgName, "");
       }},
  };
  for (const NullCellRow& row : rows) {
    SCOPED_TRACE(row.family);
    // One harness serves the whole row: the getter calls leave the part alone, so the font needs
    // to be set just once.
    PartsHarness h;
    ASSERT_TRUE(h.StartEngine());
    row.font(h);
    // Slot 0 holds the part number, so the cells are slots 1 to 10, and each takes its turn as the
    // null one.
    for (int nullSlot = 1; nullSlot <= 10; ++nullSlot) {
      SCOPED_TRACE(nullSlot);
      // Both arrays have an entry for every slot, though a slot uses just one of them. The other
      // entry keeps its filler, which allows one simple check loop over both.
      int32_t ints[10];
      float floats[10];
      uint64_t args[11] = {hll::FromInt(5)};
      for (int i = 1; i <= 10; ++i) {
        ints[i - 1] = -7;
        floats[i - 1] = -7.0f;
        const bool isFloat = i == 6 || i == 10;
        // Both arms are cast to `void*` because the conditional operator needs a common type,
        // which `int32_t*` and `float*` do not have.
        void* cell =
            isFloat ? static_cast<void*>(&floats[i - 1]) : static_cast<void*>(&ints[i - 1]);
        args[i] = i == nullSlot ? 0 : hll::FromPointer(cell);
      }
      uint64_t result = 0;
      // The dispatch must report the call as handled even with a null cell; the guard lies inside
      // the function called.
      ASSERT_TRUE(PartsEngine_Dispatch(row.getter, args, &result));
      for (int i = 0; i < 10; ++i) {
        // With slot 10 null, a getter that wrote as it went would already have stored type 3 in
        // `ints[0]` before meeting the null. All pointers therefore have to be checked before the
        // first write.
        EXPECT_EQ(ints[i], -7) << i;
        EXPECT_EQ(floats[i], -7.0f) << i;
      }
    }
    // Text is set after the font loop and before the null calls, so a null treated as an empty
    // text would wipe "held" and be noticed.
    row.hold(h);
    for (int32_t function : row.nullStringFunctions) {
      uint64_t args[2] = {hll::FromInt(5), 0};
      uint64_t result = 0;
      ASSERT_TRUE(PartsEngine_Dispatch(function, args, &result)) << function;
    }
    row.check(h);
  }
}

// The character limit of the text boxes counts characters (a double-byte one is one): the limit
// cuts the text held, 0 empties it. The one-line box also cuts a text set under a limit, and
// empties under a negative limit as under 0.
struct MaxLengthRow {
  const char* family;
  int32_t setText, getText, setMax, getMax;
  // Whether the row also runs the cases on parts 6 and 7, where the limit is set before the text.
  bool laterSets;
};

TEST(PartsEngineControlFunctions, MaxLengthCutsByCharacters) {
  // Converted to the engine's text encoding, where each of these characters takes two bytes. A
  // limit of 3 counted in bytes would end in the middle of the second character instead of after
  // the third.
  const std::string six = common::TextFromUtf8("あいうえおか");
  const std::vector<MaxLengthRow> rows = {
      {"text box", 289, 290, 291, 292, true},
      {"multi-line text box", 358, 359, 360, 361, false},
  };
  for (const MaxLengthRow& row : rows) {
    SCOPED_TRACE(row.family);
    RunScriptCases({{row.family,
                     {},
                     [&](PartsScript& s) {
                       // Part 5 gets the text first and the limit second: six characters are cut
                       // to three, then to none. "empty" starts as "unchanged", so reading back an
                       // empty string proves that the getter wrote it.
                       s.Call(row.setText, {5, PartsArg::Text(six)})
                           .Call(row.setMax, {5, 3})
                           .Store("max3", row.getMax, {5})
                           .StringGlobal("cut")
                           .Call(row.getText, {5, PartsArg::Value("cut")})
                           .Call(row.setMax, {5, 0})
                           .Store("max0", row.getMax, {5})
                           .StringGlobal("empty", "unchanged")
                           .Call(row.getText, {5, PartsArg::Value("empty")});
                       if (!row.laterSets) return;
                       // Parts 6 and 7 have not been used before, so no earlier limit or text
                       // plays a part. The text for 6 has seven characters, one of them
                       // single-byte; a limit of 2 keeps "a" and the first double-byte character,
                       // three bytes in all.
                       s.Call(row.setMax, {6, 2})
                           .Call(row.setText, {6, PartsArg::Text("a" + six)})
                           .StringGlobal("limited")
                           .Call(row.getText, {6, PartsArg::Value("limited")})
                           .Call(row.setMax, {7, -5})
                           .Call(row.setText, {7, PartsArg::Text("abc")})
                           .StringGlobal("negative", "unchanged")
                           .Call(row.getText, {7, PartsArg::Value("negative")});
                     },
                     [&](PartsHarness& h) {
                       EXPECT_EQ(h.vm().Int("max3"), 3);
                       EXPECT_EQ(h.vm().String("cut"), common::TextFromUtf8("あいう"));
                       EXPECT_EQ(h.vm().Int("max0"), 0);
                       EXPECT_EQ(h.vm().String("empty"), "");
                       // Must match the early return in the script above, since "limited" and
                       // "negative" are declared just for rows that go on past it.
                       if (!row.laterSets) return;
                       EXPECT_EQ(h.vm().String("limited"), "a" + common::TextFromUtf8("あ"));
                       EXPECT_EQ(h.vm().String("negative"), "");
                     }}});
  }
}

}  // namespace control_families_test

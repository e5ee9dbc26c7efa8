// The multi-line text box view through its component: the factory's kind 7 with its five inner
// parts and two scroll bars, the scroll ranges taken from the text, event 24 while hidden and
// shown, the caret back at the start after an outside change, keys from the inner parts, the
// wheel, scrolling to the caret, the blink, the hold, and a failed load that stays attached.
#include "parts/gui/gui_multiline_text_box_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "foundation/interface_registry.h"
#include "foundation/window_interfaces.h"
#include "host/input_string.h"
#include "parts/core/projection.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "parts/gui/gui_text_box.h"
#include "parts/gui/gui_text_chars.h"
#include "parts/gui/gui_view.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CGUIMultiTextBoxView;
using partsengine::CLLPartsFactory;

int32_t MultiViewTenPerByte(const partsengine::CCharSpriteProperty&, const std::string& c) {
  return static_cast<int32_t>(c.size()) * 10;
}

class MultiBoxRecorder final : public partsengine::CEventObserverBase {
 public:
  void OnTextChange(IEventSender* sender) override { textSenders.push_back(sender); }
  void OnMouseWheel(IEventSender* sender, int32_t, int32_t) override {
    wheelSenders.push_back(sender);
  }
  std::vector<IEventSender*> textSenders;
  std::vector<IEventSender*> wheelSenders;
};

// n lines "line0" .. joined by line feeds.
std::string MultiBoxLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? "\nline" : "line") + std::to_string(i);
  return text;
}

class MultiTextBoxViewTest : public ::testing::Test {
 protected:
  CGUIMultiTextBoxView* BoxOf(int32_t number) {
    auto* view =
        dynamic_cast<CGUIMultiTextBoxView*>(list_.GetOrCreate(number)->GetMultiTextBoxView());
    EXPECT_NE(view, nullptr);
    if (view != nullptr) view->edit().SetCharWidthFunction(&MultiViewTenPerByte);
    return view;
  }

  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
  partsengine::CPartsProjection shown_;
};

TEST_F(MultiTextBoxViewTest, FactoryMakesFiveInnerPartsAndScrollRangesFollowTheText) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewKind(), partsengine::kViewMultiTextBox);
  EXPECT_EQ(view->GetComponentType(3), partsengine::kViewMultiTextBox);
  ASSERT_NE(view->box(), nullptr);
  ASSERT_NE(view->textPart(), nullptr);
  ASSERT_NE(view->caret(), nullptr);
  partsengine::CGUIScrollbarView* vertical = view->VerticalBar();
  partsengine::CGUIScrollbarView* horizontal = view->HorizontalBar();
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  EXPECT_TRUE(vertical->IsVertical());
  EXPECT_FALSE(horizontal->IsVertical());
  EXPECT_EQ(view->box()->model().clickable, 1);

  // 256 x 256 box, padding 3, bars 16 thick, lines 16 high.
  struct Row {
    const char* name;
    std::string text;
    int32_t vTotal, hTotal;
  };
  const Row rows[] = {
      {"empty", "", 0, 0},
      {"one line", "abc", 16, 30},
      {"widest line counts", "ab\nabcdefgh\n\xD6\xD0", 48, 80},
      {"thirty lines", MultiBoxLines(30), 480, 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view->model().SetText(row.text);
    EXPECT_EQ(vertical->model().length, 240);
    EXPECT_EQ(vertical->model().width, 16);
    EXPECT_EQ(vertical->model().prevButtonSize, 16);
    EXPECT_EQ(vertical->model().total, row.vTotal);
    EXPECT_EQ(vertical->model().display, 234);
    EXPECT_EQ(horizontal->model().length, 240);
    EXPECT_EQ(horizontal->model().total, row.hTotal);
    EXPECT_EQ(horizontal->model().display, 234);
  }
  view->model().SetMargins(10, 20, 30, 40);
  EXPECT_EQ(vertical->model().display, 256 - 30 - 16);
  EXPECT_EQ(horizontal->model().display, 256 - 70 - 16);
}

// With both text boxes every view kind has its view: none is refused.
TEST_F(MultiTextBoxViewTest, EveryViewKindIsBuilt) {
  for (int32_t kind = 0; kind <= 10; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(partsengine::IsViewKindBuilt(kind));
    CGUIComponent* c = list_.GetOrCreate(100 + kind);
    ASSERT_TRUE(c->SetPartsType(kind, 1));
    ASSERT_NE(c->view(), nullptr);
    EXPECT_EQ(c->view()->GetViewKind(), kind);
  }
}

TEST_F(MultiTextBoxViewTest, TextChangesAreReportedOnceAlsoWhileHidden) {
  CGUIComponent* c = list_.GetOrCreate(5);
  CGUIMultiTextBoxView* view = BoxOf(5);
  MultiBoxRecorder rec;
  c->AddObserver(&rec);
  partsengine::CPartsProjection hidden;
  hidden.show = false;

  view->Update(0, false, shown_);
  EXPECT_TRUE(rec.textSenders.empty()) << "an empty box reports nothing";
  view->model().SetText("abc");
  view->Update(0, false, shown_);
  ASSERT_EQ(rec.textSenders.size(), 1u);
  view->Update(0, false, shown_);
  EXPECT_EQ(rec.textSenders.size(), 1u) << "no change, no event";

  // An edit made before hiding is reported by the next hidden update, without any layout.
  view->edit().SetState("abc", 3, -1);
  view->edit().InsertText("d");
  view->Update(0, false, hidden);
  EXPECT_EQ(rec.textSenders.size(), 2u);
  view->Update(0, false, hidden);
  EXPECT_EQ(rec.textSenders.size(), 2u);
  c->RemoveObserver(&rec);
}

TEST_F(MultiTextBoxViewTest, OutsideTextChangeMovesTheCaretToTheStart) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  view->model().SetText("abc");
  view->Update(0, false, shown_);
  view->edit().SetState("abc", 2, 3);
  view->model().SetText("x");  // the anchor 3 is now beyond the text
  view->Update(0, false, shown_);
  EXPECT_EQ(view->edit().GetCaretIndex(), 0);
  EXPECT_EQ(view->edit().GetTextAfterCaret(), "x");
  // A key before the next layout edits the new text, not the old one.
  view->model().SetText("new");
  view->box()->subject.NotifyKeyRepeat(partsengine::kMultiTextKeyEnd, view->box());
  EXPECT_EQ(view->model().text, "new");
  EXPECT_EQ(view->edit().GetCaretIndex(), 3);
  view->model().SetText("x");
  view->edit().SetState("x", 0, 3);
  // Backspace with the anchor beyond the text deletes nothing; the selection ends.
  view->box()->subject.NotifyKeyRepeat(partsengine::kMultiTextKeyBackspace, view->box());
  EXPECT_EQ(view->model().text, "x");
  EXPECT_EQ(view->edit().GetAnchor(), -1);
}

TEST_F(MultiTextBoxViewTest, KeysFromTheInnerPartsEditTheText) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  view->model().SetText("a\xD6\xD0");
  view->Update(0, false, shown_);
  CGUIComponent* box = view->box();
  struct Row {
    int32_t key;
    std::string text;
    int32_t caret;
  };
  const Row rows[] = {
      {partsengine::kMultiTextKeyEnd, "a\xD6\xD0", 2},
      {partsengine::kMultiTextKeyBackspace, "a", 1},
      {partsengine::kMultiTextKeyEnter, "a\n", 2},
      {partsengine::kMultiTextKeyUp, "a\n", 0},  // byte column 0 above
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    box->subject.NotifyKeyHeld(row.key, box);
    box->subject.NotifyKeyRepeat(row.key, box);
    box->subject.NotifyKeyUp(row.key, box);
    EXPECT_EQ(view->model().text, row.text);
    EXPECT_EQ(view->edit().GetCaretIndex(), row.caret);
  }
  view->model().SetReadOnly(true);
  box->subject.NotifyKeyRepeat(partsengine::kMultiTextKeyDelete, box);
  EXPECT_EQ(view->model().text, "a\n");
}

TEST_F(MultiTextBoxViewTest, WheelScrollsThreeLinesAndIsSentOnFromTheView) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  MultiBoxRecorder rec;
  view->AddObserver(&rec);
  view->model().SetText(MultiBoxLines(30));  // total 480, display 234: at most 246
  partsengine::CGUIScrollbarModel& v = view->VerticalBar()->model();
  struct Row {
    int32_t forward, backward, position;
  };
  const Row rows[] = {{0, 1, 48}, {0, 2, 144}, {1, 0, 96}, {0, 9, 246}, {20, 0, 0}};
  for (const Row& row : rows) {
    view->box()->subject.NotifyMouseWheel(row.forward, row.backward, view->box());
    EXPECT_EQ(v.position, row.position);
  }
  ASSERT_EQ(rec.wheelSenders.size(), 5u);
  EXPECT_EQ(rec.wheelSenders[0], static_cast<IEventSender*>(view));
  view->RemoveObserver(&rec);
}

TEST_F(MultiTextBoxViewTest, ScrollToCaretBringsTheCaretIntoTheTextArea) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  view->model().SetText(MultiBoxLines(30) + "\n" + std::string(40, 'w'));
  view->Update(0, false, shown_);
  partsengine::CGUIScrollbarModel& v = view->VerticalBar()->model();
  partsengine::CGUIScrollbarModel& h = view->HorizontalBar()->model();
  // The caret at the end: 30 lines down (bottom 3 + 31 * 16 = 499), 400 pixels right (403).
  view->edit().SetState(view->model().text, 1000000, -1);
  view->ScrollToCaret();
  EXPECT_EQ(v.position, 499 - 237);
  // 404 - 237 asked; the range ends at the widest line (400) less the display (234).
  EXPECT_EQ(h.position, 166);
  const partsengine::MultiTextRect caret = view->GetCaretRect();
  const partsengine::MultiTextRect area = view->GetTextArea();
  EXPECT_EQ(caret.bottom, area.bottom);
  // Back at the start: both positions return to 0.
  view->edit().SetState(view->model().text, 0, -1);
  view->ScrollToCaret();
  EXPECT_EQ(v.position, 0);
  EXPECT_EQ(h.position, 0);
}

TEST_F(MultiTextBoxViewTest, CaretBlinksHalfASecondOnAndOffWhileInsideTheArea) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  view->model().SetText("abc");
  view->Update(0, false, shown_);
  const struct {
    int64_t ms;
    bool visible;
  } rows[] = {{0, true}, {499, true}, {500, false}, {999, false}, {1000, true}, {2499, true}};
  for (const auto& row : rows) EXPECT_EQ(view->IsCaretVisible(row.ms), row.visible) << row.ms;
  // A caret scrolled out of the area is never shown.
  view->model().SetText(MultiBoxLines(30));
  view->VerticalBar()->model().SetValue(100);
  view->edit().SetState(view->model().text, 0, -1);
  EXPECT_FALSE(view->IsCaretVisible(0));
}

TEST_F(MultiTextBoxViewTest, CompositionWindowStaysInsideTheBox) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  view->Update(0, false, shown_);
  // 256 x 256 at the screen origin; bars 16 thick; the caret one line (16) high.
  const int32_t caretHeight = view->caret()->GetPartsView()->GetHeight(1);
  const struct {
    int32_t x, y, wantX, wantY;
  } rows[] = {
      {10, 10, 10, 10},
      {-5, 300, 0, 256 - caretHeight - 16},
      {500, -1, 240, 0},
  };
  for (const auto& row : rows) {
    const partsengine::MultiTextPoint p = view->ClampIMEPosition(row.x, row.y);
    EXPECT_EQ(p.x, row.wantX) << row.x;
    EXPECT_EQ(p.y, row.wantY) << row.y;
  }
}

TEST_F(MultiTextBoxViewTest, HeldViewRebuildsOnceAndAFailedLoadStaysAttached) {
  CGUIMultiTextBoxView* view = BoxOf(5);
  const int32_t start = view->rebuildCount();
  view->SuspendUpdate();
  view->model().SetText("one");
  view->model().SetReadOnly(true);
  EXPECT_EQ(view->rebuildCount(), start);
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 1);

  fileimage::CFileImageMaker own;
  ASSERT_TRUE(view->Save(own));
  const std::vector<uint8_t> record = own.GetBytes();
  CGUIMultiTextBoxView* other = BoxOf(6);
  fileimage::CFileImageAnalyser cut(record.data(), 9);
  EXPECT_FALSE(other->Load(11, cut));
  EXPECT_EQ(other->model().GetListener(), other);
  const int32_t afterFail = other->rebuildCount();
  other->model().SetText("seen");
  EXPECT_EQ(other->rebuildCount(), afterFail + 1);

  fileimage::CFileImageAnalyser whole(record.data(), record.size());
  ASSERT_TRUE(other->Load(11, whole));
  EXPECT_EQ(other->model().text, "one");
  EXPECT_TRUE(other->model().readOnly);
  std::string a, b;
  view->DumpText("", a, nullptr);
  other->DumpText("", b, nullptr);
  EXPECT_EQ(a, b);
}

// The input-string service with every composition font and window position it is handed kept.
class RecordingInputString final : public tarn::CInputString {
 public:
  struct Font {
    int32_t size;
    std::string name;
    int32_t weight;
  };
  void SetFont(int32_t size, const std::string& name, int32_t weight) override {
    fonts.push_back({size, name, weight});
    tarn::CInputString::SetFont(size, name, weight);
  }
  void SetPosition(int32_t x, int32_t y) override {
    positions.push_back({x, y});
    tarn::CInputString::SetPosition(x, y);
  }
  std::vector<Font> fonts;
  std::vector<partsengine::MultiTextPoint> positions;
};

// A main system that hands out only the input-string service.
class InputStringMain final : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_IInputString) ? static_cast<IInputString*>(&input) : nullptr;
  }
  RecordingInputString input;
};

class MultiTextBoxTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mainsystem::CreateRegistry());
    mainsystem::RegisterEntry() = &main_;
    ASSERT_TRUE(partsengine::CreatePartsEngine());
    engine_ = partsengine::CGUIEngine::Get();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    partsengine::DestroyPartsEngine();
    mainsystem::DestroyRegistry();
  }
  // A box made in the scene under its current controller, focused.
  CGUIMultiTextBoxView* FocusedBox(partsengine::CGUIScene& scene, int32_t number) {
    auto* view = dynamic_cast<CGUIMultiTextBoxView*>(
        scene.components().GetOrCreate(number)->GetMultiTextBoxView());
    if (view == nullptr) return nullptr;
    view->edit().SetCharWidthFunction(&MultiViewTenPerByte);
    view->SetFocus(true);
    view->OnFocusGained();
    return view;
  }

  InputStringMain main_;
  partsengine::CGUIEngine* engine_ = nullptr;
  partsengine::CPartsProjection shown_;
};

TEST_F(MultiTextBoxTypingTest, TypedTextArrivesOnlyInTheFocusedBoxOfTheTopController) {
  partsengine::CGUIScene& scene = engine_->GetMainScene();
  scene.controllers().PushController(-1, -1, -1);
  CGUIMultiTextBoxView* view = FocusedBox(scene, 5);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->HasFocus());
  tarn::CInputString& input = main_.input;
  EXPECT_TRUE(input.accepting) << "gaining the focus collects typed text";

  input.text = "a\xD6\xD0";  // typed UTF-8 arrives as engine bytes
  view->Update(0, false, shown_);
  EXPECT_EQ(view->model().text, "a\xD6\xD0");
  EXPECT_EQ(view->edit().GetCaretIndex(), 2);
  EXPECT_TRUE(input.text.empty()) << "the confirmed text is taken";

  // Read-only: the text is taken from the service and dropped.
  view->model().SetReadOnly(true);
  input.text = "z";
  view->Update(0, false, shown_);
  EXPECT_EQ(view->model().text, "a\xD6\xD0");
  EXPECT_TRUE(input.text.empty());
  view->model().SetReadOnly(false);

  // A controller pushed above the box's: the box no longer takes typed text.
  scene.controllers().PushController(-1, -1, -1);
  input.text = "q";
  view->Update(0, false, shown_);
  EXPECT_EQ(view->model().text, "a\xD6\xD0");
  EXPECT_EQ(input.text, "q");

  // Losing the focus ends the collection and clears what was typed.
  view->OnFocusLost();
  EXPECT_FALSE(input.accepting);
  EXPECT_TRUE(input.text.empty());
}

TEST_F(MultiTextBoxTypingTest, ABoxInTheSubSceneTakesNothingAndComposingHoldsTheKeys) {
  CGUIMultiTextBoxView* sub = FocusedBox(engine_->GetSubScene(), 5);
  ASSERT_NE(sub, nullptr);
  main_.input.text = "x";
  sub->Update(0, false, shown_);
  EXPECT_EQ(sub->model().text, "");

  partsengine::CGUIScene& scene = engine_->GetMainScene();
  scene.controllers().PushController(-1, -1, -1);
  CGUIMultiTextBoxView* view = FocusedBox(scene, 6);
  ASSERT_NE(view, nullptr);
  view->model().SetText("ab");
  view->Update(0, false, shown_);
  view->edit().SetState("ab", 2, -1);
  main_.input.composing = true;
  view->box()->subject.NotifyKeyRepeat(partsengine::kMultiTextKeyLeft, view->box());
  EXPECT_EQ(view->edit().GetCaretIndex(), 2) << "keys wait while the input method composes";
  main_.input.composing = false;
  view->box()->subject.NotifyKeyRepeat(partsengine::kMultiTextKeyLeft, view->box());
  EXPECT_EQ(view->edit().GetCaretIndex(), 1);
}

// The focused box of the top controller hands the input method its font (the line height and
// the face of the font type) and the caret's screen point, kept inside the box; a box under
// another controller or without the focus hands it nothing.
TEST_F(MultiTextBoxTypingTest, CompositionFontAndWindowFollowTheFocusedBox) {
  partsengine::CGUIScene& scene = engine_->GetMainScene();
  scene.controllers().PushController(-1, -1, -1);
  CGUIMultiTextBoxView* view = FocusedBox(scene, 5);
  ASSERT_NE(view, nullptr);
  RecordingInputString& input = main_.input;
  const partsengine::CPartsProjection screen(640, 480);
  const int32_t line = view->edit().GetLineHeight();

  const struct {
    int32_t fontType;
    std::string face;
  } fonts[] = {{0, partsengine::TextBoxIMEFaceName(0)},
               {1, partsengine::TextBoxIMEFaceName(1)},
               {7, partsengine::TextBoxIMEFaceName(0)},
               {256, partsengine::TextBoxIMEFaceName(256)}};
  EXPECT_NE(fonts[0].face, fonts[1].face);
  for (const auto& f : fonts) {
    view->model().font.type = f.fontType;
    input.fonts.clear();
    view->Update(0, false, screen);
    ASSERT_EQ(input.fonts.size(), 1u) << f.fontType;
    EXPECT_EQ(input.fonts[0].size, line);
    EXPECT_EQ(input.fonts[0].name, f.face) << f.fontType;
    EXPECT_EQ(input.fonts[0].weight, 0);
  }
  view->model().font.type = 0;

  // 256 x 256 box at the screen origin, 10-pixel bytes, padding 3, bars 16 thick.
  const struct {
    std::string text;
    int32_t caret;
    int32_t wantX, wantY;
  } carets[] = {
      {"", 0, 3, 3},
      {"ab\ncd", 5, 23, 3 + line},
      {std::string(40, 'x'), 40, 256 - 16, 3},
  };
  for (const auto& c : carets) {
    view->model().SetText(c.text);
    view->Update(0, false, screen);
    view->edit().SetState(c.text, c.caret, -1);
    input.positions.clear();
    view->Update(0, false, screen);
    ASSERT_EQ(input.positions.size(), 1u) << c.text;
    EXPECT_EQ(input.positions[0].x, c.wantX) << c.text;
    // The caret's screen point is truncated: a projected 2.9999 lands on 2.
    EXPECT_NEAR(input.positions[0].y, c.wantY, 1) << c.text;
    EXPECT_EQ(input.positions[0].y, int32_t(view->caret()->GetProjectedOriginY())) << c.text;
    EXPECT_EQ(input.posX, input.positions[0].x);
    EXPECT_EQ(input.posY, input.positions[0].y);
  }
  // A caret far down a long text is kept a caret height above the horizontal bar.
  const std::string tall = MultiBoxLines(40);
  view->model().SetText(tall);
  view->Update(0, false, screen);
  view->edit().SetState(tall, partsengine::CountChars(tall), -1);
  input.positions.clear();
  view->Update(0, false, screen);
  ASSERT_EQ(input.positions.size(), 1u);
  EXPECT_NEAR(input.positions[0].x, 3 + 10 * int32_t(std::string("line39").size()), 1);
  EXPECT_EQ(input.positions[0].x, int32_t(view->caret()->GetProjectedOriginX()));
  EXPECT_EQ(input.positions[0].y, 256 - view->caret()->GetPartsView()->GetHeight(1) - 16);

  // Under a controller pushed above, and without the focus: nothing reaches the service.
  scene.controllers().PushController(-1, -1, -1);
  input.fonts.clear();
  input.positions.clear();
  view->Update(0, false, screen);
  EXPECT_TRUE(input.fonts.empty());
  EXPECT_TRUE(input.positions.empty());
  std::vector<int32_t> values;
  scene.controllers().PopController(values, -1);
  view->SetFocus(false);
  view->Update(0, false, screen);
  EXPECT_TRUE(input.fonts.empty());
  EXPECT_TRUE(input.positions.empty());
}

}  // namespace

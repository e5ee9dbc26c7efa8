// The one-line text box: the editing keys as tables over (text, caret, anchor) with two-byte
// characters, a trailing lead byte, Shift and Control, read-only and the character limit; the
// paste cleaning; the record against bytes laid down from its field table (version 4 keeping the
// input state) and a failed load that keeps the box following its model; the exact dump; the
// text-changed and input-finished events; and, inside a GUI engine with a fake input-string
// service, typed text taken only while the box has the focus under the main scene's top
// controller, the caret's blink and the selection highlight.
#include "parts/gui/gui_text_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "foundation/window_interfaces.h"
#include "host/input_string.h"
#include "media/input/input_engine.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_utilities.h"
#include "parts/core/projection.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CGUITextBoxModel;
using partsengine::CGUITextBoxView;
using partsengine::CLLPartsFactory;

// Two-byte characters of the engine's code page.
const std::string kA = "\xB0\xA1";
const std::string kB = "\xB0\xA2";
const std::string kC = "\xB0\xA3";

// Every character 10 pixels wide, whatever its bytes.
int32_t TenPixels(const partsengine::CCharSpriteProperty&, const std::string&) {
  return 10;
}

// Records the text-changed and input-finished events that reach the owning component's
// observers, as "24" and "27".
class TextEventRecorder final : public partsengine::CEventObserverBase {
 public:
  void OnTextChange(IEventSender*) override { events.push_back(24); }
  void OnInputEnd(IEventSender*) override { events.push_back(27); }
  std::vector<int32_t> events;
};

// Presses and releases on a view: "S"/"s" Shift down/up, "C"/"c" Control down/up, "E"/"e"
// Enter down/up, a number a key press (repeat) of that virtual key.
void Keys(CGUITextBoxView* view, const std::string& script) {
  std::istringstream in(script);
  std::string token;
  while (in >> token) {
    if (token == "S") {
      view->OnKeyHeld(nullptr, 16);
    } else if (token == "s") {
      view->OnKeyUp(nullptr, 16);
    } else if (token == "C") {
      view->OnKeyHeld(nullptr, 17);
    } else if (token == "c") {
      view->OnKeyUp(nullptr, 17);
    } else if (token == "E") {
      view->OnKeyDown(nullptr, 13);
    } else if (token == "e") {
      view->OnKeyUp(nullptr, 13);
    } else {
      view->OnKeyRepeat(nullptr, std::stoi(token));
    }
  }
}

class TextBoxTest : public ::testing::Test {
 protected:
  CGUITextBoxView* Box(int32_t number = 5) {
    CGUIComponent* c = list_.GetOrCreate(number);
    auto* view = dynamic_cast<CGUITextBoxView*>(c->GetTextBoxView());
    EXPECT_NE(view, nullptr);
    if (view != nullptr) view->SetCharWidthFunction(&TenPixels);
    return view;
  }
  static size_t BackgroundSteps(CGUITextBoxView* view) {
    auto* sprite = view->background()
                       ->GetPartsView()
                       ->GetParts()
                       ->GetSpriteAs<partsengine::CConstructionSprite>(1);
    return sprite != nullptr ? sprite->GetProcessList().GetCount() : 0;
  }

  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

TEST_F(TextBoxTest, ANewBoxHasTheDefaultsAndThreeInnerParts) {
  CGUIComponent* c = list_.GetOrCreate(5);
  ASSERT_TRUE(c->SetPartsType(partsengine::kViewTextBox, 1));
  auto* view = dynamic_cast<CGUITextBoxView*>(c->view());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewKind(), 4);
  const CGUITextBoxModel& m = view->model();
  EXPECT_EQ(m.width, 200);
  EXPECT_EQ(m.height, 30);
  EXPECT_EQ(m.font.size, 24);
  EXPECT_EQ(m.font.color.r + m.font.color.g + m.font.color.b, 0);
  EXPECT_EQ(m.maxLength, 2000);
  EXPECT_TRUE(m.inputState);
  for (CGUIComponent* inner : {view->background(), view->textPart(), view->caret()}) {
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetPartsNumber(), 1);
    EXPECT_EQ(inner->owner(), c);
  }
  // The default look: surface, fill and the two frames.
  EXPECT_EQ(BackgroundSteps(view), 4u);
  EXPECT_EQ(view->GetAnchor(), -1);
}

TEST_F(TextBoxTest, EditingKeysTable) {
  struct Case {
    const char* name;
    std::string text;
    int32_t caret, anchor;
    const char* keys;
    bool readOnly;
    std::string wantText;
    int32_t wantCaret, wantAnchor;
  };
  const Case cases[] = {
      {"left over a two-byte character", "a" + kA + "b", 2, -1, "37", false, "a" + kA + "b", 1, -1},
      {"right over a two-byte character", "a" + kA + "b", 1, -1, "39", false, "a" + kA + "b", 2,
       -1},
      {"backspace takes the whole two-byte character", "a" + kA + "b", 2, -1, "8", false, "ab", 1,
       -1},
      {"delete takes a trailing lead byte as one character", "ab\xB0", 2, -1, "46", false, "ab", 2,
       -1},
      {"right steps over a trailing lead byte", "a\xB0", 1, -1, "39", false, "a\xB0", 2, -1},
      {"backspace at the start deletes nothing", "ab", 0, -1, "8", false, "ab", 0, -1},
      {"delete at the end deletes nothing", "ab", 2, -1, "46", false, "ab", 2, -1},
      {"left at the start stays", "ab", 0, -1, "37", false, "ab", 0, -1},
      {"end", "abc", 1, -1, "35", false, "abc", 3, -1},
      {"home", "abc", 2, -1, "36", false, "abc", 0, -1},
      {"shift and right select", "abcd", 1, -1, "S 39 39 s", false, "abcd", 3, 1},
      {"shift and home select backwards", "abc", 2, -1, "S 36 s", false, "abc", 0, 2},
      {"shift pressed and released alone leaves no selection", "abc", 1, -1, "S s", false, "abc", 1,
       -1},
      {"backspace deletes the selection", "abcd", 1, -1, "S 39 39 s 8", false, "ad", 1, -1},
      {"delete deletes a backward selection", "abcd", 3, 1, "46", false, "ad", 1, -1},
      {"a selection over two-byte characters", kA + kB + kC, 0, -1, "S 39 39 s 46", false, kC, 0,
       -1},
      {"a move without shift ends the selection", "abcd", 1, 3, "39", false, "abcd", 2, -1},
      {"select all with control", "a" + kA, 0, -1, "C 65 c", false, "a" + kA, 2, 0},
      {"select all needs control", "ab", 0, -1, "65", false, "ab", 0, -1},
      {"cut deletes the selection", "abcd", 3, 1, "C 88 c", false, "ad", 1, -1},
      {"read-only refuses backspace", "abc", 3, -1, "8", true, "abc", 3, -1},
      {"read-only refuses cut", "abcd", 3, 1, "C 88 c", true, "abcd", 3, 1},
      {"read-only still moves the caret", "abc", 3, -1, "37 37", true, "abc", 1, -1},
      {"read-only still selects", "abc", 0, -1, "S 35 s", true, "abc", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGUITextBoxView* view = Box();
    ASSERT_NE(view, nullptr);
    view->model().readOnly = c.readOnly;
    view->model().SetText(c.text);
    view->SetCaretAndAnchor(c.caret, c.anchor);
    Keys(view, c.keys);
    EXPECT_EQ(view->model().text, c.wantText);
    EXPECT_EQ(view->textBeforeCaret() + view->textAfterCaret(), c.wantText);
    EXPECT_EQ(view->GetCaretIndex(), c.wantCaret);
    EXPECT_EQ(view->GetAnchor(), c.wantAnchor);
    Keys(view, "c s");
    list_.RemovePartsList({5});
  }
}

TEST_F(TextBoxTest, InsertionKeepsTheCharacterLimit) {
  struct Case {
    const char* name;
    std::string text;
    int32_t max, caret, anchor;
    std::string insert;
    std::string wantText;
    int32_t wantCaret;
  };
  const Case cases[] = {
      {"only what fits", "abc", 5, 3, -1, kA + kB + kC, "abc" + kA + kB, 5},
      {"a full box takes nothing", "abcde", 5, 2, -1, "x", "abcde", 2},
      {"at the caret", "ad", 10, 1, -1, "bc", "abcd", 3},
      {"the selection is replaced first", "abcde", 5, 4, 1, "xyz", "axyze", 4},
      {"an empty insertion still deletes the selection", "abcd", 10, 3, 1, "", "ad", 1},
      {"a trailing lead byte counts once", "a", 3, 1, -1, "b\xB0", "ab\xB0", 3},
      {"a lead byte with the byte after it counts once", "a", 3, 1, -1,
       "b\xB0"
       "cd",
       "ab\xB0"
       "c",
       3},
      {"a cut at the limit keeps whole characters", "a", 2, 1, -1, kA + "x", "a" + kA, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGUITextBoxView* view = Box();
    ASSERT_NE(view, nullptr);
    view->model().SetMaxLength(c.max);
    view->model().SetText(c.text);
    view->SetCaretAndAnchor(c.caret, c.anchor);
    view->InsertText(c.insert);
    EXPECT_EQ(view->model().text, c.wantText);
    EXPECT_EQ(view->GetCaretIndex(), c.wantCaret);
    EXPECT_EQ(view->GetAnchor(), -1);
    list_.RemovePartsList({5});
  }
}

TEST(TextBoxModel, TheTextIsCutToTheCharacterLimit) {
  struct Case {
    std::string text;
    int32_t max;
    std::string want;
  };
  const Case cases[] = {
      {kA + kB + "x", 2, kA + kB}, {"a\xB0", 2, "a\xB0"}, {"abc", 0, ""}, {"abc", -3, ""},
      {kA + "b", 2000, kA + "b"},
  };
  for (const Case& c : cases) {
    CGUITextBoxModel m;
    m.SetText(c.text);
    m.SetMaxLength(c.max);
    EXPECT_EQ(m.text, c.want) << c.max;
    CGUITextBoxModel direct;
    direct.maxLength = c.max;
    direct.SetText(c.text);
    EXPECT_EQ(direct.text, c.want) << c.max;
  }
}

TEST(TextBoxPaste, CleaningTable) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\tb\r\n", "a b "},         {std::string("\x01x\x7f\x1b", 4), "x"},
      {std::string("\0y", 2), "y"}, {kA + "~ !", kA + "~ !"},
      {"\x80\xFF", "\x80\xFF"},     {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(partsengine::CleanTextBoxPaste(c.in), c.out);
}

// The clipboard helpers of the parts core carry a copied two-byte selection into another box's
// paste (also run on a real X server).
TEST_F(TextBoxTest, ClipboardCopyAndPasteOfTwoByteText) {
  CGUITextBoxView* from = Box(5);
  CGUITextBoxView* to = Box(6);
  ASSERT_TRUE(from != nullptr && to != nullptr);
  from->model().SetText("a" + kA + kB + "b");
  from->SetCaretAndAnchor(3, 1);
  Keys(from, "C 67 c");
  EXPECT_EQ(from->model().text, "a" + kA + kB + "b") << "copying changes nothing";
  EXPECT_EQ(partsengine::PasteTextFromClipboard(), kA + kB);
  to->model().SetText("xy");
  to->SetCaretAndAnchor(1, -1);
  Keys(to, "C 86 c");
  EXPECT_EQ(to->model().text, "x" + kA + kB + "y");
  EXPECT_EQ(to->GetCaretIndex(), 3);
  // Pasted line ends and tabs become spaces.
  partsengine::CopyTextToClipboard("p\tq\r\n");
  to->SetCaretAndAnchor(0, -1);
  Keys(to, "C 86 c");
  EXPECT_EQ(to->model().text, "p q x" + kA + kB + "y");
}

// Bytes laid down from the record's field table.
std::vector<uint8_t> HandTextBoxRecord(bool withInputState, bool inputState) {
  guitest::RecordBytes b;
  b.I32(120).I32(40);                                 // size
  b.I32(1).I32(18).I32(3).I32(2).I32(1);              // font type, size, b, g, r
  b.F32(1.5f).F32(0.5f).I32(6).I32(5).I32(4);         // weights, edge b, g, r
  b.U8(1);                                            // read-only
  b.Text("a" + kA);                                   // text
  b.I32(30);                                          // maximum character count
  b.I32(10).I32(11).I32(12).I32(20).I32(21).I32(22);  // background, read-only background
  b.I32(30).I32(31).I32(32).I32(40).I32(41).I32(42);  // frame, selection
  b.Text("frame_cg");
  b.I32(2);  // character spacing
  if (withInputState) b.U8(inputState ? 1 : 0);
  return b.bytes;
}

TEST(TextBoxModel, RecordMatchesHandLaidBytesAndOlderVersionsKeepTheInputState) {
  CGUITextBoxModel m;
  const std::vector<uint8_t> bytes = HandTextBoxRecord(true, false);
  fileimage::CFileImageAnalyser reader(bytes);
  ASSERT_TRUE(m.Load(5, reader));
  EXPECT_EQ(m.width, 120);
  EXPECT_EQ(m.font.size, 18);
  EXPECT_EQ(m.font.color.r, 1);
  EXPECT_EQ(m.font.color.b, 3);
  EXPECT_EQ(m.font.edgeColor.r, 4);
  EXPECT_TRUE(m.readOnly);
  EXPECT_EQ(m.text, "a" + kA);
  EXPECT_EQ(m.maxLength, 30);
  EXPECT_EQ(m.frameColor, (partsengine::TextBoxColor{30, 31, 32}));
  EXPECT_EQ(m.selectionColor, (partsengine::TextBoxColor{40, 41, 42}));
  EXPECT_EQ(m.cgName, "frame_cg");
  EXPECT_EQ(m.charSpace, 2);
  EXPECT_FALSE(m.inputState);
  fileimage::CFileImageMaker writer;
  m.Save(writer);
  EXPECT_EQ(writer.GetBytes(), bytes);

  // Version 4 has no input state: it keeps the value it had.
  for (bool before : {true, false}) {
    CGUITextBoxModel old;
    old.inputState = before;
    const std::vector<uint8_t> old4 = HandTextBoxRecord(false, false);
    fileimage::CFileImageAnalyser r4(old4);
    ASSERT_TRUE(old.Load(4, r4));
    EXPECT_EQ(old.inputState, before);
    EXPECT_EQ(old.charSpace, 2);
  }
}

TEST(TextBoxModel, ColoursAreClampedAndTheTextCutWhenLoaded) {
  guitest::RecordBytes b;
  b.I32(10).I32(10).I32(0).I32(8).I32(900).I32(-4).I32(7).F32(0).F32(0).I32(0).I32(0).I32(0);
  b.U8(2).Text(kA + kB + kC).I32(2);
  b.I32(300).I32(-1).I32(5);
  for (int i = 0; i < 9; ++i) b.I32(1);
  b.Text("").I32(0).U8(1);
  CGUITextBoxModel m;
  fileimage::CFileImageAnalyser reader(b.bytes);
  ASSERT_TRUE(m.Load(5, reader));
  EXPECT_FALSE(m.readOnly) << "only the byte 1 reads as true";
  EXPECT_EQ(m.font.color.b, 255);
  EXPECT_EQ(m.font.color.g, 0);
  EXPECT_EQ(m.backgroundColor, (partsengine::TextBoxColor{255, 0, 5}));
  EXPECT_EQ(m.text, kA + kB);
}

TEST(TextBoxModel, EveryShortRecordFails) {
  const std::vector<uint8_t> full = HandTextBoxRecord(true, true);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    CGUITextBoxModel m;
    fileimage::CFileImageAnalyser reader(full.data(), cut);
    EXPECT_FALSE(m.Load(5, reader)) << cut;
  }
}

// A load that fails part way still leaves the box following its model.
TEST_F(TextBoxTest, AFailedLoadKeepsTheViewAttached) {
  CGUITextBoxView* view = Box();
  ASSERT_NE(view, nullptr);
  const std::vector<uint8_t> full = HandTextBoxRecord(true, true);
  // Cut right after the CG name: the name (of no existing picture) was read.
  const size_t cut = full.size() - 5;
  fileimage::CFileImageAnalyser reader(full.data(), cut);
  EXPECT_FALSE(view->Load(5, reader));
  EXPECT_EQ(view->model().cgName, "frame_cg");
  EXPECT_EQ(BackgroundSteps(view), 0u) << "rebuilt from what was read: a CG look";
  EXPECT_EQ(view->model().GetListener(), view);
  view->model().SetExternalFont("");
  EXPECT_EQ(BackgroundSteps(view), 4u) << "the default look is back";
}

TEST_F(TextBoxTest, ComponentRecordRoundTripsAsATextBox) {
  CGUITextBoxView* source = Box(5);
  ASSERT_NE(source, nullptr);
  source->model().SetText("a" + kA);
  source->model().SetReadOnly(true);
  source->model().inputState = false;
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(list_.GetOrCreate(5)->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  CGUIComponent* other = list_.GetOrCreate(7);
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(other->Load(11, reader, false));
  auto* copy = dynamic_cast<CGUITextBoxView*>(other->view());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->model().text, "a" + kA);
  EXPECT_TRUE(copy->model().readOnly);
  EXPECT_FALSE(copy->model().inputState);
  EXPECT_EQ(copy->model().GetListener(), copy);
  std::string dumped;
  ASSERT_TRUE(other->DumpText("", dumped, [](int32_t) { return std::string(); }));
  EXPECT_NE(dumped.find(ENGINE_TEXT("読み取り専用") + " = 1\r\n"), std::string::npos);
}

// While held, model changes wait for the resume, which rebuilds once.
TEST_F(TextBoxTest, AHeldViewRebuildsAtTheResume) {
  CGUITextBoxView* view = Box();
  ASSERT_NE(view, nullptr);
  view->SuspendUpdate();
  view->model().SetExternalFont("no_such_cg");
  EXPECT_EQ(BackgroundSteps(view), 4u) << "still the default look while held";
  view->ResumeUpdate();
  EXPECT_EQ(BackgroundSteps(view), 0u);
}

TEST(TextBoxModel, DumpIsExact) {
  CGUITextBoxModel m;
  m.text = "q\"\\\n";
  m.cgName = "cg";
  const std::string I = "  ";
  std::string out;
  m.DumpText(I, out);
  const std::string want =
      I + ENGINE_TEXT("サイズ") + " = [200, 30]\r\n" + I + ENGINE_TEXT("フォントタイプ") +
      " = 0\r\n" + I + ENGINE_TEXT("フォントサイズ") + " = 24\r\n" + I + ENGINE_TEXT("フォント色") +
      " = [0, 0, 0]\r\n" + I + ENGINE_TEXT("フォント太さ") + " = 0.000000\r\n" + I +
      ENGINE_TEXT("フォント縁取り") + " = 0.000000\r\n" + I + ENGINE_TEXT("フォント縁取り色") +
      " = [0, 0, 0]\r\n" + I + ENGINE_TEXT("読み取り専用") + " = 0\r\n" + I +
      ENGINE_TEXT("テキスト") + " = \"q\\\"\\\\\\n\"\r\n" + I + ENGINE_TEXT("最大文字数") +
      " = 2000\r\n" + I + ENGINE_TEXT("背景色") + " = [255, 255, 255]\r\n" + I +
      ENGINE_TEXT("読み取り専用背景色") + " = [150, 150, 150]\r\n" + I + ENGINE_TEXT("枠色") +
      " = [100, 100, 100]\r\n" + I + ENGINE_TEXT("選択色") + " = [200, 200, 200]\r\n" + I +
      ENGINE_TEXT("ＣＧ名") + " = \"cg\"\r\n" + I + ENGINE_TEXT("文字間隔") + " = 0\r\n" + I +
      ENGINE_TEXT("入力状態") + " = 1\r\n";
  EXPECT_EQ(out, want);
}

// Enter pressed and released in the frame in which the text changed: the text-changed event
// first, the input-finished event at the next update.
TEST_F(TextBoxTest, TextChangedComesBeforeInputFinished) {
  CGUITextBoxView* view = Box();
  ASSERT_NE(view, nullptr);
  TextEventRecorder rec;
  list_.Get(5)->AddObserver(&rec);
  const partsengine::CPartsProjection projection(640, 480);
  view->Update(16, false, projection);
  EXPECT_TRUE(rec.events.empty());
  view->InsertText("x");
  Keys(view, "E e");
  view->Update(16, false, projection);
  EXPECT_EQ(rec.events, (std::vector<int32_t>{24}));
  view->Update(16, false, projection);
  EXPECT_EQ(rec.events, (std::vector<int32_t>{24, 27}));
  view->Update(16, false, projection);
  EXPECT_EQ(rec.events, (std::vector<int32_t>{24, 27})) << "once";
  // A script change of the text is reported too, and the edit buffer follows it.
  view->model().SetText("yz");
  view->Update(16, false, projection);
  EXPECT_EQ(rec.events, (std::vector<int32_t>{24, 27, 24}));
  EXPECT_EQ(view->textAfterCaret(), "yz");
  list_.Get(5)->RemoveObserver(&rec);
}

// A text shortened from outside while a selection stands: the indexes never reach past the text.
TEST_F(TextBoxTest, ATextChangedFromOutsideKeepsTheIndexesInside) {
  CGUITextBoxView* view = Box();
  ASSERT_NE(view, nullptr);
  view->model().SetText("abcdef");
  view->SetCaretAndAnchor(6, 4);
  view->model().SetText("ab");
  EXPECT_EQ(view->GetCaretIndex(), 0);
  EXPECT_EQ(view->textAfterCaret(), "ab");
  // The anchor beyond the shorter text deletes nothing, and copies nothing past its end.
  Keys(view, "C 67 c 46");
  EXPECT_EQ(view->model().text, "ab");
  EXPECT_EQ(view->GetAnchor(), -1);
  view->SetCaretAndAnchor(9, 9);
  EXPECT_EQ(view->GetCaretIndex(), 2);
  EXPECT_EQ(view->GetAnchor(), 2);
  Keys(view, "8");
  EXPECT_EQ(view->model().text, "a");
}

// ---- inside the GUI engine, with the game window's input-string service ----

class InputStringMain final : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IInputString)) return static_cast<IInputString*>(&input);
    return nullptr;
  }
  tarn::CInputString input;
};

class TextBoxInEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mainsystem::CreateRegistry());
    mainsystem::RegisterEntry() = &main_;
    ASSERT_TRUE(partsengine::CreatePartsEngine());
    engine_ = partsengine::CGUIEngine::Get();
    ASSERT_NE(engine_, nullptr);
    stack().PushController(-1, -1, 0);
  }
  void TearDown() override {
    partsengine::DestroyPartsEngine();
    mainsystem::DestroyRegistry();
  }
  partsengine::CGUIControllerStack& stack() { return engine_->GetMainScene().controllers(); }
  CGUITextBoxView* MakeBox(partsengine::CGUIControllerStack& in, int32_t number) {
    CGUIComponent* c = in.list().GetOrCreate(number);
    auto* view = dynamic_cast<CGUITextBoxView*>(c->GetTextBoxView());
    if (view != nullptr) view->SetCharWidthFunction(&TenPixels);
    return view;
  }
  void Frame(int32_t elapsed = 16) { stack().Update(elapsed, false, true); }

  InputStringMain main_;
  partsengine::CGUIEngine* engine_ = nullptr;
};

TEST_F(TextBoxInEngineTest, TypedTextArrivesOnlyWhileFocusedUnderTheTopController) {
  CGUITextBoxView* box = MakeBox(stack(), 10);
  ASSERT_NE(box, nullptr);
  tarn::CInputString& input = main_.input;
  Frame();
  EXPECT_FALSE(input.accepting);
  input.text = "lost";
  Frame();
  EXPECT_EQ(box->model().text, "") << "no focus, nothing taken";

  box->SetFocus(true);
  Frame();
  EXPECT_TRUE(input.accepting) << "focus switches the collection on";
  EXPECT_EQ(input.text, "") << "and empties what was typed before";
  input.text = "a" + kA + "\nb";
  Frame();
  EXPECT_EQ(box->model().text, "a" + kA + "b") << "line feeds are dropped";
  EXPECT_EQ(input.text, "");
  EXPECT_EQ(box->GetCaretIndex(), 3);
  EXPECT_TRUE(input.positionSet);
  EXPECT_TRUE(input.fontSet);
  EXPECT_EQ(input.fontName, partsengine::TextBoxIMEFaceName(0));

  // Read-only: typed text is thrown away.
  box->model().SetReadOnly(true);
  input.text = "zz";
  Frame();
  EXPECT_EQ(box->model().text, "a" + kA + "b");
  EXPECT_EQ(input.text, "");
  box->model().SetReadOnly(false);

  // Under a controller pushed on top, the box receives nothing.
  stack().PushController(-1, -1, -1);
  input.text = "q";
  Frame();
  EXPECT_EQ(box->model().text, "a" + kA + "b");
  EXPECT_EQ(input.text, "q");
  std::vector<int32_t> values;
  stack().PopController(values, -1);
  Frame();
  EXPECT_EQ(box->model().text, "a" + kA + "bq");

  // Focus loss: input finished, the collection ends.
  TextEventRecorder rec;
  CGUIComponent* c = stack().list().Get(10);
  c->AddObserver(&rec);
  box->SetFocus(false);
  Frame();
  EXPECT_EQ(rec.events, (std::vector<int32_t>{27}));
  EXPECT_FALSE(input.accepting);
  input.text = "w";
  Frame();
  EXPECT_EQ(box->model().text, "a" + kA + "bq");
  c->RemoveObserver(&rec);
}

// While the input method composes, the keys do nothing, except that releasing Shift still
// releases it.
TEST_F(TextBoxInEngineTest, KeysWaitWhileTheInputMethodComposes) {
  CGUITextBoxView* box = MakeBox(stack(), 10);
  ASSERT_NE(box, nullptr);
  box->model().SetText("abc");
  box->SetCaretAndAnchor(3, -1);
  tarn::CInputString& input = main_.input;
  input.composing = true;
  Keys(box, "8 37 S");
  EXPECT_EQ(box->model().text, "abc");
  EXPECT_EQ(box->GetCaretIndex(), 3);
  EXPECT_EQ(box->GetAnchor(), -1);
  input.composing = false;
  Keys(box, "S");
  EXPECT_EQ(box->GetAnchor(), 3);
  input.composing = true;
  Keys(box, "s");
  input.composing = false;
  Keys(box, "37");
  EXPECT_EQ(box->GetCaretIndex(), 2);
  EXPECT_EQ(box->GetAnchor(), -1) << "Shift was released: the move ends the selection";
}

TEST_F(TextBoxInEngineTest, ABoxOfTheSubSceneReceivesNothing) {
  partsengine::CGUIControllerStack& sub = engine_->GetSubScene().controllers();
  sub.PushController(-1, -1, 0);
  CGUITextBoxView* box = MakeBox(sub, 10);
  ASSERT_NE(box, nullptr);
  box->SetFocus(true);
  sub.Update(16, false, true);
  main_.input.text = "t";
  sub.Update(16, false, true);
  EXPECT_EQ(box->model().text, "");
  EXPECT_EQ(main_.input.text, "t");
}

TEST_F(TextBoxInEngineTest, TheCaretBlinksInTheFirstHalfOfEachSecond) {
  CGUITextBoxView* box = MakeBox(stack(), 10);
  ASSERT_NE(box, nullptr);
  box->SetFocus(true);
  Frame(0);
  struct Step {
    int32_t elapsed;
    bool shown;
  };
  const Step steps[] = {{0, true}, {499, true}, {1, false}, {499, false}, {1, true}, {600, false}};
  for (const Step& s : steps) {
    Frame(s.elapsed);
    EXPECT_EQ(box->caret()->model().show != 0, s.shown) << box->GetBlinkTimer();
  }
  // A caret move restarts the blink.
  box->OnKeyHeld(nullptr, 37);
  Frame(0);
  EXPECT_NE(box->caret()->model().show, 0);
  // Without the focus the caret is hidden.
  box->SetFocus(false);
  Frame(0);
  EXPECT_EQ(box->caret()->model().show, 0);
}

// The left button places the caret at the cursor (10-pixel characters, a 24-pixel font: a
// character is passed once the point lies more than 6 pixels into it); a drag selects from the
// press point, a release at the press point leaves no selection.
// ---- with real surfaces: the box has its size ----

class TextBoxWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartSurfaces());
    ASSERT_TRUE(world_.StartSprites());
    ASSERT_TRUE(partsengine::CreatePartsEngine());
    engine_ = partsengine::CGUIEngine::Get();
    ASSERT_NE(engine_, nullptr);
    stack().PushController(-1, -1, 0);
  }
  void TearDown() override { partsengine::DestroyPartsEngine(); }
  partsengine::CGUIControllerStack& stack() { return engine_->GetMainScene().controllers(); }
  CGUITextBoxView* MakeBox(int32_t number) {
    CGUIComponent* c = stack().list().GetOrCreate(number);
    auto* view = dynamic_cast<CGUITextBoxView*>(c->GetTextBoxView());
    if (view != nullptr) view->SetCharWidthFunction(&TenPixels);
    return view;
  }
  void Frame(int32_t elapsed = 16) { stack().Update(elapsed, false, true); }

  testsupport::PartsWorld world_;
  partsengine::CGUIEngine* engine_ = nullptr;
};

TEST_F(TextBoxWorldTest, PressAndDragPlaceTheCaretAndSelect) {
  ASSERT_TRUE(quade::CreateInputEngine());
  auto hook = std::make_unique<quade::CInputTestHook>();
  hook->SetActive(true);
  CGUITextBoxView* box = MakeBox(10);
  ASSERT_NE(box, nullptr);
  box->model().SetText("abcd");
  Frame();
  ASSERT_EQ(box->GetWidth(1), 200);
  ASSERT_EQ(box->GetHeight(1), 30);
  EXPECT_EQ(box->GetDrawingFont().size, 24);
  struct Case {
    int32_t pressX, releaseX;
    int32_t caret, anchor;
  };
  // The text starts 3 pixels into the box.
  const Case cases[] = {{20, 20, 2, -1}, {20, 40, 4, 2},  {30, 3, 0, 3},
                        {9, 9, 0, -1},   {10, 10, 1, -1}, {9, 10, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressX);
    box->model().inputState = false;
    hook->MoveCursor(c.pressX, 10);
    box->OnKeyDown(nullptr, 1);
    EXPECT_TRUE(box->model().inputState) << "a press opens the input method";
    hook->MoveCursor(c.releaseX, 10);
    box->OnKeyHeld(nullptr, 1);
    box->OnKeyUp(nullptr, 1);
    EXPECT_EQ(box->GetCaretIndex(), c.caret);
    EXPECT_EQ(box->GetAnchor(), c.anchor);
  }
  hook.reset();
  quade::DestroyInputEngine();
}

// The frame read back from the renderer (llvmpipe): the white box with its grey frame, and the
// one-pixel black caret 3 pixels in, drawn in the first half of each second and not in the
// second. The blink timer is the fake clock: each frame's elapsed time is given.
TEST_F(TextBoxWorldTest, TheCaretIsDrawnInTheFirstHalfOfEachSecond) {
  CGUITextBoxView* box = MakeBox(10);
  ASSERT_NE(box, nullptr);
  CGUIComponent* c = stack().list().Get(10);
  c->model().textureFiltering = 0;
  c->SetPosition(40, 50);
  box->SetFocus(true);
  // Channels of a grey pixel (all three equal), else -1.
  auto grey = [](ISurface* frame, int32_t x, int32_t y) {
    const uint8_t* p = frame->GetPixelAddress(x, y);
    return (p[0] == p[1] && p[1] == p[2]) ? int32_t(p[0]) : -1;
  };
  struct Step {
    int32_t elapsed;
    bool caret;
  };
  const Step steps[] = {{0, true}, {499, true}, {1, false}, {499, false}, {1, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(box->GetBlinkTimer() + s.elapsed);
    // The frame queues the box's sprites and PrepareDraw queues them again (after the tree
    // update has laid the box out), so each sprite stands twice in the list: one capture draws
    // such a list.
    Frame(s.elapsed);
    c->UpdateTree(0, false,
                  partsengine::CPartsProjection(testsupport::kPartsScreenWidth,
                                                testsupport::kPartsScreenHeight));
    box->PrepareDraw();
    const auto frame = common::AdoptRef(world_.CaptureFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(grey(frame.get(), 40, 50), 100) << "outer frame";
    EXPECT_EQ(grey(frame.get(), 41, 51), 100) << "inner frame";
    EXPECT_EQ(grey(frame.get(), 42, 60), 255) << "background";
    for (int32_t y : {53, 64, 76}) EXPECT_EQ(grey(frame.get(), 43, y), s.caret ? 0 : 255) << y;
    EXPECT_EQ(grey(frame.get(), 43, 77), 255) << "the caret is 24 pixels high";
    EXPECT_EQ(grey(frame.get(), 44, 60), 255) << "and one pixel wide";
  }
}

TEST_F(TextBoxInEngineTest, TheSelectionIsHighlightedInTheSelectionColour) {
  CGUITextBoxView* box = MakeBox(stack(), 10);
  ASSERT_NE(box, nullptr);
  box->model().SetSelectionColor({1, 2, 3});
  box->model().SetText("a" + kA + "cd");
  box->SetFocus(true);
  Frame();
  auto* sprite =
      box->textPart()->GetPartsView()->GetParts()->GetSpriteAs<partsengine::CTextSprite>(1);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetText(), "a" + kA + "cd");
  EXPECT_TRUE(sprite->GetHighlights().empty());
  Keys(box, "39 S 39 39");
  Frame();
  ASSERT_EQ(sprite->GetHighlights().size(), 1u);
  const auto& h = sprite->GetHighlights()[0];
  EXPECT_EQ(h.start, 1);
  EXPECT_EQ(h.length, 2);
  EXPECT_EQ(h.r, 1);
  EXPECT_EQ(h.g, 2);
  EXPECT_EQ(h.b, 3);
  Keys(box, "s 37");
  Frame();
  EXPECT_TRUE(sprite->GetHighlights().empty());
}

}  // namespace

// One screen built only by script calls: a button, two check boxes in a radio box, a list box
// with more items than it shows (so its scroll bar has a bar) and a text box. Drawn by the sprite
// engine on the real renderer, each control's pieces read back where the script placed it; the
// mouse and keys go in through the input engine's test hook, typed text through the input-string
// service (as the game window hands it over), one script frame (UpdateControllers) at a time, and
// what the controls answer comes back to the script through the message functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "foundation/window_interfaces.h"
#include "host/input_string.h"
#include "media/input/input_engine.h"
#include "parts/api/tests/parts_api_input_string_main.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/events.h"
#include "parts/core/ll_parts.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "parts/gui/gui_text_box.h"
#include "tests/support/parts_harness.h"
#include "tests/support/parts_world.h"

// Named: the test files share unity batches.
namespace partsapi_control_screen_test {

using partsapitest::InputStringMain;
using partsengine::CGUIComponent;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The parts and where the script puts them (top left corners; sizes as the script gives them).
constexpr int32_t kButton = 10, kRadio = 20, kCheckA = 21, kCheckB = 22, kList = 30, kText = 40;
constexpr int32_t kButtonX = 40, kButtonY = 40, kButtonW = 160, kButtonH = 40;
constexpr int32_t kCheckX = 40, kCheckAY = 120, kCheckBY = 170;
constexpr int32_t kListX = 300, kListY = 40, kListW = 200, kListH = 100, kListItems = 10;
constexpr int32_t kTextX = 300, kTextY = 200, kTextW = 200, kTextH = 30;
// Rows are 16 pixels high by default; the list box's own scroll bar is 16 pixels wide.
constexpr int32_t kRow = 16, kScrollbarWidth = 16;
// Where the pointer rests between actions: on no control.
constexpr int32_t kRestX = 900, kRestY = 700;

// The message types the script sees for the controls' answers.
constexpr int32_t kClick = partsengine::kEventMessageTypes[partsengine::kEventClick];
constexpr int32_t kTextChange = partsengine::kEventMessageTypes[partsengine::kEventTextChange];
constexpr int32_t kCheckChange = partsengine::kEventMessageTypes[partsengine::kEventCheckChange];
constexpr int32_t kItemSelect = partsengine::kEventMessageTypes[partsengine::kEventItemSelect];
constexpr int32_t kInputEnd = partsengine::kEventMessageTypes[partsengine::kEventInputEnd];

// A message as the script read it: type, sender, its first variable as an int and as a bool.
struct ReadMessage {
  int32_t type, number, intValue, boolValue;
  bool operator==(const ReadMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadMessage& m) {
  return out << "{type " << m.type << ", part " << m.number << ", int " << m.intValue << ", bool "
             << m.boolValue << "}";
}

uint32_t FrameRgb(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

// The built surface of the construction sprite a piece shows now (a button piece shows its face).
ISurface* ShownSurface(CGUIComponent* piece) {
  if (auto* button = dynamic_cast<partsengine::CGUIButtonView*>(piece->view())) {
    piece = button->face();
  }
  if (piece == nullptr || piece->GetPartsView() == nullptr) return nullptr;
  partsengine::CLLParts* parts = piece->GetPartsView()->GetParts();
  const int32_t state = std::max(parts->GetCurrentState(), 1);
  auto* sprite = dynamic_cast<partsengine::CConstructionSprite*>(parts->GetSprite(uint32_t(state)));
  return sprite != nullptr ? sprite->holder().PeekSurface() : nullptr;
}

class ControlScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.world().StartSprites());
    ASSERT_TRUE(h_.world().StartText());
    ASSERT_TRUE(h_.StartInput());
    ASSERT_TRUE(h_.StartEngine());
    IMainSystem*& entry = mainsystem::RegisterEntry();
    previous_ = entry;
    typed_ = std::make_unique<InputStringMain>(previous_);
    entry = typed_.get();
    h_.input().MoveCursor(kRestX, kRestY);
  }
  void TearDown() override {
    if (typed_ != nullptr) mainsystem::RegisterEntry() = previous_;
  }

  // The screen, made by the script alone.
  void BuildScreen() {
    PartsScript s;
    s.Call(14).Store("controller", 4, {0});
    // The button: size, text, place.
    s.Call(200, {kButton, kButtonW, kButtonH})
        .Call(213, {kButton, PartsArg::Text("OK")})
        .Call(84, {kButton, float(kButtonX), float(kButtonY)});
    // Two check boxes, B checked, both members of the radio box.
    s.Call(236, {kCheckA, PartsArg::Text("A")})
        .Call(236, {kCheckB, PartsArg::Text("B")})
        .Call(84, {kCheckA, float(kCheckX), float(kCheckAY)})
        .Call(84, {kCheckB, float(kCheckX), float(kCheckBY)})
        .Call(224, {kCheckB, 1})
        .Call(405, {kRadio, kCheckA})
        .Call(405, {kRadio, kCheckB})
        .Store("checkW", 222, {kCheckA})
        .Store("checkH", 223, {kCheckA})
        .Store("members", 407, {kRadio});
    // The list box with more items than rows.
    s.Call(316, {kList, kListW, kListH}).Call(84, {kList, float(kListX), float(kListY)});
    for (int32_t i = 0; i < kListItems; ++i) {
      s.Call(326, {kList, PartsArg::Text("i" + std::to_string(i))});
    }
    // The text box with a short text.
    s.Call(284, {kText, kTextW, kTextH})
        .Call(289, {kText, PartsArg::Text("ab")})
        .Call(84, {kText, float(kTextX), float(kTextY)});
    ASSERT_TRUE(h_.Run(s));
    ASSERT_EQ(h_.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
    checkW_ = h_.vm().Int("checkW");
    checkH_ = h_.vm().Int("checkH");
    ASSERT_GT(checkW_, 0);
    ASSERT_GT(checkH_, 0);
    ASSERT_EQ(h_.vm().Int("members"), 2);
    Settle();
  }

  // One script frame: the last frame's messages cleared, the controllers updated, then the new
  // messages read through the message functions and popped, in order.
  std::vector<ReadMessage> Frame() {
    constexpr int kMostPerFrame = 24;
    PartsScript s;
    s.Call(65).Call(12, {16, 0, 0});
    for (int i = 0; i < kMostPerFrame; ++i) {
      const std::string n = std::to_string(i);
      s.Store("type" + n, 70, {})
          .Store("number" + n, 67, {})
          .Store("int" + n, 73, {0})
          .Store("bool" + n, 75, {0})
          .Call(66);
    }
    std::vector<ReadMessage> read;
    EXPECT_TRUE(h_.Run(s));
    for (int i = 0; i < kMostPerFrame; ++i) {
      const std::string n = std::to_string(i);
      const int32_t type = h_.vm().Int("type" + n);
      if (type == 0) return read;
      read.push_back(
          {type, h_.vm().Int("number" + n), h_.vm().Int("int" + n), h_.vm().Int("bool" + n)});
    }
    ADD_FAILURE() << "more than " << kMostPerFrame << " messages in one frame";
    return read;
  }
  // Frames with the pointer at (x, y) and the left button as given; the controls' answers
  // (clicks, text, check and selection changes, input ends) of all of them.
  std::vector<ReadMessage> Frames(int32_t x, int32_t y, bool left, int count = 1) {
    std::vector<ReadMessage> answers;
    h_.input().MoveCursor(x, y);
    h_.input().SetKey(1, left);
    for (int i = 0; i < count; ++i) {
      for (const ReadMessage& m : Frame()) {
        if (m.type == kClick || m.type == kTextChange || m.type == kCheckChange ||
            m.type == kItemSelect || m.type == kInputEnd) {
          answers.push_back(m);
        }
      }
    }
    return answers;
  }
  // A left click at (x, y): hover, press, release.
  std::vector<ReadMessage> Click(int32_t x, int32_t y) {
    std::vector<ReadMessage> answers = Frames(x, y, false, 2);
    for (bool left : {true, false}) {
      for (const ReadMessage& m : Frames(x, y, left)) answers.push_back(m);
    }
    return answers;
  }
  void Settle() { Frames(kRestX, kRestY, false, 2); }

  CGUIComponent* Part(int32_t number) { return h_.engine().GetMainScene().FindComponent(number); }
  template <typename View>
  View* ViewOf(int32_t number) {
    CGUIComponent* c = Part(number);
    return c != nullptr ? dynamic_cast<View*>(c->view()) : nullptr;
  }

  PartsHarness h_;
  IMainSystem* previous_ = nullptr;
  std::unique_ptr<InputStringMain> typed_;
  int32_t checkW_ = 0, checkH_ = 0;
};

// The frame inside `rect` against the pieces' surfaces laid over black in the order given, each
// at its projected top left corner; one unit per channel is left to the blend's rounding.
struct Rect {
  int32_t x, y, w, h;
};
void ExpectPiecesAt(ISurface* frame, const Rect& rect, const std::vector<CGUIComponent*>& pieces,
                    const char* what) {
  SCOPED_TRACE(what);
  std::vector<uint32_t> want(size_t(rect.w) * size_t(rect.h), 0);
  for (CGUIComponent* piece : pieces) {
    ASSERT_NE(piece, nullptr);
    ISurface* built = ShownSurface(piece);
    ASSERT_NE(built, nullptr);
    const int32_t px = int32_t(std::lround(piece->GetProjectedOriginX()));
    const int32_t py = int32_t(std::lround(piece->GetProjectedOriginY()));
    // A surface without alpha data is drawn opaque.
    const bool alpha = built->HasAlpha();
    for (int32_t y = 0; y < built->GetHeight(); ++y) {
      for (int32_t x = 0; x < built->GetWidth(); ++x) {
        const int32_t rx = px + x - rect.x, ry = py + y - rect.y;
        if (rx < 0 || ry < 0 || rx >= rect.w || ry >= rect.h) continue;
        const uint8_t* s = built->GetPixelAddress(x, y);
        const uint32_t a = alpha ? s[3] : 255;
        uint32_t& d = want[size_t(ry) * size_t(rect.w) + size_t(rx)];
        uint32_t out = 0;
        for (int shift = 16, i = 0; i < 3; shift -= 8, ++i) {
          const uint32_t below = (d >> shift) & 0xFF;
          out |= ((s[i] * a + below * (255 - a) + 127) / 255) << shift;
        }
        d = out;
      }
    }
  }
  int32_t mismatches = 0;
  for (int32_t y = 0; y < rect.h; ++y) {
    for (int32_t x = 0; x < rect.w; ++x) {
      const uint32_t got = FrameRgb(frame, rect.x + x, rect.y + y);
      const uint32_t expected = want[size_t(y) * size_t(rect.w) + size_t(x)];
      bool close = true;
      for (int shift = 0; shift <= 16; shift += 8) {
        close = close &&
                std::abs(int32_t((got >> shift) & 0xFF) - int32_t((expected >> shift) & 0xFF)) <= 1;
      }
      if (!close && ++mismatches < 5) {
        ADD_FAILURE() << "at " << rect.x + x << "," << rect.y + y << ": " << std::hex << got
                      << " want " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ControlScreen, EachControlIsDrawnWhereTheScriptPlacedIt) {
  ASSERT_NO_FATAL_FAILURE(BuildScreen());
  // The drawing frame: the sprites the last update prepared.
  Frame();
  const auto frame = common::AdoptRef(h_.world().CaptureFrame());
  ASSERT_NE(frame, nullptr);

  auto* button = ViewOf<partsengine::CGUIButtonView>(kButton);
  auto* a = ViewOf<partsengine::CGUICheckBoxView>(kCheckA);
  auto* b = ViewOf<partsengine::CGUICheckBoxView>(kCheckB);
  auto* list = ViewOf<partsengine::CGUIListBoxView>(kList);
  auto* text = ViewOf<partsengine::CGUITextBoxView>(kText);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(list->scrollbar(), nullptr);

  // The pieces sit where the script put their controls.
  using Point = std::pair<long, long>;
  const auto at = [](CGUIComponent* piece) {
    return Point(std::lround(piece->GetProjectedOriginX()),
                 std::lround(piece->GetProjectedOriginY()));
  };
  const partsengine::CGUIScrollbarView* bar = list->scrollbar();
  EXPECT_EQ(at(button->face()), Point(kButtonX, kButtonY));
  EXPECT_EQ(at(list->background()), Point(kListX, kListY));
  EXPECT_EQ(at(bar->prevButton()), Point(kListX + kListW - kScrollbarWidth, kListY));
  EXPECT_EQ(at(text->background()), Point(kTextX, kTextY));
  for (const auto& [box, y] : {std::pair(a, kCheckAY), std::pair(b, kCheckBY)}) {
    EXPECT_EQ(at(box->box()).first, kCheckX);
    EXPECT_GE(at(box->box()).second, y);
    EXPECT_LE(at(box->box()).second + ShownSurface(box->box())->GetHeight(), y + checkH_);
  }

  ExpectPiecesAt(frame.get(), {kButtonX, kButtonY, kButtonW, kButtonH}, {button->face()}, "button");
  // The boxes only: their labels are text sprites beside them. B shows its checked look.
  ExpectPiecesAt(frame.get(), {kCheckX, kCheckAY, checkW_, checkH_}, {a->box()}, "check box A");
  ExpectPiecesAt(frame.get(), {kCheckX, kCheckBY, checkW_, checkH_}, {b->box()}, "check box B");
  EXPECT_NE(ShownSurface(a->box()), ShownSurface(b->box()));
  // The list box's scroll bar along its right edge, and the background strip beside it where
  // no item text reaches.
  ExpectPiecesAt(frame.get(), {kListX + kListW - kScrollbarWidth, kListY, kScrollbarWidth, kListH},
                 {bar->track(), bar->prevButton(), bar->nextButton(), bar->bar()},
                 "list box scroll bar");
  ExpectPiecesAt(frame.get(), {kListX + kListW - kScrollbarWidth - 40, kListY, 40, kListH},
                 {list->background()}, "list box background");
  // The text box's background to the right of its text.
  ExpectPiecesAt(frame.get(), {kTextX + kTextW / 2, kTextY, kTextW / 2, kTextH},
                 {text->background()}, "text box background");
  // Nothing is drawn in the gaps between the controls.
  for (const auto& [x, y] :
       std::vector<std::pair<int32_t, int32_t>>{{kButtonX - 1, kButtonY - 1},
                                                {kButtonX + kButtonW, kButtonY + kButtonH},
                                                {kListX - 1, kListY},
                                                {kListX + kListW, kListY + kListH},
                                                {kTextX, kTextY - 1},
                                                {kTextX + kTextW, kTextY + kTextH}}) {
    EXPECT_EQ(FrameRgb(frame.get(), x, y), 0u) << x << "," << y;
  }
}

TEST_F(ControlScreen, ClicksAndKeysComeBackAsMessages) {
  ASSERT_NO_FATAL_FAILURE(BuildScreen());
  // The button: its click, at the pointer's place.
  {
    const std::vector<ReadMessage> got = Click(kButtonX + 20, kButtonY + 10);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (ReadMessage{kClick, kButton, kButtonX + 20, 0}));
    for (const ReadMessage& m : got) EXPECT_EQ(m.type, kClick) << m;
  }
  Settle();
  // Check box A in the radio box: A is checked and B, checked before, is unchecked.
  {
    const std::vector<ReadMessage> got = Click(kCheckX + checkW_ / 2, kCheckAY + checkH_ / 2);
    std::vector<ReadMessage> changes;
    for (const ReadMessage& m : got) {
      if (m.type == kCheckChange) changes.push_back(m);
    }
    std::sort(changes.begin(), changes.end(),
              [](const ReadMessage& l, const ReadMessage& r) { return l.number < r.number; });
    EXPECT_EQ(changes, (std::vector<ReadMessage>{{kCheckChange, kCheckA, 0, 1},
                                                 {kCheckChange, kCheckB, 0, 0}}));
  }
  Settle();
  // The list box: a click on the third row selects item 2.
  {
    const std::vector<ReadMessage> got = Click(kListX + 30, kListY + 2 * kRow + 5);
    std::vector<ReadMessage> selections;
    for (const ReadMessage& m : got) {
      if (m.type == kItemSelect) selections.push_back(m);
    }
    EXPECT_EQ(selections, (std::vector<ReadMessage>{{kItemSelect, kList, 2, 0}}));
  }
  Settle();
  // The text box: a click right of its text gives it the focus with the caret at the end, the
  // window's typed text arrives there, Enter ends the input.
  const int32_t textX = kTextX + kTextW - 10, textY = kTextY + kTextH / 2;
  Click(textX, textY);
  typed_->input.text = "cd";
  EXPECT_EQ(Frames(textX, textY, false), (std::vector<ReadMessage>{{kTextChange, kText, 0, 0}}));
  h_.input().SetKey(13, true);
  EXPECT_EQ(Frames(textX, textY, false), std::vector<ReadMessage>{});
  h_.input().SetKey(13, false);
  EXPECT_EQ(Frames(textX, textY, false, 2), (std::vector<ReadMessage>{{kInputEnd, kText, 0, 0}}));

  // What the script reads back from the controls.
  PartsScript s;
  s.StringGlobal("text");
  s.Store("checkedA", 225, {kCheckA})
      .Store("checkedB", 225, {kCheckB})
      .Store("selected", 338, {kList})
      .Call(290, {kText, PartsArg::Value("text")});
  ASSERT_TRUE(h_.Run(s));
  EXPECT_EQ(h_.vm().Int("checkedA"), 1);
  EXPECT_EQ(h_.vm().Int("checkedB"), 0);
  EXPECT_EQ(h_.vm().Int("selected"), 2);
  EXPECT_EQ(h_.vm().String("text"), "abcd");
}

// The hovered row comes from the pointer's place in the frame: the row under it, counted from the
// scroll position, and -1 (with an empty item) off the rows.
TEST_F(ControlScreen, TheHoveredRowIsTheOneUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(BuildScreen());
  const struct Case {
    const char* what;
    int32_t scroll;
    int32_t x, y;
    int32_t index;
  } cases[] = {
      {"first row", 0, kListX + 30, kListY + 5, 0},
      {"fourth row", 0, kListX + 30, kListY + 3 * kRow + 5, 3},
      {"scrolled by three, second row", 3, kListX + 30, kListY + kRow + 5, 4},
      {"beside the list", 0, kListX - 20, kListY + 5, -1},
      {"off every control", 0, kRestX, kRestY, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      PartsScript s;
      s.Call(324, {kList, c.scroll});
      ASSERT_TRUE(h_.Run(s));
    }
    Frames(c.x, c.y, false, 2);
    PartsScript s;
    s.StringGlobal("item", "old");
    s.Store("index", 333, {kList}).Call(334, {kList, PartsArg::Value("item")});
    ASSERT_TRUE(h_.Run(s));
    EXPECT_EQ(h_.vm().Int("index"), c.index);
    EXPECT_EQ(h_.vm().String("item"), c.index >= 0 ? "i" + std::to_string(c.index) : "");
  }
}

}  // namespace partsapi_control_screen_test

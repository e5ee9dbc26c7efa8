// The multi-line text box drawn by the sprite engine on the real renderer and read back: the
// default look (white fill inside a two-pixel grey frame, grey fill when read-only), and the
// caret of a focused box, present during the first half of each second of its blink timer and
// gone in the second half. The timer moves only with the elapsed times the test hands in. In the
// same world, the highlight range and colour that a focused box gives its text sprite, and the
// highlight read back in its exact colour beside text that inks.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/surface.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/core/sprite.h"
#include "parts/core/tests/text_fixture.h"
#include "parts/core/text_line_sprite.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_multiline_text_box_view.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_world.h"

namespace {

uint32_t MultiBoxRgbAt(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class MultiTextBoxRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> pack = texttest::TextTestPack();
    world_.dir().WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
    ASSERT_TRUE(world_.StartSurfaces());
    ASSERT_TRUE(world_.StartText());
    ASSERT_TRUE(world_.StartSprites());
    ASSERT_TRUE(partsengine::CreatePartsEngine());
    engine_ = partsengine::CGUIEngine::Get();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override { partsengine::DestroyPartsEngine(); }

  // One frame: the box's tree updated by `elapsed` milliseconds, drawn and read back.
  ISurface* Frame(partsengine::CGUIComponent* c, int32_t elapsed) {
    const partsengine::CPartsProjection root(testsupport::kPartsScreenWidth,
                                             testsupport::kPartsScreenHeight);
    c->UpdateTree(elapsed, false, root);
    c->view()->PrepareDraw();
    return world_.CaptureFrame();
  }

  testsupport::PartsWorld world_;
  partsengine::CGUIEngine* engine_ = nullptr;
};

TEST_F(MultiTextBoxRender, FrameFillAndBlinkingCaretReadBack) {
  partsengine::CGUIScene& scene = engine_->GetMainScene();
  scene.controllers().PushController(-1, -1, -1);
  partsengine::CGUIComponent* c = scene.components().GetOrCreate(5);
  auto* view = dynamic_cast<partsengine::CGUIMultiTextBoxView*>(c->GetMultiTextBoxView());
  ASSERT_NE(view, nullptr);
  c->model().originMode = 1;
  c->model().posX = 100;
  c->model().posY = 60;
  c->model().textureFiltering = 0;
  view->model().SetSize(120, 80);
  view->SetFocus(true);
  view->OnFocusGained();

  // The caret of an empty box stands at the padding: (103, 63), one pixel wide, 16 high.
  const uint32_t white = 0xFFFFFF, grey = 0x646464, black = 0;
  struct Step {
    int32_t elapsed;  // added to the blink timer before the frame
    bool caretShown;
  };
  const Step steps[] = {{0, true}, {499, true}, {1, false}, {499, false}, {1, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.elapsed);
    const auto frame = common::AdoptRef(Frame(c, step.elapsed));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 100, 60), grey) << "outer frame";
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 101, 61), grey) << "inner frame";
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 102, 62), white) << "fill";
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 99, 59), black) << "outside";
    for (int32_t y = 63; y < 63 + 16; ++y)
      ASSERT_EQ(MultiBoxRgbAt(frame.get(), 103, y), step.caretShown ? black : white) << y;
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 104, 63), white) << "the caret is one pixel wide";
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 103, 63 + 16), white) << "and one line high";
  }

  // Read-only fills grey (150); the frame stays.
  view->model().SetReadOnly(true);
  const auto frame = common::AdoptRef(Frame(c, 0));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(MultiBoxRgbAt(frame.get(), 110, 110), 0x969696u);
  EXPECT_EQ(MultiBoxRgbAt(frame.get(), 100, 60), grey);
}

TEST_F(MultiTextBoxRender, SelectionHighlightFollowsTheCaretWhileFocused) {
  partsengine::CGUIScene& scene = engine_->GetMainScene();
  scene.controllers().PushController(-1, -1, -1);
  partsengine::CGUIComponent* c = scene.components().GetOrCreate(5);
  auto* view = dynamic_cast<partsengine::CGUIMultiTextBoxView*>(c->GetMultiTextBoxView());
  ASSERT_NE(view, nullptr);
  view->model().SetCharSpriteProperty(texttest::PackFont(0, 0, 0));  // 8-pixel glyphs
  view->model().SetSelectionColor(10, 200, 30);
  view->model().SetText("ab\nc");
  view->SetFocus(true);
  view->OnFocusGained();
  auto* sprite =
      view->textPart()->GetPartsView()->GetParts()->GetSpriteAs<partsengine::CTextSprite>(1);
  ASSERT_NE(sprite, nullptr);
  struct Row {
    int32_t caret, anchor;
    bool focused;
    int32_t start, length;  // length 0: no highlight
  };
  const Row rows[] = {
      {2, 0, true, 0, 2},  {4, 1, true, 1, 3},  {1, 3, true, 1, 2}, {2, 2, true, 0, 0},
      {2, -1, true, 0, 0}, {3, 0, false, 0, 0}, {4, 9, true, 4, 0},  // an anchor beyond the text
                                                                     // highlights nothing past its
                                                                     // end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caret * 100 + row.anchor);
    if (row.focused) {
      view->SetFocus(true);
    } else {
      view->SetFocus(false);
    }
    view->edit().SetState("ab\nc", row.caret, row.anchor);
    view->edit().SetLastHighlightCaret(-1);
    ASSERT_NE(common::AdoptRef(Frame(c, 0)), nullptr);
    const auto& highlights = sprite->GetHighlights();
    if (row.length == 0) {
      EXPECT_TRUE(highlights.empty());
      continue;
    }
    ASSERT_EQ(highlights.size(), 1u);
    EXPECT_EQ(highlights[0].start, row.start);
    EXPECT_EQ(highlights[0].length, row.length);
    EXPECT_EQ(highlights[0].r, 10);
    EXPECT_EQ(highlights[0].g, 200);
    EXPECT_EQ(highlights[0].b, 30);
  }

  // On screen (the box at the origin, the text at the padding (3, 3)): a and b, 4 and 6 wide,
  // leave their first column blank, where the highlight shows in its colour; the glyphs ink.
  view->SetFocus(true);
  view->edit().SetState("ab\nc", 2, 0);
  view->edit().SetLastHighlightCaret(-1);
  c->model().textureFiltering = 0;
  const auto frame = common::AdoptRef(Frame(c, 1));  // text appears once its clock has moved
  ASSERT_NE(frame, nullptr);
  int32_t inked = 0;
  for (int32_t y = 3; y < 3 + texttest::kGlyphHeight; ++y) {
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 3, y), 0x0AC81Eu) << y;
    EXPECT_EQ(MultiBoxRgbAt(frame.get(), 7, y), 0x0AC81Eu) << y;
    for (int32_t x = 4; x < 13; ++x) inked += MultiBoxRgbAt(frame.get(), x, y) == 0 ? 1 : 0;
  }
  EXPECT_EQ(MultiBoxRgbAt(frame.get(), 13, 12), 0xFFFFFFu) << "no highlight past the selection";
  EXPECT_GT(inked, 0);
}

}  // namespace

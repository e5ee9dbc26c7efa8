// Controls in their default looks at scale 1, drawn by the sprite engine on the real renderer and
// read back against the surfaces their pieces' step lists built on the CPU, laid where the layout
// puts them: a vertical and a horizontal scroll bar (track, arrow buttons, then the bar over the
// track), and a list box's item area (the white background with the selection bar blended over
// it; the items are empty, so no text inks).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/surface.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIScrollbarView;

uint32_t ScrollRgbAt(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

// The built surface of the state-1 construction sprite a piece shows (a button's face for the
// arrow buttons).
ISurface* PieceSurface(CGUIComponent* piece) {
  CGUIComponent* shown = piece;
  if (auto* button = dynamic_cast<partsengine::CGUIButtonView*>(piece->view())) {
    shown = button->face();
  }
  auto* sprite = dynamic_cast<partsengine::CConstructionSprite*>(
      shown->GetPartsView()->GetParts()->GetSprite(1));
  return sprite != nullptr ? sprite->holder().PeekSurface() : nullptr;
}

TEST(ScrollbarRender, DefaultLooksReadBackAsTheirStepLists) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSprites());
  ASSERT_TRUE(world.StartText());
  partsengine::CLLPartsFactory factory(nullptr, nullptr);
  partsengine::CGUIComponentList list(nullptr, &factory);
  struct Case {
    const char* what;
    bool vertical;
  };
  const Case cases[] = {{"vertical", true}, {"horizontal", false}};
  int32_t number = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CGUIComponent* c = list.GetOrCreate(number++);
    auto* view = dynamic_cast<CGUIScrollbarView*>(k.vertical ? c->GetVScrollbarView()
                                                             : c->GetHScrollbarView());
    ASSERT_NE(view, nullptr);
    c->model().posX = 30;
    c->model().posY = 40;
    view->model().SetSize(120, 20);
    view->model().SetTotal(100);
    view->model().SetDisplay(25);
    view->model().SetValue(30);
    const partsengine::CPartsProjection root(testsupport::kPartsScreenWidth,
                                             testsupport::kPartsScreenHeight);
    c->UpdateTree(0, false, root);
    c->UpdateTree(0, false, root);
    list.ForEachComponent([](CGUIComponent* part) { part->view()->PrepareDraw(); });
    view->PrepareDraw();
    const auto frame = common::AdoptRef(world.CaptureFrame());
    ASSERT_NE(frame, nullptr);

    const int32_t w = view->GetWidth(1), h = view->GetHeight(1);
    std::vector<uint32_t> want(size_t(w) * h, 0);
    // Buttons 24, track 72, bar 72 / 100 x 25 = 18, rate 30 / 75: the bar 21 into the track.
    const std::pair<CGUIComponent*, int32_t> pieces[] = {
        {view->track(), 24}, {view->prevButton(), 0}, {view->nextButton(), 96}, {view->bar(), 45}};
    for (const auto& [piece, along] : pieces) {
      ISurface* built = PieceSurface(piece);
      ASSERT_NE(built, nullptr);
      const int32_t px = k.vertical ? 0 : along, py = k.vertical ? along : 0;
      for (int32_t y = 0; y < built->GetHeight(); ++y) {
        for (int32_t x = 0; x < built->GetWidth(); ++x) {
          if (px + x < w && py + y < h)
            want[size_t(py + y) * w + px + x] = ScrollRgbAt(built, x, y);
        }
      }
    }
    int32_t mismatches = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t got = ScrollRgbAt(frame.get(), 30 + x, 40 + y);
        if (got != want[size_t(y) * w + x] && ++mismatches < 5) {
          ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " want "
                        << want[size_t(y) * w + x];
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  list.Clear();
}

TEST(ListBoxRender, SelectionBarBlendsOverTheBackground) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSprites());
  ASSERT_TRUE(world.StartText());
  partsengine::CLLPartsFactory factory(nullptr, nullptr);
  partsengine::CGUIComponentList list(nullptr, &factory);
  CGUIComponent* c = list.GetOrCreate(1);
  auto* view = dynamic_cast<partsengine::CGUIListBoxView*>(c->GetListBoxView());
  ASSERT_NE(view, nullptr);
  c->model().posX = 30;
  c->model().posY = 40;
  view->model().SetSize(120, 80);
  for (int32_t i = 0; i < 8; ++i) view->model().AddItem("");
  view->SelectByScript(2);
  const partsengine::CPartsProjection root(testsupport::kPartsScreenWidth,
                                           testsupport::kPartsScreenHeight);
  c->UpdateTree(0, false, root);
  c->UpdateTree(0, false, root);
  view->PrepareDraw();
  auto frame = common::AdoptRef(world.CaptureFrame());
  ASSERT_NE(frame, nullptr);
  ISurface* bar = PieceSurface(view->selectionBar());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetWidth(), 104);
  ASSERT_EQ(bar->GetHeight(), 16);
  // The bar's own pixels (255, 100, 100) at alpha 200, over white.
  const uint8_t* src = bar->GetPixelAddress(0, 0);
  ASSERT_EQ(src[3], 200);
  auto over = [](int32_t s, int32_t a) { return (s * a + 255 * (255 - a) + 127) / 255; };
  const uint32_t blended = uint32_t(over(src[0], 200)) << 16 | uint32_t(over(src[1], 200)) << 8 |
                           uint32_t(over(src[2], 200));
  int32_t mismatches = 0;
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 104; ++x) {
      const bool onBar = y >= 32 && y < 48;
      const uint32_t want = onBar ? blended : 0xFFFFFFu;
      const uint32_t got = ScrollRgbAt(frame.get(), 30 + x, 40 + y);
      if (got != want && ++mismatches < 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " want " << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  frame.reset();
  list.Clear();
}

}  // namespace

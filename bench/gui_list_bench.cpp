// The list box, each against a peer in the same run:
// - a frame (the component tree's update: layout, hover, row texts) of a list box holding 10,000
//   items, against a frame of nine plain text parts showing the same visible rows;
// - scrolling through the 10,000 items one row per frame (the scroll bar's position, the list's
//   rebuild and layout), against the nine plain text parts taking the next rows' texts.
// Surfaces are real; nothing is drawn on a screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIListBoxView;

constexpr int32_t kItems = 10000;
constexpr int32_t kRows = 9;  // 150 / 16

struct ListWorld {
  ListWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ok = world.StartSurfaces();
  }
  testsupport::PartsWorld world;
  bool ok = false;
};

ListWorld& TheListWorld() {
  static ListWorld world;
  return world;
}

std::vector<std::string> ItemTexts() {
  std::vector<std::string> items;
  items.reserve(kItems);
  for (int32_t i = 0; i < kItems; ++i) items.push_back("item " + std::to_string(i));
  return items;
}

// A list box of 10,000 items in a component list of its own.
struct ListFixture {
  ListFixture() {
    view = dynamic_cast<CGUIListBoxView*>(list.GetOrCreate(1)->GetListBoxView());
    view->SuspendUpdate();
    for (const std::string& text : ItemTexts()) view->model().AddItem(text);
    view->ResumeUpdate();
  }
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList list{nullptr, &factory};
  CGUIListBoxView* view = nullptr;
  partsengine::CPartsProjection projection;
};

// Nine plain parts whose state 1 is a text sprite, one per visible row.
struct PlainRowsFixture {
  PlainRowsFixture() : items(ItemTexts()) {
    for (int32_t j = 0; j < kRows; ++j) {
      CGUIComponent* c = list.GetOrCreate(1 + j);
      c->model().posY = float(j * 16);
      rows.push_back(c);
      Text(j)->SetText(items[size_t(j)]);
    }
  }
  partsengine::CTextSprite* Text(int32_t row) {
    return rows[size_t(row)]->GetPartsView()->GetParts()->GetSpriteAs<partsengine::CTextSprite>(1);
  }
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList list{nullptr, &factory};
  std::vector<CGUIComponent*> rows;
  std::vector<std::string> items;
  partsengine::CPartsProjection projection;
};

void BM_ListBoxFrame(benchmark::State& state) {
  if (!TheListWorld().ok) return state.SkipWithError("world");
  ListFixture f;
  CGUIComponent* c = f.list.GetOrCreate(1);
  for (auto _ : state) c->UpdateTree(16, false, f.projection);
  if (f.view->rows().size() != size_t(kRows)) state.SkipWithError("rows");
}
BENCHMARK(BM_ListBoxFrame);

void BM_PlainTextRowsFrame(benchmark::State& state) {
  if (!TheListWorld().ok) return state.SkipWithError("world");
  PlainRowsFixture f;
  for (auto _ : state) {
    for (CGUIComponent* row : f.rows) row->UpdateTree(16, false, f.projection);
  }
}
BENCHMARK(BM_PlainTextRowsFrame);

void BM_ListBoxScrollOneRowPerFrame(benchmark::State& state) {
  if (!TheListWorld().ok) return state.SkipWithError("world");
  ListFixture f;
  CGUIComponent* c = f.list.GetOrCreate(1);
  auto& bar = f.view->scrollbar()->model();
  const int32_t last = bar.GetMaxPosition();
  for (auto _ : state) {
    bar.SetValue(bar.position >= last ? 0 : bar.position + 1);
    c->UpdateTree(16, false, f.projection);
  }
}
BENCHMARK(BM_ListBoxScrollOneRowPerFrame);

void BM_PlainTextRowsScrollOneRowPerFrame(benchmark::State& state) {
  if (!TheListWorld().ok) return state.SkipWithError("world");
  PlainRowsFixture f;
  int32_t top = 0;
  for (auto _ : state) {
    top = top >= kItems - kRows ? 0 : top + 1;
    for (int32_t j = 0; j < kRows; ++j) {
      f.Text(j)->SetText(f.items[size_t(top + j)]);
      f.rows[size_t(j)]->UpdateTree(16, false, f.projection);
    }
  }
}
BENCHMARK(BM_PlainTextRowsScrollOneRowPerFrame);

}  // namespace

BENCHMARK_MAIN();

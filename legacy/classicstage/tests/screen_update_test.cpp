// The screen update as the host sees it: the dirty rectangles made disjoint, the screen's pixels
// after Draw read back, the areas shown, animation and moves under the test host's clock, the
// wallpaper, and the debugger's highlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/tests/stage_fixture.h"

namespace classicstagetest {
namespace {

using classicstage::GetSpriteManager;
using classicstage::Rect;
using Area = HostScreen::Area;

// The normalisation step by step as written, the reference of the manager's faster one.
std::vector<Rect> NormalisedPlainly(const std::vector<Rect>& list) {
  if (list.size() < 2) return list;
  std::vector<int32_t> edges;
  for (const Rect& r : list) {
    edges.push_back(r.y);
    edges.push_back(r.y + r.height);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<std::vector<Rect>> bands(edges.size() - 1);
  for (size_t b = 0; b < bands.size(); ++b) {
    const int32_t top = edges[b], bottom = edges[b + 1];
    for (const Rect& r : list) {
      if (r.y < bottom && r.y + r.height > top) {
        const int32_t t = std::max(r.y, top);
        bands[b].push_back({r.x, t, r.width, std::min(r.y + r.height, bottom) - t});
      }
    }
    std::vector<Rect>& spans = bands[b];
    if (spans.size() < 2) continue;
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Rect& a, const Rect& c) { return a.x < c.x; });
    for (size_t d = 0; d < spans.size(); ++d) {
      size_t f = d + 1;
      while (f < spans.size()) {
        if (spans[f].x >= spans[d].x && spans[f].x <= spans[d].x + spans[d].width) {
          spans[d].width =
              std::max(spans[d].x + spans[d].width, spans[f].x + spans[f].width) - spans[d].x;
          spans.erase(spans.begin() + std::ptrdiff_t(f));
        } else {
          ++f;
        }
      }
    }
  }
  for (size_t b = 0; b + 1 < bands.size(); ++b) {
    std::vector<Rect>& upper = bands[b];
    std::vector<Rect>& lower = bands[b + 1];
    size_t i = 0;
    while (i < upper.size()) {
      const auto same = std::find_if(lower.begin(), lower.end(), [&](const Rect& r) {
        return r.x == upper[i].x && r.width == upper[i].width;
      });
      if (same == lower.end()) {
        ++i;
        continue;
      }
      same->height += upper[i].height;
      same->y = upper[i].y;
      upper.erase(upper.begin() + std::ptrdiff_t(i));
      i = 0;
    }
  }
  std::vector<Rect> out;
  for (const auto& spans : bands) out.insert(out.end(), spans.begin(), spans.end());
  return out;
}

TEST(DirtyList, BecomesRectanglesThatDoNotOverlap) {
  struct Case {
    const char* name;
    std::vector<Rect> in, out;
  };
  const Case cases[] = {
      {"overlapping", {{0, 0, 10, 10}, {5, 5, 10, 10}},
       {{0, 0, 10, 5}, {0, 5, 15, 5}, {5, 10, 10, 5}}},
      {"side by side", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
      {"stacked", {{3, 0, 10, 10}, {3, 10, 10, 4}}, {{3, 0, 10, 14}}},
      {"single", {{4, 5, 6, 7}}, {{4, 5, 6, 7}}},
      {"one inside the other", {{0, 0, 20, 20}, {5, 5, 5, 5}}, {{0, 0, 20, 20}}},
      {"apart", {{0, 0, 4, 4}, {10, 0, 4, 4}}, {{0, 0, 4, 4}, {10, 0, 4, 4}}},
      {"the same twice", {{2, 2, 3, 3}, {2, 2, 3, 3}}, {{2, 2, 3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& manager = GetSpriteManager();
    manager.SetDirtyList(c.in);
    manager.NormaliseDirtyList();
    EXPECT_EQ(manager.DirtyList(), c.out);
  }
  // Lists of sprite-sized rectangles on a small screen, so that many touch, overlap and share
  // columns, against the plain steps.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> place(0, 40), size(1, 12), length(2, 30);
  for (int32_t round = 0; round < 300; ++round) {
    std::vector<Rect> list(size_t(length(random)));
    for (Rect& r : list) r = {place(random) / 4 * 4, place(random) / 4 * 4, size(random), size(random)};
    auto& manager = GetSpriteManager();
    manager.SetDirtyList(list);
    manager.NormaliseDirtyList();
    ASSERT_EQ(manager.DirtyList(), NormalisedPlainly(list)) << round;
  }
  // Longer lists over a wider field, so that they fall into several groups that touch nothing
  // of each other (some only at a corner or an edge), with rectangles of no width and of no
  // height among them.
  std::uniform_int_distribution<int32_t> wide(-20, 220), shape(0, 40), many(3, 120);
  for (int32_t round = 0; round < 300; ++round) {
    std::vector<Rect> list(size_t(many(random)));
    for (Rect& r : list) r = {wide(random) / 5 * 5, wide(random) / 5 * 5, shape(random), shape(random)};
    auto& manager = GetSpriteManager();
    manager.SetDirtyList(list);
    manager.NormaliseDirtyList();
    ASSERT_EQ(manager.DirtyList(), NormalisedPlainly(list)) << round;
  }
  // Rectangles that all have width, as a screen update makes them: many sprite-sized ones at
  // their old and new places, some far apart and some on the same columns, so that each edge
  // changes a few spans of a wide band and leaves the others going on.
  std::uniform_int_distribution<int32_t> column(0, 300), row(0, 200), side(1, 33), step(-6, 6);
  for (int32_t round = 0; round < 200; ++round) {
    std::vector<Rect> list;
    const size_t sprites = size_t(many(random));
    for (size_t k = 0; k < sprites; ++k) {
      const Rect r{column(random) / 3 * 3, row(random) / 3 * 3, side(random), side(random)};
      list.push_back(r);
      if (round % 2 == 0) list.push_back({r.x + step(random), r.y + step(random), r.width, r.height});
    }
    auto& manager = GetSpriteManager();
    manager.SetDirtyList(list);
    manager.NormaliseDirtyList();
    ASSERT_EQ(manager.DirtyList(), NormalisedPlainly(list)) << round;
  }
  classicstage::Unload();
}

class ScreenTest : public StageTest {
 protected:
  static constexpr int32_t kWidth = 64, kHeight = 48;

  void SetUp() override {
    StageTest::SetUp();
    AttachScreen(kWidth, kHeight);
    Init(&host_);
    // The first Draw shows the whole black screen that Init marked.
    Draw();
    ASSERT_EQ(host_.screen->shown, std::vector<Area>({{0, 0, kWidth, kHeight}}));
    host_.screen->shown.clear();
  }

  Bgr At(int32_t x, int32_t y) { return PixelAt(host_.screen, x, y); }
  // The screen as one character a pixel: '.' black, 'r', 'g', 'b', 'w' and '?' for others.
  std::string Row(int32_t y, int32_t from, int32_t to) {
    std::string row;
    for (int32_t x = from; x < to; ++x) {
      const Bgr c = At(x, y);
      row += c == Bgr{0, 0, 0}         ? '.'
             : c == Bgr{0, 0, 255}     ? 'r'
             : c == Bgr{0, 255, 0}     ? 'g'
             : c == Bgr{255, 0, 0}     ? 'b'
             : c == Bgr{255, 255, 255} ? 'w'
                                       : '?';
    }
    return row;
  }
};

TEST_F(ScreenTest, DrawRepaintsWhatMovedAndShowsItsBox) {
  CG_Create(1, 4, 2, 255, 0, 0, 255);
  ASSERT_EQ(CreateSprite(1, 1, 0, 0, 0), 1);
  SetPos(1, 2, 1);
  Draw();
  EXPECT_EQ(host_.screen->shown, std::vector<Area>({{0, 0, 6, 3}}));
  EXPECT_EQ(Row(1, 0, 10), "..rrrr....");
  host_.screen->shown.clear();
  SetPos(1, 5, 1);
  Draw();
  EXPECT_EQ(host_.screen->shown, std::vector<Area>({{2, 1, 7, 2}}));
  EXPECT_EQ(Row(1, 0, 10), ".....rrrr.");
  EXPECT_EQ(Row(2, 0, 10), ".....rrrr.");
  EXPECT_EQ(Row(3, 0, 10), "..........");
  // Nothing changed: nothing is shown.
  host_.screen->shown.clear();
  Draw();
  EXPECT_TRUE(host_.screen->shown.empty());
  // Off the screen's edge: clipped.
  SetPos(1, kWidth - 2, -1);
  Draw();
  EXPECT_EQ(host_.screen->shown, std::vector<Area>({{5, 0, kWidth - 5, 3}}));
  EXPECT_EQ(Row(0, kWidth - 4, kWidth), "..rr");
  EXPECT_EQ(Row(1, 0, 10), "..........");
  // Deleting leaves the wallpaper.
  Delete(1);
  Draw();
  EXPECT_EQ(Row(0, kWidth - 4, kWidth), "....");
}

TEST_F(ScreenTest, SpritesStackByNumberAndTheHeldOneLiesOnTop) {
  CG_Create(1, 4, 1, 255, 0, 0, 255);
  CG_Create(2, 4, 1, 0, 255, 0, 255);
  CG_Create(3, 4, 1, 255, 255, 255, 255);
  ASSERT_EQ(CreateSprite(5, 1, 1, 1, 2), 1);
  ASSERT_EQ(CreateSprite(6, 2, 0, 0, 0), 1);
  ASSERT_EQ(CreateSprite(7, 3, 0, 0, 0), 1);
  SetPos(6, 2, 0);
  SetPos(7, 4, 0);
  Draw();
  EXPECT_EQ(Row(0, 0, 10), "rrggwwww..");
  GetSpriteManager().heldSprite = 5;
  SetPos(5, 3, 0);
  Draw();
  EXPECT_EQ(Row(0, 0, 10), "..grrrrw..");
}

TEST_F(ScreenTest, AnimatedSpritesCycleTheirCGs) {
  CG_Create(1, 2, 1, 255, 0, 0, 255);
  CG_Create(2, 2, 1, 0, 255, 0, 255);
  CG_Create(3, 2, 1, 255, 255, 255, 255);
  ASSERT_EQ(CreateSprite(1, 1, 2, 0, 5), 1);
  ASSERT_EQ(CreateSprite(2, 1, 2, 3, 5), 1);
  SetPos(2, 4, 0);
  SetSpriteAnimeTimeInterval(1, 2, 10);
  // The clock started at Init; 100 ms frames.
  GetSpriteManager().AnimeClock().SetElapsed(0);
  std::vector<std::string> frames;
  for (int32_t i = 0; i < 4; ++i) {
    Draw();
    frames.push_back(Row(0, 0, 6));
    host_.now += 100;
  }
  EXPECT_EQ(frames, std::vector<std::string>({"rr..rr", "gg..gg", "rr..ww", "gg..rr"}));
  // Frozen on its first CG: no longer animated, and nothing is marked, so the screen keeps
  // what it showed until the area is next repainted.
  SpriteFreeze(1, 1);
  host_.now += 100;
  Draw();
  EXPECT_EQ(Row(0, 0, 2), "gg");
  EXPECT_EQ(Row(0, 4, 6), "ww");
  GetSpriteManager().MarkAll();
  Draw();
  EXPECT_EQ(Row(0, 0, 2), "rr");
  // Nothing moved: the host was never pumped.
  EXPECT_EQ(host_.pumps, 0);
}

TEST_F(ScreenTest, DrawPlaysAMoveToItsEndOneShownFrameAPass) {
  CG_Create(1, 2, 2, 0, 0, 255, 255);
  ASSERT_EQ(CreateSprite(1, 1, 0, 0, 0), 1);
  Draw();
  host_.screen->shown.clear();
  SetMoveTime(1, 20);  // 200 ms
  SetMove(1, 40, 0);
  host_.pumpStep = 20;
  Draw();
  int16_t x = 0, y = 0;
  QuerySpritePos(1, &x, &y);
  EXPECT_EQ(std::vector<int16_t>({x, y}), std::vector<int16_t>({40, 0}));
  // One pump of 20 ms a pass; the first pass (at 0 ms) moves nothing, each later one a step
  // that is shown.
  EXPECT_EQ(host_.pumps, 11);
  ASSERT_EQ(host_.screen->shown.size(), 10u);
  EXPECT_EQ(host_.screen->shown[0], (Area{0, 0, 6, 2}));
  EXPECT_EQ(Row(0, 36, 44), "....bb..");
  EXPECT_EQ(Row(0, 0, 4), "....");
}

// The draw step the waits take is the screen's, as Draw: a move started before it plays out and
// is shown.
TEST_F(ScreenTest, TheWaitsDrawStepIsDraw) {
  CG_Create(1, 2, 2, 0, 0, 255, 255);
  ASSERT_EQ(CreateSprite(1, 1, 0, 0, 0), 1);
  Draw();
  SetMoveTime(1, 20);
  SetMove(1, 40, 0);
  host_.pumpStep = 20;
  classicstage::DrawStep();
  int16_t x = 0, y = 0;
  QuerySpritePos(1, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(Row(0, 36, 44), "....bb..");
}

TEST_F(ScreenTest, DrawReturnsWhenTheHostSaysStop) {
  CG_Create(1, 2, 2, 0, 0, 255, 255);
  ASSERT_EQ(CreateSprite(1, 1, 0, 0, 0), 1);
  SetMoveTime(1, 20);
  SetMove(1, 40, 0);
  host_.pumpsLeft = 0;
  host_.now += 50;
  Draw();
  EXPECT_EQ(host_.pumps, 1);
  int16_t x = 0, y = 0;
  QuerySpritePos(1, &x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(Row(0, 8, 14), "..bb..");
}

TEST_F(ScreenTest, TheWallpaperIsBlackWhereItHasNoPixels) {
  CG_Create(1, 8, 4, 0, 255, 0, 255);
  ASSERT_TRUE(classicstage::GetUserSurface().Make(2, 8, 4, 24, false, true));
  CG_Create(3, 2, 2, 0, 0, 255, 255);
  ASSERT_EQ(CreateSprite(9, 3, 0, 0, 0), 1);
  struct Case {
    const char* name;
    int32_t wallpaper;
    int32_t result;
    const char* row;
  };
  // A blue sprite moves across each wallpaper: what it leaves behind is the wallpaper, or black.
  const Case cases[] = {
      {"a CG smaller than the screen", 1, 1, "gggggggg.."},
      {"an alpha-only CG", 2, 1, ".........."},
      {"a CG that does not exist", 77, 1, ".........."},
      {"black", 0, 1, ".........."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPos(9, 0, 0);
    EXPECT_EQ(SetWallPaper(c.wallpaper), c.result);
    host_.screen->shown.clear();
    Draw();
    EXPECT_EQ(host_.screen->shown, std::vector<Area>({{0, 0, kWidth, kHeight}}));
    SetPos(9, 8, 2);
    Draw();
    EXPECT_EQ(Row(0, 0, 10), c.row);
    EXPECT_EQ(Row(2, 8, 10), "bb");
  }
}

TEST_F(ScreenTest, TheHighlightCoversTheWholeSprite) {
  CG_Create(1, 3, 2, 0, 0, 0, 255);
  ASSERT_EQ(CreateSprite(4, 1, 0, 0, 0), 1);
  SetPos(4, 1, 1);
  Draw();
  host_.screen->shown.clear();
  GetSpriteManager().SetHighlight(4);
  EXPECT_EQ(host_.screen->shown, std::vector<Area>({{0, 0, kWidth, kHeight}}));
  // Magenta at rate 160 over black.
  const Bgr lit = At(1, 1);
  EXPECT_NEAR(lit.b, 160, 2);
  EXPECT_EQ(lit.g, 0);
  EXPECT_NEAR(lit.r, 160, 2);
  EXPECT_EQ(At(3, 2), lit);
  EXPECT_EQ(At(4, 1), (Bgr{0, 0, 0}));
  // The same number again does nothing; 0 takes it away.
  host_.screen->shown.clear();
  GetSpriteManager().SetHighlight(4);
  EXPECT_TRUE(host_.screen->shown.empty());
  GetSpriteManager().SetHighlight(0);
  EXPECT_EQ(At(1, 1), (Bgr{0, 0, 0}));
}

TEST_F(ScreenTest, DrawAndSetWallPaperDoNothingBeforeInit) {
  classicstage::Unload();
  host_.screen->shown.clear();
  Draw();
  EXPECT_EQ(SetWallPaper(0), 0);
  EXPECT_EQ(CreateSprite(1, 1, 0, 0, 0), 0);
  EXPECT_TRUE(host_.screen->shown.empty());
}

}  // namespace
}  // namespace classicstagetest

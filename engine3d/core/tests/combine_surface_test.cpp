// Texture atlases: hand-worked placements and free lists, refusals, UV transforms and Finish,
// a table of size sequences checked by brute force (nothing overlaps, nothing leaves the atlas),
// and the atlas picture read back.
#include "engine3d/core/resources/combine_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>

#include "engine3d/core/tests/picture_fixture.h"
#include "render/tests/render_fixture.h"
#include "tests/support/size_only_surface.h"

namespace {

using common::CRect;
using teskengine::CCombineSurface;
using teskengine::CCombineSurfaceList;

bool Overlap(const CRect& a, const CRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Placed and free rectangles lie inside the atlas and none overlaps another; each placed one
// holds its surface.
void ExpectSoundLayout(const CCombineSurface& atlas, int32_t width, int32_t height) {
  std::vector<CRect> all;
  for (const auto& placed : atlas.GetSurfaces()) {
    EXPECT_GE(placed.rect.width, placed.surface->GetWidth());
    EXPECT_GE(placed.rect.height, placed.surface->GetHeight());
    all.push_back(placed.rect);
  }
  const std::vector<CRect> free = atlas.GetFreeRects();
  all.insert(all.end(), free.begin(), free.end());
  for (size_t i = 0; i < all.size(); ++i) {
    const CRect& r = all[i];
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= width &&
                r.y + r.height <= height)
        << r.x << "," << r.y << " " << r.width << "x" << r.height;
    for (size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_FALSE(Overlap(r, all[j])) << i << " and " << j;
    }
  }
}

class Atlas : public engine3dtest::PictureTest {
 protected:
  ISurface* Surface(int32_t w, int32_t h, bool alpha = false) {
    kept_.push_back(common::AdoptRef(alpha ? maker_->CreateSurface(w, h, 32)
                                           : maker_->CreatePixelSurface(w, h, 32)));
    return kept_.back().get();
  }
  std::vector<common::Ref<ISurface>> kept_;
};

TEST_F(Atlas, QuadTreePlacementsAsWorkedByHand) {
  CCombineSurface atlas(1024, 1024);
  ISurface* s = Surface(100, 60);
  ASSERT_TRUE(atlas.Register(s));
  EXPECT_TRUE(atlas.Find(s)->rect.IsEqual(CRect(0, 0, 128, 128)));
  std::vector<int32_t> sides;
  for (const CRect& r : atlas.GetFreeRects()) {
    EXPECT_EQ(r.width, r.height);
    sides.push_back(r.width);
  }
  EXPECT_EQ(sides, (std::vector<int32_t>{512, 512, 512, 256, 256, 256, 128, 128, 128}));
  float us = 0, uo = 0, vs = 0, vo = 0;
  ASSERT_TRUE(atlas.GetUVTransform(s, us, uo, vs, vo));
  EXPECT_EQ(us, 100.0f / 1024.0f);
  EXPECT_EQ(vs, 60.0f / 1024.0f);
  EXPECT_EQ(uo, 0.0f);
  EXPECT_EQ(vo, 0.0f);
  // The next one takes the smallest free rectangle that fits: the first 128 square, at x 128.
  ISurface* t = Surface(64, 64);
  ASSERT_TRUE(atlas.Register(t));
  EXPECT_TRUE(atlas.Find(t)->rect.IsEqual(CRect(128, 0, 64, 64)));
  ASSERT_TRUE(atlas.GetUVTransform(t, us, uo, vs, vo));
  EXPECT_EQ(uo, 128.0f / 1024.0f);
  EXPECT_EQ(us, 64.0f / 1024.0f);
  // Halving stops as soon as the height would no longer fit.
  CCombineSurface tall(1024, 1024);
  ISurface* thin = Surface(16, 500);
  ASSERT_TRUE(tall.Register(thin));
  EXPECT_TRUE(tall.Find(thin)->rect.IsEqual(CRect(0, 0, 512, 512)));
  // The same object twice, a surface past half a side, another kind of surface: refused.
  EXPECT_FALSE(tall.Register(thin));
  EXPECT_FALSE(tall.Register(Surface(513, 16)));
  EXPECT_FALSE(tall.Register(Surface(8, 8, true)));
  EXPECT_FALSE(atlas.GetUVTransform(thin, us, uo, vs, vo));
}

TEST_F(Atlas, ListsMakeAtlasesAsNeededAndFinishCompactsOrDrops) {
  CCombineSurfaceList list(1024, 1024);
  ISurface* quarter = Surface(512, 512);
  ISurface* wide = Surface(384, 100);
  ISurface* lone = Surface(10, 10, true);
  EXPECT_TRUE(list.Add(quarter));
  EXPECT_TRUE(list.Add(wide));
  EXPECT_FALSE(list.Add(Surface(513, 16)));
  EXPECT_TRUE(list.Add(lone));  // other flags: an atlas of its own
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.FindIndex(lone), 1);
  EXPECT_TRUE(list.Contains(wide));
  list.Finish();
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.FindIndex(lone), -1);
  EXPECT_FALSE(list.Contains(lone));
  // 512 square at (0, 0), 384 x 100 in the next 512 square at (512, 0): extents 1024 x 512.
  EXPECT_EQ(list.Get(0)->GetWidth(), 1024);
  EXPECT_EQ(list.Get(0)->GetHeight(), 512);
  float us = 0, uo = 0, vs = 0, vo = 0;
  ASSERT_TRUE(list.GetUVTransform(wide, us, uo, vs, vo));
  EXPECT_EQ(us, 384.0f / 1024.0f);
  EXPECT_EQ(uo, 0.5f);
  EXPECT_EQ(vs, 100.0f / 512.0f);
  EXPECT_EQ(vo, 0.0f);
  EXPECT_FALSE(list.Get(0)->Register(Surface(1, 1)));  // nothing more after compacting

  // Rectangles up to x + width = 384 and y + height = 200 make a 512 x 256 atlas.
  CCombineSurface atlas(1024, 1024);
  ASSERT_TRUE(atlas.Register(Surface(256, 200)));
  ASSERT_TRUE(atlas.Register(Surface(128, 128)));
  atlas.Compact();
  EXPECT_EQ(atlas.GetWidth(), 512);
  EXPECT_EQ(atlas.GetHeight(), 256);
}

TEST_F(Atlas, SizeSequencesNeverOverlapOrLeaveTheAtlas) {
  const std::vector<std::pair<int32_t, int32_t>> sequences[] = {
      {{100, 60}, {100, 60}, {100, 60}, {512, 512}, {512, 512}, {512, 512}, {512, 512}},
      {{1, 1}, {3, 500}, {500, 3}, {256, 257}, {64, 64}, {64, 64}, {129, 1}, {1, 129}},
      {{511, 511}, {300, 17}, {17, 300}, {200, 200}, {2, 2}, {512, 1}, {1, 512}, {77, 33}},
  };
  for (const auto& sequence : sequences) {
    CCombineSurface atlas(1024, 1024);
    int placed = 0;
    for (const auto& [w, h] : sequence) placed += atlas.Register(Surface(w, h)) ? 1 : 0;
    EXPECT_GT(placed, 1);
    ExpectSoundLayout(atlas, 1024, 1024);
  }
  // Until full: 64 squares of 128 fit a 1024 atlas exactly, the 65th does not.
  CCombineSurface full(1024, 1024);
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(full.Register(Surface(128, 128))) << i;
  EXPECT_FALSE(full.Register(Surface(128, 128)));
  EXPECT_TRUE(full.GetFreeRects().empty());
  ExpectSoundLayout(full, 1024, 1024);
  // An atlas of odd sides halves with integer halves.
  CCombineSurface odd(101, 67);
  for (int i = 0; i < 6; ++i) odd.Register(Surface(12, 8));
  ExpectSoundLayout(odd, 101, 67);
  // A surface with no pixels would take no room; it is refused.
  CCombineSurface empty(1024, 1024);
  const rendertest::SurfacePtr nothing = rendertest::MakeSurface(0, 0);
  EXPECT_FALSE(empty.Register(nothing.get()));
  EXPECT_TRUE(empty.GetSurfaces().empty());
}

// Past the room an atlas makes at its first placement, its lookup and its duplicate check still
// find every surface (the records and their table have grown meanwhile).
TEST_F(Atlas, LookupsHoldForHundredsOfSurfaces) {
  for (const int32_t side : {1024, 1000}) {
    SCOPED_TRACE(side);
    CCombineSurface atlas(side, side);
    std::vector<ISurface*> placed;
    for (int i = 0; i < 700; ++i) {
      ISurface* s = Surface(1 + i % 3, 1 + i % 5);
      ASSERT_TRUE(atlas.Register(s)) << i;
      placed.push_back(s);
    }
    ASSERT_EQ(atlas.GetSurfaces().size(), placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      const CCombineSurface::CRegistedSurface* found = atlas.Find(placed[i]);
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found, &atlas.GetSurfaces()[i]) << i;
      EXPECT_FALSE(atlas.Register(placed[i])) << i;
    }
    EXPECT_EQ(atlas.Find(Surface(1, 1)), nullptr);
    ExpectSoundLayout(atlas, side, side);
  }
}

// Compact's extents as the rule computes them from the placed rectangles, and the reference each
// record holds, for square atlases, atlases that walk their free list, and past the room an atlas
// makes at its first placement.
TEST_F(Atlas, CompactExtentsAndReferencesFollowThePlacedRecords) {
  struct Case {
    int32_t width, height, count, largest;
  };
  const Case cases[] = {
      {1024, 1024, 300, 40}, {1024, 1024, 12, 300}, {1024, 1024, 3, 20}, {1000, 1000, 300, 40},
      {1000, 1000, 3, 5},    {640, 200, 40, 90},    {640, 200, 6, 30},   {256, 256, 3, 5},
      {64, 64, 1, 32},
  };
  std::mt19937 random(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<ISurface*> surfaces;
    for (int i = 0; i < c.count; ++i) {
      surfaces.push_back(Surface(int32_t(1 + random() % uint32_t(c.largest)),
                                 int32_t(1 + random() % uint32_t(c.largest))));
    }
    const int32_t before = common::RefCountOf(surfaces[0]);
    ASSERT_GT(before, 0);
    {
      CCombineSurface atlas(c.width, c.height);
      for (ISurface* s : surfaces) atlas.Register(s);
      for (ISurface* s : surfaces) atlas.Register(s);  // each at most once
      ASSERT_FALSE(atlas.GetSurfaces().empty());
      int32_t usedWidth = 0, usedHeight = 0;
      for (const auto& placed : atlas.GetSurfaces()) {
        usedWidth = std::max(usedWidth, placed.rect.x + placed.rect.width);
        usedHeight = std::max(usedHeight, placed.rect.y + placed.rect.height);
      }
      for (ISurface* s : surfaces) {
        EXPECT_EQ(common::RefCountOf(s), before + (atlas.Contains(s) ? 1 : 0));
      }
      atlas.Compact();
      EXPECT_EQ(atlas.GetWidth(), std::min(c.width, int32_t(std::bit_ceil(uint32_t(usedWidth)))));
      EXPECT_EQ(atlas.GetHeight(),
                std::min(c.height, int32_t(std::bit_ceil(uint32_t(usedHeight)))));
    }
    for (ISurface* s : surfaces) EXPECT_EQ(common::RefCountOf(s), before);
    // A list places a surface given twice in a second atlas; each holds its own reference.
    {
      CCombineSurfaceList list(c.width, c.height);
      for (ISurface* s : surfaces) list.Add(s);
      for (ISurface* s : surfaces) list.Add(s);
      for (ISurface* s : surfaces) {
        int32_t holders = 0;
        for (size_t i = 0; i < list.GetCount(); ++i) holders += list.Get(i)->Contains(s) ? 1 : 0;
        EXPECT_EQ(holders, list.Contains(s) ? 2 : 0);
        EXPECT_EQ(common::RefCountOf(s), before + holders);
      }
    }
    for (ISurface* s : surfaces) EXPECT_EQ(common::RefCountOf(s), before);
  }
}

// Surfaces the caller lets go of live on in their atlases and go with them, each once, whether
// the atlas stands alone or belongs to a list (one surface placed in two atlases of a list goes
// with the second); surfaces an atlas refused are not kept.
TEST_F(Atlas, AtlasesAreTheLastToLetGoOfTheirSurfaces) {
  int destroyed = 0;
  auto counted = [&destroyed](int32_t w, int32_t h) {
    return common::AdoptRef<ISurface>(
        new testsupport::SizeOnlySurface(w, h, true, false, &destroyed));
  };
  {
    CCombineSurface atlas(256, 256);
    for (int i = 0; i < 40; ++i) {
      auto s = counted(1 + i % 7, 1 + i % 5);
      ASSERT_TRUE(atlas.Register(s.get())) << i;
    }
    auto refused = counted(200, 8);
    EXPECT_FALSE(atlas.Register(refused.get()));
    refused.reset();
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 41);
  destroyed = 0;
  {
    CCombineSurfaceList list(1024, 1024);
    auto twice = counted(300, 300);
    ASSERT_TRUE(list.Add(twice.get()));
    ASSERT_TRUE(list.Add(twice.get()));
    for (int i = 0; i < 300; ++i) {
      auto s = counted(8 << (i % 4), 8 << (i % 3));
      ASSERT_TRUE(list.Add(s.get())) << i;
    }
    twice.reset();
    list.Finish();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 301);
}

// The packing rule walked as written: the free list in order, each later rectangle that is
// narrower or lower replacing the chosen one, the halves appended.
class ReferencePacker {
 public:
  ReferencePacker(int32_t w, int32_t h) : w_(w), h_(h), free_{CRect(0, 0, w, h)} {}
  bool Place(int32_t w, int32_t h, CRect& out) {
    if (w < 1 || h < 1 || w > w_ / 2 || h > h_ / 2) return false;
    size_t chosen = free_.size();
    for (size_t i = 0; i < free_.size(); ++i) {
      if (free_[i].width < w || free_[i].height < h) continue;
      if (chosen == free_.size() || free_[chosen].width > free_[i].width ||
          free_[chosen].height > free_[i].height) {
        chosen = i;
      }
    }
    if (chosen == free_.size()) return false;
    CRect r = free_[chosen];
    free_.erase(free_.begin() + std::ptrdiff_t(chosen));
    while (w <= r.width / 2 && h <= r.height / 2) {
      const int32_t hw = r.width / 2, hh = r.height / 2;
      free_.emplace_back(r.x + hw, r.y, hw, hh);
      free_.emplace_back(r.x, r.y + hh, hw, hh);
      free_.emplace_back(r.x + hw, r.y + hh, hw, hh);
      r = CRect(r.x, r.y, hw, hh);
    }
    out = r;
    return true;
  }
  const std::vector<CRect>& Free() const { return free_; }

 private:
  int32_t w_, h_;
  std::vector<CRect> free_;
};

// Square atlases of a power-of-two side keep their free squares in queues by side; the choice,
// the placements and the free list in order stay those of the rule as written.
TEST_F(Atlas, PlacementsFollowTheRuleAsWritten) {
  std::mt19937 random(11);
  for (int32_t side : {1024, 256, 300}) {
    SCOPED_TRACE(side);
    CCombineSurface atlas(side, side);
    ReferencePacker reference(side, side);
    // Sides of every scale, most of them small, some past half the atlas.
    auto sideOf = [&] { return int32_t(1 + random() % (2u << (random() % 9))); };
    int placed = 0;
    for (int i = 0; i < 600; ++i) {
      const int32_t w = sideOf();
      const int32_t h = random() % 3 == 0 ? w : sideOf();
      ISurface* s = Surface(w, h);
      CRect expected;
      const bool fits = reference.Place(w, h, expected);
      ASSERT_EQ(atlas.Register(s), fits) << i << ": " << w << "x" << h;
      if (fits) {
        ASSERT_TRUE(atlas.Find(s)->rect.IsEqual(expected)) << i;
        ++placed;
      }
    }
    EXPECT_GT(placed, side == 1024 ? 50 : 10);
    const std::vector<CRect> free = atlas.GetFreeRects();
    ASSERT_EQ(free.size(), reference.Free().size());
    for (size_t i = 0; i < free.size(); ++i) EXPECT_TRUE(free[i].IsEqual(reference.Free()[i])) << i;
  }
}

TEST_F(Atlas, TheAtlasPictureHoldsEachSurfaceAtItsCorner) {
  CCombineSurface atlas(16, 16);
  ISurface* a = Surface(3, 2, true);
  ISurface* b = Surface(4, 4, true);
  for (ISurface* s : {a, b}) {
    for (int32_t y = 0; y < s->GetHeight(); ++y) {
      for (int32_t x = 0; x < s->GetWidth(); ++x) {
        uint8_t* p = s->GetPixelAddress(x, y);
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(s == a ? 1 : 2), p[3] = 200;
      }
    }
  }
  ASSERT_TRUE(atlas.Register(a));
  ASSERT_TRUE(atlas.Register(b));
  const CRect ra = atlas.Find(a)->rect, rb = atlas.Find(b)->rect;
  auto picture = common::AdoptRef(atlas.CreateSurface(maker_.get(), &graph_));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->HasPixel() && picture->HasAlpha());
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      engine3dtest::Rgba expected{0, 0, 0, 0};
      if (x >= ra.x && x < ra.x + 3 && y >= ra.y && y < ra.y + 2) {
        expected = {uint8_t(x - ra.x), uint8_t(y - ra.y), 1, 200};
      } else if (x >= rb.x && x < rb.x + 4 && y >= rb.y && y < rb.y + 4) {
        expected = {uint8_t(x - rb.x), uint8_t(y - rb.y), 2, 200};
      }
      ASSERT_EQ(engine3dtest::PixelAt(picture.get(), x, y), expected) << x << "," << y;
    }
  }
  CCombineSurface none(16, 16);
  EXPECT_EQ(none.CreateSurface(maker_.get(), &graph_), nullptr);
}

}  // namespace

// One sprite over the real components: the square roots of speed moves, moves under the test
// host's clock, the areas each change marks, drawing read back from the destination, and the
// hit test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/sprite.h"
#include "legacy/classicstage/tests/stage_fixture.h"

namespace classicstagetest {
namespace {

using classicstage::CSprite;
using classicstage::IntSqrt;
using classicstage::Rect;

// A sprite released at the end of the scope.
struct SpriteHolder {
  // A new sprite starts with one reference, which the destructor gives back. The holder cannot be
  // copied, because a second holder on the same pointer would release that one reference twice.
  SpriteHolder() : s(new CSprite()) {}
  ~SpriteHolder() { s->Release(); }
  SpriteHolder(const SpriteHolder&) = delete;
  SpriteHolder& operator=(const SpriteHolder&) = delete;
  CSprite* operator->() const { return s; }
  CSprite* s;
};

// Collecting also empties the sprite's list of marks, so each call returns only the areas marked
// since the call before. The tests rely on this to check one change at a time.
std::vector<Rect> Collected(CSprite* s) {
  std::vector<Rect> out;
  s->CollectDirty(&out);
  return out;
}

TEST(SpriteSqrt, IsTheLargestRootAtMostTheValue) {
  struct Case {
    int64_t n;
    int32_t root;
  };
  // The roots round down: 2499 gives 49 because 50 x 50 is 2500. Negative input gives 0, and input
  // too large for the table gives the last root, 46339.
  const Case cases[] = {{-5, 0},          {0, 0},          {1, 1},
                        {3, 1},           {4, 2},          {8, 2},
                        {9, 3},           {2500, 50},      {2499, 49},
                        {2147302920, 46338}, {2147302921, 46339}, {2147483647, 46339},
                        // Past int32: the sum of two squares of a long move.
                        {int64_t(100000) * 100000 * 2, 46339}};
  for (const Case& c : cases) EXPECT_EQ(IntSqrt(c.n), c.root) << c.n;
  // The table has entries for the roots 0 to 46339, and the last holds 46339 x 46339 = 2147302921.
  // That last index is also the largest answer IntSqrt gives here, so 2147483647 and the int64
  // case above both end at it.
  const std::vector<int32_t>& table = classicstage::GetSqrtTable();
  ASSERT_EQ(table.size(), 46340u);
  EXPECT_EQ(table.back(), 2147302921);
  // Every value up to 20000 against the plain search.
  int32_t root = 0;
  // The values rise by one, so root never has to go back and the check stays cheap. At the end
  // root is 141 (19881), since 142 x 142 is 20164.
  for (int64_t n = 1; n <= 20000; ++n) {
    while ((root + 1) * (root + 1) <= n) ++root;
    ASSERT_EQ(IntSqrt(n), root) << n;
  }
}

class SpriteTest : public StageTest {
 protected:
  // The base loads the components first, because Init needs them in place. No screen is attached,
  // so the drawing tests make their own destination surfaces and read those back.
  void SetUp() override {
    StageTest::SetUp();
    Init(&host_);
  }
};

TEST_F(SpriteTest, MovesBySpeedAndByTime) {
  CG_Create(1, 10, 10, 255, 0, 0, 255);
  SpriteHolder s;
  ASSERT_TRUE(s->InitPicture(1, 3, 1));
  // 30 right and 40 down is 50 pixels: 50 ms at 100 pixels per 100 ms.
  s->StartMove(30, 40);
  // The distance is the root of 30 x 30 + 40 x 40 = 2500, which is 50 pixels.
  EXPECT_EQ(s->moveDuration, 50);
  EXPECT_EQ(s->moveEnd, s->moveStart + 50);
  // Time passes only when the test adds to the host's clock, so positions can be compared exactly.
  // Here 25 of 50 ms have gone, which puts the sprite half-way, at (15, 20).
  host_.now += 25;
  EXPECT_TRUE(s->StepMove());
  EXPECT_EQ(std::vector<int32_t>({s->x, s->y}), std::vector<int32_t>({15, 20}));
  host_.now += 25;
  // The step that reaches the target still returns true, so the caller gets to draw the final
  // position. Only the step after it returns false.
  EXPECT_TRUE(s->StepMove());
  EXPECT_EQ(std::vector<int32_t>({s->x, s->y}), std::vector<int32_t>({30, 40}));
  EXPECT_FALSE(s->StepMove());
  // Speed 0 jumps at the first step.
  s->UseMoveSpeed(0);
  s->StartMove(0, 0);
  EXPECT_EQ(s->moveDuration, 0);
  EXPECT_TRUE(s->StepMove());
  EXPECT_EQ(std::vector<int32_t>({s->x, s->y}), std::vector<int32_t>({0, 0}));
  // Timed after speed, and back.
  s->UseMoveSpeed(100);
  s->UseMoveTime(200);
  // Speed and time exclude each other: setting one clears the other to 0. The same holds in the
  // other direction further down, where a speed of 50 clears the time.
  EXPECT_EQ(std::vector<int32_t>({s->moveTime, s->moveSpeed}), std::vector<int32_t>({200, 0}));
  s->StartMove(100, 50);
  // With a fixed time the distance plays no part. The move takes 200 ms, although the path from
  // (0, 0) to (100, 50) is about 111 pixels long.
  EXPECT_EQ(s->moveDuration, 200);
  host_.now += 100;
  EXPECT_TRUE(s->StepMove());
  EXPECT_EQ(std::vector<int32_t>({s->x, s->y}), std::vector<int32_t>({50, 25}));
  // No change since the last step is still a move in progress.
  EXPECT_TRUE(s->StepMove());
  host_.now += 100;
  EXPECT_TRUE(s->StepMove());
  EXPECT_FALSE(s->StepMove());
  s->UseMoveSpeed(50);
  EXPECT_EQ(std::vector<int32_t>({s->moveTime, s->moveSpeed}), std::vector<int32_t>({0, 50}));
  s->StartMove(100, 50);
  // The sprite already stands at (100, 50), so there is no distance to cover and the first step
  // reports no move. This differs from speed 0 above, where the duration is 0 too but the target
  // is elsewhere, and one step returns true.
  EXPECT_EQ(s->moveDuration, 0);
  EXPECT_FALSE(s->StepMove());
}

TEST_F(SpriteTest, LongAndSlowMovesKeepTheirArithmetic) {
  CG_Create(1, 4, 4, 0, 0, 0, 255);
  SpriteHolder s;
  ASSERT_TRUE(s->InitPicture(1, 3, 1));
  // A move of 1000 pixels over 10,000 s: (to - from) x e passes int32 half-way.
  s->UseMoveTime(10000000);
  s->StartMove(1000, -1000);
  host_.now += 5000000;
  EXPECT_TRUE(s->StepMove());
  // Half-way the product is 1000 x 5,000,000 = 5,000,000,000, more than twice what int32 holds.
  // Divided by 10,000,000 it gives 500, and -500 for the other axis.
  EXPECT_EQ(std::vector<int32_t>({s->x, s->y}), std::vector<int32_t>({500, -500}));
  // A speed move whose squared distance passes int32 takes the largest root.
  s->SetPosition(0, 0);
  s->UseMoveSpeed(100);
  s->StartMove(100000, 100000);
  // The squared distance is 20,000,000,000, beyond the table, so the root stops at 46339 instead
  // of about 141421. At 100 pixels per 100 ms that is 46339 ms.
  EXPECT_EQ(s->moveDuration, 46339);
}

TEST_F(SpriteTest, ChangesMarkTheAreasTheySpoil) {
  // A host picture opaque where x >= 2 (a user buffer is opaque all over): the area is the
  // opaque rectangle at the position.
  host_.AddPicture(1, QntPicture(6, 4, PlaceColour,
                                 [](int32_t x, int32_t) { return x >= 2 ? 255 : 0; }));
  CG_Create(2, 3, 3, 0, 255, 0, 255);
  SpriteHolder s;
  ASSERT_TRUE(s->InitButton(4, 12, 1, 2, 0, 1));
  // The picture is 6 wide with its two left columns transparent, so only the 4 columns from x = 2
  // are marked.
  EXPECT_EQ(Collected(s.s), std::vector<Rect>({{2, 0, 4, 4}}));
  std::vector<Rect> none;
  EXPECT_FALSE(s->CollectDirty(&none));
  s->SetPosition(10, 20);
  s->SetPosition(30, 20);
  // The first move leaves its old and new areas as two rectangles. The second stays on the same
  // row and gives one rectangle over both ends: 12 to 36, so 24 wide. The area at (12, 20) stays
  // in the list although the last rectangle covers it.
  EXPECT_EQ(Collected(s.s), std::vector<Rect>({{2, 0, 4, 4}, {12, 20, 4, 4}, {12, 20, 24, 4}}));
  // Current CG: the area before and after.
  s->SetCurrentCG(1);
  // The old picture's opaque part is (32, 20, 4, 4) and the new 3x3 one covers (30, 20, 3, 3). The
  // rectangle around both is (30, 20, 6, 4). Choosing the same CG again, as below, marks nothing.
  EXPECT_EQ(Collected(s.s), std::vector<Rect>({{30, 20, 6, 4}}));
  s->SetCurrentCG(1);
  EXPECT_FALSE(s->CollectDirty(&none));
  s->SetRate(100);
  EXPECT_EQ(Collected(s.s), std::vector<Rect>({{30, 20, 3, 3}}));
  // Hidden: a position changes without a mark, a rate not at all.
  s->SetShown(false);
  // Hiding marks the area the sprite leaves, so that what lies behind it can be repainted.
  EXPECT_EQ(Collected(s.s), std::vector<Rect>({{30, 20, 3, 3}}));
  s->SetPosition(50, 60);
  s->SetRate(200);
  EXPECT_FALSE(s->CollectDirty(&none));
  EXPECT_EQ(std::vector<int32_t>({s->x, s->y, s->blendRate}), std::vector<int32_t>({50, 60, 100}));
  // A button without pictures has nothing to mark.
  SpriteHolder empty;
  ASSERT_TRUE(empty->InitButton(5, 15, 90, 91, 92, 2));
  EXPECT_FALSE(empty->CollectDirty(&none));
  EXPECT_EQ(empty->GetCurrentWidth(), 0);
  EXPECT_FALSE(empty->HitTest(0, 0));
}

TEST_F(SpriteTest, APictureSpriteNeedsItsPicture) {
  SpriteHolder s;
  EXPECT_FALSE(s->InitPicture(1, 3, 77));
  EXPECT_EQ(s->type, 0);
  // A failed init still leaves one CG counted in the set, so a caller has to go by the returned
  // value and not by the count.
  EXPECT_EQ(s->cgSet.CountCGs(), 1);
}

TEST_F(SpriteTest, DrawsEachKindOfPictureInsideTheClip) {
  classicstage::ISurface* d = classicstage::MakeSurface(8, 4, 24, true, false);
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* name;
    bool pixels, alpha;
    int32_t rate;
    // In the order blue, green, red. With alpha 128 at rate 128 the weight is about 128 x 128 /
    // 255 = 64, so red over blue gives 64 red and 191 blue. A CG with alpha only is drawn as white
    // through that alpha, which leaves blue at 255 and raises the other two.
    Bgr expected;
  };
  // A red 4x4 CG with alpha 128 (when it has one) at (2, 0) over blue, clipped to x < 4.
  const Case cases[] = {
      {"pixels and alpha, opaque", true, true, 255, {127, 0, 128}},
      {"pixels and alpha, rate", true, true, 128, {191, 0, 64}},
      {"pixels only, opaque", true, false, 255, {0, 0, 255}},
      {"pixels only, rate", true, false, 128, {127, 0, 128}},
      {"alpha only, opaque", false, true, 255, {255, 128, 128}},
      {"alpha only, rate", false, true, 128, {255, 64, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    classicstage::ClippedFill(d, 0, 0, 8, 4, 0, 0, 255);
    // CG 1 is made anew for each case with just the planes the case names, and the fills below
    // touch only planes that exist.
    ASSERT_TRUE(classicstage::GetUserSurface().Make(1, 4, 4, 24, c.pixels, c.alpha));
    {
      const HeldCG cg(1);
      if (c.pixels) classicstage::ClippedFill(cg.surface, 0, 0, 4, 4, 255, 0, 0);
      if (c.alpha) classicstage::ClippedFillAlpha(cg.surface, 0, 0, 4, 4, 128);
    }
    SpriteHolder s;
    ASSERT_TRUE(s->InitPicture(1, 3, 1));
    s->SetPosition(2, 0);
    s->SetRate(c.rate);
    // The clip is x, y, width, height. The sprite covers x 2 to 5 and y 0 to 3, so only x 2 to 3
    // and y 1 to 2 may change.
    EXPECT_TRUE(s->DrawClipped(d, 0, 1, 4, 2));
    auto near = [](Bgr a, Bgr b) {
      return std::abs(a.b - b.b) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.r - b.r) <= 2;
    };
    const Bgr blue{255, 0, 0};
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
        const Bgr want = inside ? c.expected : blue;
        // Pixels outside the clip are checked as well, so a draw that spills over shows up. The
        // tolerance of 2 leaves room for rounding in the blends.
        EXPECT_TRUE(near(PixelAt(d, x, y), want)) << x << "," << y;
      }
    }
  }
  // Nothing draws hidden, at rate 0, or outside the clip.
  SpriteHolder s;
  ASSERT_TRUE(s->InitPicture(1, 3, 1));
  // The sprite is 4 wide at x = 0, so a clip that starts at x = 4 touches its edge without sharing
  // a pixel.
  EXPECT_FALSE(s->DrawClipped(d, 4, 0, 4, 4));
  s->SetRate(0);
  EXPECT_FALSE(s->DrawClipped(d, 0, 0, 8, 4));
  // The rate goes back to 255 before the sprite is hidden, so that hiding is the only reason left
  // not to draw. The order matters, since a hidden sprite ignores a new rate.
  s->SetRate(255);
  s->SetShown(false);
  EXPECT_FALSE(s->DrawClipped(d, 0, 0, 8, 4));
  d->Release();
}

// A repaint draws each sprite through a block resolved once; each block must write what the
// wrapper of the same operation writes, clipped or not.
TEST_F(SpriteTest, ResolvedBlocksDrawWhatTheWrappersDraw) {
  using classicstage::BlockOp;
  using classicstage::CResolvedBlock;
  using classicstage::ISurface;
  // Varied bytes, and alphas of 0, 255 and between, so that every path of the blends is taken.
  auto paint = [](ISurface* s, int32_t seed) {
    for (int32_t y = 0; y < s->GetHeight(); ++y) {
      if (s->HasPixelPlane()) {
        uint8_t* row = s->GetPixelAddress(0, y);
        for (int32_t i = 0; i < s->GetWidth() * 3; ++i) row[i] = uint8_t(i * 7 + y * 31 + seed);
      }
      if (s->HasAlphaPlane()) {
        uint8_t* alpha = s->GetAlphaAddress(0, y);
        for (int32_t x = 0; x < s->GetWidth(); ++x) {
          // The alphas come in runs of three: 0, then 255, then 174, 203 and 232. Each row starts
          // one step further along the pattern.
          const int32_t k = (x + y + seed) % 9;
          alpha[x] = uint8_t(k < 3 ? 0 : k < 6 ? 255 : k * 29);
        }
      }
    }
  };
  auto bytes = [](ISurface* s) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < s->GetHeight(); ++y) {
      const uint8_t* row = s->GetPixelAddress(0, y);
      // Copying row by row, width x 3 bytes at a time, keeps any padding between rows out of the
      // comparison.
      out.insert(out.end(), row, row + size_t(s->GetWidth()) * 3);
    }
    return out;
  };
  ISurface* both = classicstage::MakeSurface(37, 9, 24, true, true);
  ISurface* pixels = classicstage::MakeSurface(37, 9, 24, true, false);
  ISurface* alphaOnly = classicstage::MakeSurface(37, 9, 8, false, true);
  ISurface* d1 = classicstage::MakeSurface(40, 12, 24, true, false);
  ISurface* d2 = classicstage::MakeSurface(40, 12, 24, true, false);
  ASSERT_TRUE(both && pixels && alphaOnly && d1 && d2);
  paint(both, 1);
  paint(pixels, 2);
  paint(alphaOnly, 3);
  struct Block {
    const char* name;
    // Blocks may reach outside either surface or have no size. "One past the destination" ends at
    // 8 + 33 = 41 and 4 + 9 = 13 on a 40x12 surface, so a clip that is wrong by one pixel shows.
    int32_t dx, dy, sx, sy, w, h;
  };
  const Block blocks[] = {
      {"inside both", 3, 2, 1, 1, 33, 7},        {"the whole source", 0, 0, 0, 0, 37, 9},
      {"past the destination", 20, 6, 0, 0, 37, 9}, {"before the destination", -5, -2, 0, 0, 30, 9},
      {"past the source", 0, 0, 10, 4, 37, 9},   {"before the source", 4, 4, -3, -2, 20, 8},
      {"left of the source", 4, 1, -3, 1, 20, 8}, {"above the source", 4, 3, 2, -2, 20, 8},
      {"one past the destination", 8, 4, 0, 0, 33, 9}, {"one past the source", 0, 0, 5, 1, 33, 8},
      {"one pixel", 39, 11, 36, 8, 1, 1},        {"empty", 2, 2, 0, 0, 0, 5},
      {"negative", 2, 2, 0, 0, 5, -1},           {"nothing inside", 40, 0, 0, 0, 5, 5},
  };
  struct Op {
    const char* name;
    BlockOp op;
    ISurface* source;
    int32_t rate;
  };
  const Op ops[] = {
      {"copy", BlockOp::kCopy, pixels, 255},
      {"blend", BlockOp::kBlend, pixels, 100},
      {"alpha blend", BlockOp::kAlphaBlend, both, 255},
      {"alpha blend at a rate", BlockOp::kAlphaBlendRate, both, 77},
      {"colour through alpha", BlockOp::kColourThroughAlpha, alphaOnly, 255},
      {"colour through alpha at a rate", BlockOp::kBlendColourThroughAlpha, alphaOnly, 140},
      // A plane the operation needs is missing: neither draws.
      {"alpha blend without alpha", BlockOp::kAlphaBlend, pixels, 255},
      {"copy without pixels", BlockOp::kCopy, alphaOnly, 255},
  };
  for (const Op& o : ops) {
    for (const Block& b : blocks) {
      SCOPED_TRACE(std::string(o.name) + ", " + b.name);
      // Both destinations start from the same bytes for each block, so a difference can only come
      // from the draw under test.
      paint(d1, 5);
      paint(d2, 5);
      // The colour is passed for every operation, but only the two colour wrappers below take one.
      // It must be the same white there for the bytes to match.
      const CResolvedBlock block(d1, o.source, o.op, o.rate, 255, 255, 255);
      block.Draw(b.dx, b.dy, b.sx, b.sy, b.w, b.h);
      ISurface* s = o.source;
      switch (o.op) {
        case BlockOp::kCopy:
          classicstage::ClippedCopy(d2, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h);
          break;
        case BlockOp::kBlend:
          classicstage::ClippedBlend(d2, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h, o.rate);
          break;
        case BlockOp::kAlphaBlend:
          classicstage::ClippedAlphaBlend(d2, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h);
          break;
        case BlockOp::kAlphaBlendRate:
          classicstage::ClippedAlphaBlendRate(d2, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h, o.rate);
          break;
        case BlockOp::kColourThroughAlpha:
          classicstage::ClippedColourThroughAlpha(d2, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h, 255,
                                                  255, 255);
          break;
        case BlockOp::kBlendColourThroughAlpha:
          classicstage::ClippedBlendColourThroughAlpha(d2, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h,
                                                       255, 255, 255, o.rate);
          break;
        case BlockOp::kNone:
          break;
      }
      EXPECT_EQ(bytes(d1), bytes(d2));
    }
    // The blocks that lie inside both surfaces drew something (the rest may not).
    paint(d1, 5);
    // Equal bytes alone would also pass if neither side drew anything. This second check requires
    // a block inside both surfaces to change the destination, except where the source lacks a
    // plane the operation needs.
    const std::vector<uint8_t> before = bytes(d1);
    CResolvedBlock(d1, o.source, o.op, o.rate, 255, 255, 255).Draw(3, 2, 1, 1, 33, 7);
    const bool needsMissing = o.source == pixels ? o.op == BlockOp::kAlphaBlend
                                                 : o.op == BlockOp::kCopy && o.source == alphaOnly;
    EXPECT_EQ(bytes(d1) != before, !needsMissing) << o.name;
  }
  // No source, or no operation, draws nothing.
  EXPECT_FALSE(CResolvedBlock(d1, nullptr, BlockOp::kCopy).Draws());
  EXPECT_FALSE(CResolvedBlock(d1, pixels, BlockOp::kNone).Draws());
  EXPECT_TRUE(CResolvedBlock(d1, pixels, BlockOp::kCopy).Draws());
  for (ISurface* s : {both, pixels, alphaOnly, d1, d2}) s->Release();
}

TEST_F(SpriteTest, HitTestLooksAtTheAlphaAndContainsPointDoesNot) {
  CG_Create(1, 4, 4, 255, 255, 255, 255);
  {
    const HeldCG cg(1);
    // Makes a hole of one transparent pixel at (1, 1), which lies at (11, 11) once the sprite is
    // at (10, 10).
    classicstage::ClippedFillAlpha(cg.surface, 1, 1, 1, 1, 0);
  }
  SpriteHolder s;
  ASSERT_TRUE(s->InitButton(1, 3, 1, 1, 1, 1));
  s->SetPosition(10, 10);
  EXPECT_TRUE(s->HitTest(10, 10));
  EXPECT_FALSE(s->HitTest(11, 11));
  EXPECT_TRUE(s->ContainsPoint(11, 11));
  EXPECT_TRUE(s->HitTest(13, 13));
  // The right and bottom edges are exclusive: a 4-pixel sprite at 10 ends at 13.
  EXPECT_FALSE(s->HitTest(14, 13));
  EXPECT_FALSE(s->ContainsPoint(14, 13));
  EXPECT_FALSE(s->HitTest(9, 10));
  EXPECT_TRUE(s->IsButton());
  // With a frozen CG the same sprite no longer counts as a button, without being set up again.
  s->frozenCG = 1;
  EXPECT_FALSE(s->IsButton());
}

TEST_F(SpriteTest, TextAndFrameSpritesOwnTheirSurfaces) {
  SpriteHolder text;
  ASSERT_TRUE(text->InitText(2, 6, 5, 7, 10, 3));
  EXPECT_EQ(text->type, 100);
  EXPECT_EQ(text->cgSet.current, -1);
  // The whole 10x3 rectangle is marked although the new surface is fully transparent, unlike the
  // host picture above, whose transparent columns were left out.
  EXPECT_EQ(Collected(text.s), std::vector<Rect>({{5, 7, 10, 3}}));
  ASSERT_NE(text->cgSet.ownSurface, nullptr);
  EXPECT_EQ(AlphaAt(text->cgSet.ownSurface, 9, 2), 0);
  EXPECT_EQ(PixelAt(text->cgSet.ownSurface, 9, 2), (Bgr{255, 255, 255}));
  SpriteHolder frame;
  ASSERT_TRUE(frame->InitFrame(3, 9, 0, 0, 5, 4));
  classicstage::ISurface* own = frame->cgSet.ownSurface;
  ASSERT_NE(own, nullptr);
  EXPECT_NE(frame->cgSet.ownNumber, text->cgSet.ownNumber);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const bool border = x == 0 || y == 0 || x == 4 || y == 3;
      EXPECT_EQ(AlphaAt(own, x, y), border ? 255 : 128) << x << "," << y;
      EXPECT_EQ(PixelAt(own, x, y), border ? (Bgr{255, 255, 255}) : (Bgr{0, 0, 0}));
    }
  }
  // The surface number goes back to the table with the sprite.
  const int32_t number = frame->cgSet.ownNumber;
  // Held by a plain pointer, because the test itself brings the count to zero. The surface number
  // is read beforehand, as the sprite is gone after the last Release.
  CSprite* other = new CSprite();
  ASSERT_TRUE(other->InitFrame(4, 12, 0, 0, 3, 3));
  const int32_t otherNumber = other->cgSet.ownNumber;
  EXPECT_EQ(other->AddRef(), 2);
  EXPECT_EQ(other->Release(), 1);
  EXPECT_EQ(other->Release(), 0);
  EXPECT_EQ(classicstage::GetSpriteSurfaceTable().Get(otherNumber), nullptr);
  classicstage::ISurface* kept = classicstage::GetSpriteSurfaceTable().Get(number);
  EXPECT_NE(kept, nullptr);
  // Get hands out a reference of its own, which the caller has to release. The frame sprite is
  // still alive here, so its number still finds a surface while the released sprite's number finds
  // none.
  if (kept != nullptr) kept->Release();
}

}  // namespace
}  // namespace classicstagetest

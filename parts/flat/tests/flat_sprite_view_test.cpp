// The flat sprite view: stop-motion runs and their play modes, atlas entries and the source
// rectangle, replacement pictures from the proxy and rebinding.
#include <gtest/gtest.h>

#include "foundation/common.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/flat/flat_proxy_data.h"
#include "parts/flat/flat_sprite_view.h"
#include "parts/flat/tests/flat_play_support.h"
#include "render/sprites/sprite.h"

namespace partsengine {
namespace {

using flatplaytest::FlatRecipe;
using flatplaytest::PictureEntry;

// Fixture with one flat whose library holds the picture runs, one atlas with a single entry, and a
// CG picture the proxy can use as a replacement. The view is built on a pointer to proxy_, so
// pairs added later are seen by it.
class FlatSpriteViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartCG({{"replacement", testsupport::PartsPicture::Pattern(6, 6)}}));
    FlatRecipe recipe;
    // walk: the plain name, 01 and 02; 04 without 03. jump: 01 and 02 only. run: two pictures.
    for (const char* name : {"walk.PNG", "walk_01.png", "walk_02.png", "walk_04.png", "jump_01.png",
                             "jump_02.png", "run.png", "run_01.png"})
      recipe.library.push_back(PictureEntry(name));
    testsupport::FlatAtlas atlas;
    atlas.picture = testsupport::PartsPicture::Pattern(128, 64);
    // The entry is a 16 by 16 piece at (64, 32) of the 128 by 64 texture. It starts away from the
    // origin, so a forgotten offset shows up in the tests.
    atlas.subPictures.push_back({"atl", 64, 32, 16, 16});
    recipe.atlases.push_back(atlas);
    data_ = flatplaytest::LoadFlat(recipe);
    ASSERT_NE(data_, nullptr);
    view_ = common::AdoptRef(new CFlatSpriteView(&proxy_));
  }
  void TearDown() override {
    // The view goes before the data it is bound to, and both go before the world that the pictures
    // were made in.
    view_.reset();
    data_.reset();
  }

  // The index of the picture the frame shows; -1 for none.
  int32_t PictureAt(int32_t frame) const {
    const CSpriteSurface* picture = view_->GetPictureForFrame(frame);
    for (size_t i = 0; i < view_->GetPictureCount(); ++i) {
      // Compares addresses, not names, so the result tells which bound picture the view picked
      // even if two looked the same.
      if (view_->GetPicture(i) == picture) return int32_t(i);
    }
    return -1;
  }

  testsupport::PartsWorld world_;
  CFlatProxyData proxy_;
  common::Ref<CFlatData> data_;
  common::Ref<CFlatSpriteView> view_;
};

TEST_F(FlatSpriteViewTest, StopMotionRunsEndAtTheFirstMissingNumber) {
  EXPECT_EQ(FlatStopMotionPictureName("walk.PNG", 1), "walk_01.png");
  // The number goes before the last dot only, so "a.b" stays whole. It has at least two digits (1
  // gives 01, 100 stays 100), and the extension is made lower case.
  EXPECT_EQ(FlatStopMotionPictureName("dir\\a.b.TGA", 12), "dir\\a.b_12.tga");
  EXPECT_EQ(FlatStopMotionPictureName("x.png", 100), "x_100.png");
  struct Case {
    const char* name;
    std::vector<std::string> pictures;
  };
  const Case cases[] = {
      {"walk.PNG", {"walk.PNG", "walk_01.png", "walk_02.png"}},  // walk_04 is never used
      {"jump.png", {"jump_01.png", "jump_02.png"}},              // the plain name is missing
      {"none.png", {}},
  };
  for (const Case& c : cases) {
    // The same view is set up again for each case, so the exact comparison also shows that
    // pictures of the case before do not stay behind.
    view_->Setup(data_.get(), c.name, 1, CFlatSpriteView::kPlayLoop);
    std::vector<std::string> got;
    for (size_t i = 0; i < view_->GetPictureCount(); ++i) got.push_back(view_->GetPictureName(i));
    EXPECT_EQ(got, c.pictures) << c.name;
    for (size_t i = 0; i < view_->GetPictureCount(); ++i) {
      // Bound hidden, with the flat's picture.
      const pirrow::CSprite* sprite = view_->GetPicture(i)->GetSprite();
      ASSERT_NE(sprite, nullptr);
      // Setup only binds the pictures. They stay hidden until Update picks one for a frame.
      EXPECT_FALSE(sprite->IsVisible());
      EXPECT_EQ(sprite->GetSurface(), data_->GetSurface(c.pictures[i])) << c.name << " " << i;
    }
  }
}

TEST_F(FlatSpriteViewTest, PlayModesPickThePictureOfTheFrame) {
  struct Case {
    const char* name;
    const char* picture;
    int32_t framesPerPicture;
    int32_t playMode;
    std::vector<int32_t> pictures;  // for frames 0, 1, 2 ...
  };
  // Let k be the frame divided by the frames per picture, rounded down. With three pictures, once
  // holds 2 from k = 2 on, loop takes k modulo 3, and back and forth repeats every 4 steps, so k =
  // 3 gives 1 and k = 4 gives 0.
  const Case cases[] = {
      {"once, 2 frames each", "walk.PNG", 2, 0, {0, 0, 1, 1, 2, 2, 2, 2}},
      {"loop", "walk.PNG", 1, 1, {0, 1, 2, 0, 1, 2, 0}},
      {"loop, 3 frames each", "walk.PNG", 3, 1, {0, 0, 0, 1, 1, 1, 2, 2, 2, 0}},
      {"back and forth", "walk.PNG", 1, 2, {0, 1, 2, 1, 0, 1, 2, 1}},
      {"first only", "walk.PNG", 1, 3, {0, 0, 0, 0}},
      {"back and forth of two", "run.png", 1, 2, {0, 1, 0, 1}},
      {"mode 7 of two", "run.png", 1, 7, {0, 1, 0, 1}},
      // Modes above 3 with more pictures hold the last one once k passes it.
      {"mode 7", "walk.PNG", 1, 7, {0, 1, 2, 2, 2}},
      {"mode -1", "walk.PNG", 1, -1, {0, 1, 2, 2}},
      {"single picture", "atl", 1, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    view_->Setup(data_.get(), c.picture, c.framesPerPicture, c.playMode);
    // Stops here if nothing was bound, because PictureAt would then answer -1 for each frame.
    ASSERT_GT(view_->GetPictureCount(), 0u) << c.name;
    for (size_t f = 0; f < c.pictures.size(); ++f)
      EXPECT_EQ(PictureAt(int32_t(f)), c.pictures[f]) << c.name << " frame " << f;
    // Update shows exactly that picture and remembers the frame.
    const CPartsProjection projection(testsupport::kPartsScreenWidth,
                                      testsupport::kPartsScreenHeight);
    // The last listed frame is used, so the expected picture is the last entry of the list.
    const int32_t frame = int32_t(c.pictures.size()) - 1;
    view_->Update(frame, projection);
    EXPECT_EQ(view_->GetShownFrame(), frame) << c.name;
    for (size_t i = 0; i < view_->GetPictureCount(); ++i) {
      const bool current = int32_t(i) == c.pictures.back();
      EXPECT_EQ(view_->GetPicture(i)->GetSprite()->IsVisible(), current) << c.name << " " << i;
      // Exactly one picture may show. The sprite's own flag and the surface's flag are both read,
      // as they have to agree.
      EXPECT_EQ(view_->GetPicture(i)->IsShown(), current) << c.name << " " << i;
    }
  }
}

TEST_F(FlatSpriteViewTest, NothingBoundWithoutFramesPerPictureOrData) {
  // Outside play mode 3, zero frames per picture binds nothing, even though "walk.PNG" exists.
  view_->Setup(data_.get(), "walk.PNG", 0, CFlatSpriteView::kPlayLoop);
  EXPECT_EQ(view_->GetPictureCount(), 0u);
  EXPECT_EQ(view_->GetPictureForFrame(0), nullptr);
  view_->Update(3, CPartsProjection(640, 480));
  // With no pictures Update returns without storing the frame, so the 3 passed in is not
  // remembered.
  EXPECT_EQ(view_->GetShownFrame(), 0);
  // Play mode 3 binds the name even when nothing has it; the picture has no surface.
  view_->Setup(data_.get(), "nothing.png", 0, CFlatSpriteView::kPlayFirstOnly);
  ASSERT_EQ(view_->GetPictureCount(), 1u);
  EXPECT_EQ(view_->GetPicture(0)->GetSprite()->GetSurface(), nullptr);
  // Setup was given 0 here. Play mode 3 uses 1 instead, which also keeps the frame division away
  // from zero.
  EXPECT_EQ(view_->GetFramesPerPicture(), 1);
  // Null data leaves the view as it was.
  view_->Setup(nullptr, "walk.PNG", 1, CFlatSpriteView::kPlayLoop);
  EXPECT_EQ(view_->GetPictureCount(), 1u);
  // Still the earlier data: the call with null neither cleared the one picture nor detached the
  // flat.
  EXPECT_EQ(view_->GetData(), data_);
}

TEST_F(FlatSpriteViewTest, AtlasEntriesDrawTheirPartOfTheTexture) {
  view_->Setup(data_.get(), "atl", 0, CFlatSpriteView::kPlayFirstOnly);
  ASSERT_EQ(view_->GetPictureCount(), 1u);
  const pirrow::CSprite* sprite = view_->GetPicture(0)->GetSprite();
  EXPECT_EQ(sprite->GetSurface(), data_->GetSurface("atl"));
  // The sprite is bound to the whole 128 pixel wide texture; the entry's 16 by 16 piece is chosen
  // by the source rectangle when drawing.
  EXPECT_EQ(sprite->GetWidth(), 128);
  struct Case {
    int32_t key[4];
    int32_t drawn[4];
  };
  // The key's rectangle counts from the entry's corner. All zeros stands for the whole entry,
  // while {2, 3, 8, 8} becomes 64 + 2 = 66 and 32 + 3 = 35 with its own size of 8 by 8.
  const Case cases[] = {
      {{0, 0, 0, 0}, {64, 32, 16, 16}},
      {{2, 3, 8, 8}, {66, 35, 8, 8}},
  };
  for (const Case& c : cases) {
    PartValues key;
    key.posX = 10;
    key.posY = 20;
    for (int i = 0; i < 4; ++i) key.sourceRect[i] = c.key[i];
    const CPartsProjection screen(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
    const CPartsProjection projection = CPartsProjection::MakeChild(screen, key);
    view_->Update(0, projection);
    // The same texture drawn by hand with the adjusted rectangle.
    PartValues adjusted = key;
    for (int i = 0; i < 4; ++i) adjusted.sourceRect[i] = c.drawn[i];
    CSpriteSurface hand;
    hand.SetSurface(sprite->GetSurface());
    // This surface knows nothing of atlases and gets the final rectangle directly, so equal
    // corners mean the view did the same shift itself.
    hand.Draw(CPartsProjection::MakeChild(screen, adjusted));
    const pirrow::CSprite& want = *hand.GetSprite();
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(sprite->GetTexCoordU(k), want.GetTexCoordU(k)) << c.key[0] << " corner " << k;
      EXPECT_EQ(sprite->GetTexCoordV(k), want.GetTexCoordV(k)) << c.key[0] << " corner " << k;
      EXPECT_EQ(sprite->GetPixelCorner(k).x, want.GetPixelCorner(k).x) << c.key[0] << " " << k;
      EXPECT_EQ(sprite->GetPixelCorner(k).y, want.GetPixelCorner(k).y) << c.key[0] << " " << k;
    }
    // Checked against plain numbers as well, so the test does not rest on the hand-drawn sprite
    // alone. Texture coordinates are in pixels here, not in the range 0 to 1.
    EXPECT_EQ(sprite->GetTexCoordU(0), float(c.drawn[0]));
    EXPECT_EQ(sprite->GetTexCoordV(0), float(c.drawn[1]));
    // The caller's projection is not changed.
    EXPECT_EQ(projection.sourceRect[0], c.key[0]);
  }
}

TEST_F(FlatSpriteViewTest, ReplacementPicturesAndRebinding) {
  common::CRect rect;
  EXPECT_FALSE(view_->GetAtlasRect("atl", rect)) << "no data yet";
  view_->Setup(data_.get(), "atl", 0, CFlatSpriteView::kPlayFirstOnly);
  ASSERT_TRUE(view_->GetAtlasRect("atl", rect));
  EXPECT_EQ(rect.x, 64);
  // Bound while the proxy replaces the entry: the replacement, drawn whole.
  proxy_.AddCGPair("atl", "replacement");
  ASSERT_NE(proxy_.GetCGPairPicture("atl"), nullptr);
  // A replacement picture is not part of the atlas, so cutting it with the entry's rectangle would
  // be wrong. The lookup answers false as soon as the pair exists.
  EXPECT_FALSE(view_->GetAtlasRect("atl", rect));
  view_->Setup(data_.get(), "atl", 0, CFlatSpriteView::kPlayFirstOnly);
  // This pointer is used across the rebinds below: RebindPicture changes the surface of the
  // existing sprite and does not make a new one.
  const pirrow::CSprite* sprite = view_->GetPicture(0)->GetSprite();
  EXPECT_EQ(sprite->GetSurface(), proxy_.GetCGPairPicture("atl"));
  EXPECT_FALSE(view_->GetPictureAtlasRect(0, rect));
  // The pair goes: rebinding brings back the atlas texture and its rectangle.
  proxy_.RemoveCGPair("atl");
  view_->RebindPicture("atl");
  EXPECT_EQ(sprite->GetSurface(), data_->GetSurface("atl"));
  ASSERT_TRUE(view_->GetPictureAtlasRect(0, rect));
  EXPECT_EQ(rect.y, 32);
  // And comes back: rebinding drops the rectangle again; other names are left alone.
  proxy_.AddCGPair("atl", "replacement");
  // The pair is back, but the sprite keeps the atlas texture until its own name is rebound. Adding
  // a pair alone does not touch pictures already bound.
  view_->RebindPicture("walk.PNG");
  EXPECT_EQ(sprite->GetSurface(), data_->GetSurface("atl"));
  view_->RebindPicture("atl");
  EXPECT_EQ(sprite->GetSurface(), proxy_.GetCGPairPicture("atl"));
  EXPECT_FALSE(view_->GetPictureAtlasRect(0, rect));
  EXPECT_EQ(view_->GetPictureCount(), 1u);
  // A replacement also starts a stop-motion run whose plain picture the flat lacks.
  proxy_.AddCGPair("jump.png", "replacement");
  view_->Setup(data_.get(), "jump.png", 1, CFlatSpriteView::kPlayOnce);
  // The replaced plain name comes first, followed by jump_01 and jump_02 from the flat. Without
  // the pair the same run has two pictures.
  ASSERT_EQ(view_->GetPictureCount(), 3u);
  EXPECT_EQ(view_->GetPictureName(0), "jump.png");
}

TEST_F(FlatSpriteViewTest, SetVisibleAndCollect) {
  view_->Setup(data_.get(), "walk.PNG", 1, CFlatSpriteView::kPlayLoop);
  // Acts on the whole run at once, unlike Update, which leaves only the picture of the frame
  // visible.
  view_->SetVisible(true);
  std::vector<pirrow::CSprite*> sprites;
  view_->CollectSprites(sprites);
  ASSERT_EQ(sprites.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The sprites come in picture order and are the view's own objects, so the pointers hold only
    // while the view keeps these pictures bound.
    EXPECT_EQ(sprites[i], view_->GetPicture(i)->GetSprite());
    EXPECT_TRUE(sprites[i]->IsVisible());
  }
  view_->SetVisible(false);
  for (pirrow::CSprite* s : sprites) EXPECT_FALSE(s->IsVisible());
}

}  // namespace
}  // namespace partsengine

// Flat playback: elapsed time to frames, steps with their sound and script keys, seeks, the run
// to the end, and the key values that reach the pictures. Sounds are recorded, not played.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_proxy_data.h"
#include "parts/flat/flat_sprite_view.h"
#include "parts/flat/flat_view.h"
#include "parts/flat/tests/flat_play_support.h"
#include "render/sprites/sprite.h"

namespace partsengine {
namespace {

using flatplaytest::FlatRecipe;
using testsupport::FlatLayer;

constexpr int32_t kFrames = 20;

// 20 frames at 30 per second: the picture layer on top, a sound layer per frame that has one
// ("f3" plays at frame 3), then whatever script layers the case adds.
FlatRecipe TimingFlat(const std::vector<int32_t>& soundFrames,
                      const std::vector<testsupport::FlatScriptKey>& scriptKeys = {}) {
  FlatRecipe recipe;
  recipe.layers.push_back(flatplaytest::MovingLayer("pic.tga", 0, kFrames, 100, 50));
  recipe.library.push_back(flatplaytest::PictureEntry("pic.tga"));
  for (int32_t f : soundFrames) {
    const std::string name = "f" + std::to_string(f);
    recipe.layers.push_back(flatplaytest::SoundLayer(name, {f}));
    recipe.library.push_back(flatplaytest::SoundEntry(name, name));
  }
  if (!scriptKeys.empty()) recipe.layers.push_back(flatplaytest::ScriptLayer(scriptKeys));
  return recipe;
}

std::vector<int32_t> AllFrames() {
  std::vector<int32_t> frames;
  for (int32_t f = 0; f < kFrames; ++f) frames.push_back(f);
  return frames;
}

// The first millisecond of a frame at 30 frames per second.
int32_t MsAt(int32_t frame) {
  return (frame * 1000 + 29) / 30;
}

std::vector<std::string> Labels(std::initializer_list<int32_t> frames) {
  std::vector<std::string> out;
  for (int32_t f : frames) out.push_back("f" + std::to_string(f));
  return out;
}

class FlatViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world_.StartCG({})); }
  void TearDown() override {
    view_.reset();
    data_.reset();
  }

  void Play(const FlatRecipe& recipe) {
    data_ = flatplaytest::LoadFlat(recipe);
    ASSERT_NE(data_, nullptr);
    view_ = common::AdoptRef(new CFlatView(&context_, &proxy_));
    view_->RootProjection() =
        CPartsProjection(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
    view_->SetData(data_.get());
    ASSERT_NE(view_->GetRootLayerView(), nullptr);
  }
  void UpdateAt(int32_t ms) {
    view_->ElapsedMs = ms;
    view_->Update();
  }
  CFlatLayerView* Root() { return view_->GetRootLayerView(); }
  // The picture layer's view (the first layer).
  CFlatLayerGraphicView* PictureLayer() { return Root()->GetGraphicViews().at(0).get(); }
  // The relative frame the picture layer drew last.
  int32_t DrawnFrame() { return PictureLayer()->GetSpriteView()->GetShownFrame(); }

  testsupport::PartsWorld world_;
  flatplaytest::SoundRecorder sounds_;
  int32_t context_ = 0;
  CFlatProxyData proxy_;
  common::Ref<CFlatData> data_;
  common::Ref<CFlatView> view_;
};

TEST_F(FlatViewTest, ElapsedTimeGivesTheTargetFrame) {
  struct Case {
    uint32_t fps;
    int32_t ms;
    int32_t frame;
  };
  const Case cases[] = {
      {30, 0, 0},
      {30, 33, 0},
      {30, 34, 1},
      {30, 99, 2},
      {30, 100, 3},
      {25, 39, 0},
      {25, 40, 1},
      {60, 1000, 60},
      {1, 999, 0},
      {1, 1000, 1},
      {30, -50, -1},                        // truncation toward zero
      {0, 5000, 0},                         // no frame rate: frame 0
      {4000000000u, INT32_MAX, INT32_MAX},  // saturates instead of overflowing
  };
  for (const Case& c : cases) {
    FlatRecipe recipe = TimingFlat({});
    recipe.header.fps = c.fps;
    const auto data = flatplaytest::LoadFlat(recipe);
    ASSERT_NE(data, nullptr);
    const auto view = common::AdoptRef(new CFlatView(&context_, &proxy_));
    view->SetData(data.get());
    view->ElapsedMs = c.ms;
    EXPECT_EQ(view->TargetFrame(), c.frame) << c.fps << " fps at " << c.ms << " ms";
  }
}

TEST_F(FlatViewTest, StepsPlaySkippedFramesUndrawnAndReshowWithoutReplaying) {
  Play(TimingFlat(AllFrames()));
  struct Step {
    int32_t ms;
    int32_t frame;                    // the root's frame afterwards
    std::vector<std::string> sounds;  // played by this update
  };
  const Step steps[] = {
      {0, 0, Labels({0})},  // after the rewind the first update shows frame 0
      {40, 1, Labels({1})},
      {70, 2, Labels({2})},
      {70, 2, {}},                     // same target: re-shown, nothing replays
      {200, 6, Labels({3, 4, 5, 6})},  // 2 -> 6: 3, 4 and 5 sound undrawn, 6 is drawn
      {240, 7, Labels({7})},
  };
  for (const Step& s : steps) {
    UpdateAt(s.ms);
    EXPECT_EQ(Root()->GetCurrentFrame(), s.frame) << s.ms;
    EXPECT_EQ(DrawnFrame(), s.frame) << s.ms;
    EXPECT_EQ(sounds_.Take(), s.sounds) << s.ms;
    EXPECT_EQ(view_->LastFrame, view_->TargetFrame()) << s.ms;
  }
}

TEST_F(FlatViewTest, SkippedFramesAreNotDrawn) {
  // A second picture layer with keys only at frames 3 to 5, under the first.
  FlatRecipe recipe = TimingFlat({});
  recipe.layers.push_back(flatplaytest::MovingLayer("mid.tga", 3, 3));
  recipe.library.push_back(flatplaytest::PictureEntry("mid.tga"));
  Play(recipe);
  UpdateAt(0);
  UpdateAt(200);  // frames 1 to 5 undrawn, 6 drawn
  CFlatSpriteView* mid = Root()->GetGraphicViews().at(1)->GetSpriteView();
  ASSERT_NE(mid, nullptr);
  ASSERT_EQ(mid->GetPictureCount(), 1u);
  const pirrow::CSprite* sprite = mid->GetPicture(0)->GetSprite();
  EXPECT_EQ(sprite->GetCoordWidth(), 0) << "a skipped frame reached the picture";
  EXPECT_FALSE(sprite->IsVisible());
  // Reached one by one, the same layer is drawn and hidden again after its last key.
  UpdateAt(0);
  view_->Seek(0);
  UpdateAt(0);
  for (int32_t ms : {40, 70, 100}) UpdateAt(ms);  // frame 3
  EXPECT_NE(sprite->GetCoordWidth(), 0);
  EXPECT_TRUE(sprite->IsVisible());
  for (int32_t ms : {140, 170, 200}) UpdateAt(ms);  // frame 6: no key
  EXPECT_FALSE(sprite->IsVisible());
}

TEST_F(FlatViewTest, ScriptKeysJumpStopAndEndLoops) {
  struct Case {
    const char* name;
    std::vector<testsupport::FlatScriptKey> keys;
    int32_t from;   // the frame whose step is checked (reached one frame at a time)
    int32_t frame;  // the root's frame afterwards
    std::vector<std::string> sounds;
    bool ended;
  };
  const Case cases[] = {
      {"jump back", {flatplaytest::JumpKey(10, 4)}, 10, 4, Labels({4}), false},
      // The target's own script keys run in the same step.
      {"jump then jump",
       {flatplaytest::JumpKey(10, 14), flatplaytest::JumpKey(14, 12)},
       10,
       12,
       Labels({12}),
       false},
      // Two keys jumping to each other: the step ends at the first frame met twice, silent.
      {"jump loop", {flatplaytest::JumpKey(5, 8), flatplaytest::JumpKey(8, 5)}, 5, 8, {}, false},
      {"stop", {flatplaytest::StopKey(5)}, 5, 5, {}, true},
      // A target outside the time line is clamped.
      {"jump far", {flatplaytest::JumpKey(5, 1000)}, 5, kFrames - 1, Labels({kFrames - 1}), false},
      {"jump negative", {flatplaytest::JumpKey(5, -7)}, 5, 0, Labels({0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    Play(TimingFlat(AllFrames(), c.keys));
    ASSERT_FALSE(HasFatalFailure());
    for (int32_t f = 0; f < c.from; ++f) UpdateAt(MsAt(f));
    ASSERT_EQ(Root()->GetCurrentFrame(), c.from - 1);
    sounds_.Take();
    UpdateAt(MsAt(c.from));
    EXPECT_EQ(Root()->GetCurrentFrame(), c.frame);
    EXPECT_EQ(sounds_.Take(), c.sounds);
    EXPECT_EQ(Root()->IsEnded(), c.ended);
    EXPECT_EQ(Root()->GetPendingJump(), -1);
  }
}

TEST_F(FlatViewTest, StopKeyHoldsTheFrameUntilASeek) {
  Play(TimingFlat(AllFrames(), {flatplaytest::StopKey(3)}));
  for (int32_t ms : {0, 34, 67, 100}) UpdateAt(ms);
  ASSERT_TRUE(Root()->IsEnded());
  sounds_.Take();
  for (int32_t ms : {140, 400, 600}) {
    UpdateAt(ms);
    EXPECT_EQ(Root()->GetCurrentFrame(), 3) << ms;
    EXPECT_EQ(DrawnFrame(), 3) << ms;
  }
  EXPECT_TRUE(sounds_.Take().empty());
  // A seek clears the stop; the next update steps on from there.
  ASSERT_TRUE(view_->Seek(8));
  EXPECT_FALSE(Root()->IsEnded());
  UpdateAt(640);
  EXPECT_EQ(Root()->GetCurrentFrame(), 8);
  EXPECT_EQ(sounds_.Take(), Labels({8}));
}

TEST_F(FlatViewTest, SeeksBothWays) {
  Play(TimingFlat(AllFrames()));
  for (int32_t ms : {0, 34, 67, 100, 134, 167}) UpdateAt(ms);  // frame 5
  sounds_.Take();
  // Forward: silent steps except the last, which plays and draws.
  ASSERT_TRUE(view_->Seek(9));
  EXPECT_TRUE(view_->SkipPending);
  EXPECT_EQ(view_->SkipCount, 4);
  UpdateAt(167);
  EXPECT_EQ(Root()->GetCurrentFrame(), 9);
  EXPECT_EQ(DrawnFrame(), 9);
  EXPECT_EQ(sounds_.Take(), Labels({9}));
  EXPECT_FALSE(view_->SkipPending);
  // Back: the next update shows the frame itself and fires its keys.
  ASSERT_TRUE(view_->Seek(2));
  EXPECT_TRUE(view_->RewindPending);
  UpdateAt(167);
  EXPECT_EQ(Root()->GetCurrentFrame(), 2);
  EXPECT_EQ(DrawnFrame(), 2);
  EXPECT_EQ(sounds_.Take(), Labels({2}));
  // To the frame it is on: re-shown, nothing plays.
  ASSERT_TRUE(view_->Seek(2));
  UpdateAt(167);
  EXPECT_EQ(Root()->GetCurrentFrame(), 2);
  EXPECT_TRUE(sounds_.Take().empty());
  // Beyond the end: clamped to the last frame.
  ASSERT_TRUE(view_->Seek(500));
  UpdateAt(167);
  EXPECT_EQ(Root()->GetCurrentFrame(), kFrames - 1);
  // Without data there is nothing to seek.
  const auto empty = common::AdoptRef(new CFlatView(&context_, &proxy_));
  EXPECT_FALSE(empty->Seek(3));
}

TEST_F(FlatViewTest, NoSoundWhenHiddenOrWithoutContext) {
  Play(TimingFlat(AllFrames()));
  view_->RootProjection().show = false;
  for (int32_t ms : {0, 34, 67}) UpdateAt(ms);
  EXPECT_TRUE(sounds_.Take().empty());
  EXPECT_EQ(Root()->GetCurrentFrame(), 2);
  view_->RootProjection().show = true;
  UpdateAt(100);
  EXPECT_EQ(sounds_.Take(), Labels({3}));

  // A view without a context object (no flat sprite) plays nothing.
  const auto orphan = common::AdoptRef(new CFlatView(nullptr, &proxy_));
  orphan->RootProjection() =
      CPartsProjection(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  orphan->SetData(data_.get());
  orphan->Update();
  EXPECT_TRUE(sounds_.Take().empty());
  EXPECT_EQ(orphan->GetRootLayerView()->GetCurrentFrame(), 0);
}

TEST_F(FlatViewTest, SkipToEndRunsScriptsSilently) {
  struct Case {
    const char* name;
    std::vector<testsupport::FlatScriptKey> keys;
    int32_t frame;
    bool ended;
  };
  const Case cases[] = {
      {"to the end frame", {}, kFrames - 1, false},
      {"held by a stop key", {flatplaytest::StopKey(7)}, 7, true},
      // A jump ends the run: the last step goes on from the target.
      {"after a jump", {flatplaytest::JumpKey(4, 15)}, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    Play(TimingFlat(AllFrames(), c.keys));
    ASSERT_FALSE(HasFatalFailure());
    UpdateAt(0);
    sounds_.Take();
    view_->SkipToEnd();
    EXPECT_EQ(Root()->GetCurrentFrame(), c.frame);
    EXPECT_EQ(Root()->IsEnded(), c.ended);
    EXPECT_EQ(DrawnFrame(), c.frame);
    EXPECT_TRUE(sounds_.Take().empty());
  }
}

TEST_F(FlatViewTest, ReplacementSoundsAndRebinding) {
  FlatRecipe recipe = TimingFlat({1});
  Play(recipe);
  proxy_.AddSoundPair("f1", "voice");
  // The view chose its player when it was made: the flat's own sound.
  for (int32_t ms : {0, 34}) UpdateAt(ms);
  EXPECT_EQ(sounds_.Take(), Labels({1}));
  Root()->RebindSound("f1");
  view_->Seek(0);
  for (int32_t ms : {0, 34}) UpdateAt(ms);
  EXPECT_EQ(sounds_.Take(), std::vector<std::string>{"named:voice"});
  // A name that no sound layer plays changes nothing.
  proxy_.RemoveSoundPair("f1");
  Root()->RebindSound("other");
  view_->Seek(0);
  for (int32_t ms : {0, 34}) UpdateAt(ms);
  EXPECT_EQ(sounds_.Take(), std::vector<std::string>{"named:voice"});
}

TEST_F(FlatViewTest, TheFlatsOwnSoundPlaysAtFrameZero) {
  FlatRecipe recipe = TimingFlat({});
  data_ = flatplaytest::LoadFlat(recipe);
  ASSERT_NE(data_, nullptr);
  const std::string own = "own sound";
  ASSERT_TRUE(data_->AddSound("", reinterpret_cast<const uint8_t*>(own.data()), own.size()));
  view_ = common::AdoptRef(new CFlatView(&context_, &proxy_));
  view_->SetData(data_.get());
  UpdateAt(0);
  EXPECT_EQ(sounds_.Take(), std::vector<std::string>{own});
  UpdateAt(34);
  EXPECT_TRUE(sounds_.Take().empty());
}

TEST_F(FlatViewTest, QueuedPictureCarriesTheKeyOfItsFrame) {
  // Frame k's key differs in every value from its neighbours.
  FlatLayer layer;
  layer.name = "keys";
  layer.source = "pic.tga";
  layer.kind = 3;
  layer.frameCount = 4;
  for (int32_t k = 0; k < 4; ++k) {
    testsupport::FlatGraphicKey key;
    key.posX = 100.25f + 10.0f * float(k);
    key.posY = 60.5f + 7.0f * float(k);
    key.magX = 1.0f + 0.5f * float(k);
    key.magY = 2.0f - 0.25f * float(k);
    key.rotateZ = 15.0f * float(k);
    key.addColor[0] = 10 * k;
    key.addColor[2] = 5;
    key.mulColor[1] = 200 - 20 * k;
    key.alpha = 250 - 40 * k;
    key.source[0] = k;
    key.source[1] = 1;
    key.source[2] = 6 - k;
    key.source[3] = 3;
    key.drawFilter = k;
    key.filterType = k % 2;
    key.originX = k;
    key.originY = 2 * k;
    key.originPosMode = 1 + 2 * k;
    key.flipX = k % 2 == 1;
    key.flipY = k >= 2;
    layer.graphicKeys.push_back(key);
  }
  FlatRecipe recipe;
  recipe.layers.push_back(layer);
  recipe.library.push_back(flatplaytest::PictureEntry("pic.tga", 8, 4));
  Play(recipe);
  // The parent projection of the flat sprite: moved, tinted, half transparent.
  PartValues parentValues;
  parentValues.posX = 30;
  parentValues.posY = 40;
  parentValues.alpha = 128;
  parentValues.mulR = 100;
  const CPartsProjection screen(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  view_->RootProjection() = CPartsProjection::MakeChild(screen, parentValues);

  const int32_t times[4] = {0, 34, 67, 100};
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    UpdateAt(times[k]);
    std::vector<pirrow::CSprite*> sprites;
    Root()->CollectSprites(sprites);
    ASSERT_EQ(sprites.size(), 1u);
    const pirrow::CSprite& got = *sprites[0];
    // The same picture drawn by hand with the key as a child of the parent.
    const testsupport::FlatGraphicKey& key = layer.graphicKeys[size_t(k)];
    PartValues v;
    v.posX = key.posX;
    v.posY = key.posY;
    v.magX = key.magX;
    v.magY = key.magY;
    v.rotZ = key.rotateZ;
    v.addR = key.addColor[0];
    v.addB = key.addColor[2];
    v.mulG = key.mulColor[1];
    v.alpha = key.alpha;
    for (int i = 0; i < 4; ++i) v.sourceRect[i] = key.source[i];
    v.drawFilter = key.drawFilter;
    v.textureFiltering = key.filterType;
    v.originX = key.originX;
    v.originY = key.originY;
    v.originPosMode = key.originPosMode;
    v.flipX = key.flipX;
    v.flipY = key.flipY;
    const CPartsProjection expected = CPartsProjection::MakeChild(view_->RootProjection(), v);
    CSpriteSurface hand;
    hand.SetSurface(got.GetSurface());
    hand.Draw(expected);
    const pirrow::CSprite& want = *hand.GetSprite();
    EXPECT_TRUE(got.IsVisible());
    EXPECT_EQ(got.GetAlpha(), (128 * key.alpha) / 255);
    EXPECT_EQ(got.GetAlpha(), want.GetAlpha());
    EXPECT_EQ(got.GetBlendMode(), key.drawFilter);
    EXPECT_EQ(got.GetFilterMode(), key.filterType);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(got.GetColour(i), want.GetColour(i)) << i;
      EXPECT_EQ(got.GetAddColour(i), want.GetAddColour(i)) << i;
    }
    EXPECT_EQ(got.GetColour(0), 100u);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(got.GetPixelCorner(c).x, want.GetPixelCorner(c).x, 0.01) << c;
      EXPECT_NEAR(got.GetPixelCorner(c).y, want.GetPixelCorner(c).y, 0.01) << c;
      EXPECT_EQ(got.GetTexCoordU(c), want.GetTexCoordU(c)) << c;
      EXPECT_EQ(got.GetTexCoordV(c), want.GetTexCoordV(c)) << c;
    }
  }
}

TEST_F(FlatViewTest, NestedTimeLineStartsWithItsKeyAndMovesWithItsParent) {
  // A library time line "inner" of 10 frames whose picture moves one pixel a frame, shown by a
  // layer from frame 3 of the main time line.
  const std::vector<FlatLayer> inner = {flatplaytest::MovingLayer("pic.tga", 0, 10, 0, 0)};
  FlatRecipe recipe;
  recipe.layers.push_back(flatplaytest::MovingLayer("inner", 3, 10, 0, 0));
  recipe.layers.push_back(flatplaytest::MovingLayer("pic.tga", 0, 13));  // keeps the flat long
  recipe.library.push_back(flatplaytest::PictureEntry("pic.tga"));
  recipe.library.push_back(
      {"inner", 5, testsupport::FlatTimeLinePayload(inner, flatplaytest::kFlatVersion)});
  Play(recipe);
  CFlatLayerGraphicView* layer = Root()->GetGraphicViews().at(0).get();
  ASSERT_TRUE(layer->IsTimeLine());
  for (int32_t ms : {0, 34, 67}) UpdateAt(ms);
  EXPECT_EQ(layer->GetNestedView(), nullptr) << "released while the layer has no key";
  UpdateAt(100);  // frame 3: made anew, at its frame 0
  ASSERT_NE(layer->GetNestedView(), nullptr);
  EXPECT_EQ(layer->GetNestedView()->GetCurrentFrame(), 0);
  for (int32_t ms : {134, 167}) UpdateAt(ms);
  EXPECT_EQ(layer->GetNestedView()->GetCurrentFrame(), 2);
  UpdateAt(167);  // re-shown: the nested time line stays
  EXPECT_EQ(layer->GetNestedView()->GetCurrentFrame(), 2);
}

TEST_F(FlatViewTest, LayersWithoutSourceAndHostileFlats) {
  // A layer whose source names nothing keeps its place and shows nothing.
  {
    FlatRecipe recipe = TimingFlat({});
    recipe.layers.insert(recipe.layers.begin(), flatplaytest::MovingLayer("missing", 0, 5));
    Play(recipe);
    UpdateAt(0);
    CFlatLayerGraphicView* missing = Root()->GetGraphicViews().at(0).get();
    EXPECT_FALSE(missing->IsSprite() || missing->IsTimeLine() || missing->IsEmitter());
    EXPECT_EQ(Root()->GetGraphicViews().size(), 2u);
    EXPECT_TRUE(Root()->HasDrawable());
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    FlatRecipe recipe;
  };
  std::vector<Case> cases;
  {
    FlatRecipe s = TimingFlat(AllFrames());
    s.header.fps = 0;  // as a flat without a header
    cases.push_back({"frame rate 0", s});
  }
  {
    FlatRecipe s = TimingFlat(AllFrames());
    s.header.fps = 4000000000u;
    cases.push_back({"huge frame rate", s});
  }
  {
    FlatRecipe s = TimingFlat({});
    for (auto& key : s.layers[0].graphicKeys) {
      key.posX = nan;
      key.posY = huge;
      key.magX = nan;
      key.rotateZ = huge;
      key.source[0] = INT32_MAX;
      key.source[2] = INT32_MAX;
    }
    cases.push_back({"NaN and huge key values", s});
  }
  {
    // Time lines that nest themselves and each other.
    FlatRecipe s = TimingFlat({});
    const std::vector<FlatLayer> a = {flatplaytest::MovingLayer("b", 0, 3),
                                      flatplaytest::MovingLayer("a", 0, 3)};
    const std::vector<FlatLayer> b = {flatplaytest::MovingLayer("a", 0, 3),
                                      flatplaytest::MovingLayer("pic.tga", 0, 3)};
    s.layers.push_back(flatplaytest::MovingLayer("a", 0, 20));
    s.library.push_back({"a", 5, testsupport::FlatTimeLinePayload(a, flatplaytest::kFlatVersion)});
    s.library.push_back({"b", 5, testsupport::FlatTimeLinePayload(b, flatplaytest::kFlatVersion)});
    cases.push_back({"cyclic nesting", s});
  }
  {
    // Frames far beyond anything a key needs (a sound layer costs no bytes per frame).
    FlatRecipe s = TimingFlat({});
    FlatLayer far = flatplaytest::SoundLayer("none", {});
    far.startFrame = INT32_MAX - 1;
    far.frameCount = 1;
    s.layers.push_back(far);
    s.layers.push_back(flatplaytest::ScriptLayer({flatplaytest::JumpKey(2, INT32_MAX)}));
    cases.push_back({"end frame at the top of the range", s});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    Play(c.recipe);
    ASSERT_FALSE(HasFatalFailure());
    for (int32_t ms : {0, 34, INT32_MAX}) UpdateAt(ms);
    view_->Seek(INT32_MAX);
    UpdateAt(0);
    view_->Seek(-5);
    UpdateAt(0);
    view_->SkipToEnd();
    (void)view_->HitTest(0, 0, true);
    EXPECT_GE(Root()->GetCurrentFrame(), 0);
    EXPECT_LE(Root()->GetCurrentFrame(), std::max(0, data_->TimeLine->EndFrame));
  }
}

}  // namespace
}  // namespace partsengine

namespace partsengine {
namespace {

// Where every particle picture of the view stands, as its sprites carry it.
struct ParticleSnapshot {
  std::vector<std::vector<float>> sprites;
  bool operator==(const ParticleSnapshot& other) const { return sprites == other.sprites; }
};

ParticleSnapshot SnapshotShown(const CFlatLayerView* root) {
  std::vector<pirrow::CSprite*> sprites;
  root->CollectSprites(sprites);
  ParticleSnapshot shot;
  for (const pirrow::CSprite* s : sprites) {
    if (!s->IsVisible()) continue;
    std::vector<float> values = {float(s->GetAlpha())};
    for (int k = 0; k < 4; ++k) {
      const pirrow::Float4& c = s->GetPixelCorner(k);
      values.insert(values.end(), {c.x, c.y, c.z, c.w});
    }
    shot.sprites.push_back(values);
  }
  return shot;
}

FlatRecipe EmitterFlat() {
  FlatRecipe recipe;
  recipe.layers.push_back(flatplaytest::MovingLayer("sparks", 0, 30, 300, 200));
  recipe.layers.push_back(flatplaytest::MovingLayer("nothing", 0, 40));  // the time line goes on
  recipe.library.push_back(flatplaytest::PictureEntry("spark.tga", 4, 4));
  testsupport::FlatEmitter e;
  e.pictureName = "spark.tga";
  e.particleCount = 40;
  e.life = 12;
  for (int i : {0, 2, 4, 6, 8, 10}) e.mag[i] = 1.0f;
  e.direction[1] = 1.0f;
  e.spread = 40.0f;
  e.speed = 0.5f;
  e.speedRandom = 0.5f;
  e.fadeOutFrames = 4;
  e.randomSeed = 77;
  recipe.library.push_back(
      {"sparks", 7, testsupport::FlatEmitterRecord(e, flatplaytest::kFlatVersion)});
  return recipe;
}

TEST_F(FlatViewTest, EmitterLayerLooksTheSameHoweverItsFrameIsReached) {
  constexpr int32_t kTarget = 17;
  // Frame by frame from 0.
  Play(EmitterFlat());
  ASSERT_TRUE(PictureLayer()->IsEmitter());
  ASSERT_NE(PictureLayer()->GetEmitterView(), nullptr);
  for (int32_t f = 0; f <= kTarget; ++f) UpdateAt(MsAt(f));
  ASSERT_EQ(Root()->GetCurrentFrame(), kTarget);
  const ParticleSnapshot stepped = SnapshotShown(Root());
  ASSERT_GT(stepped.sprites.size(), 1u);
  EXPECT_TRUE(Root()->HasDrawable());

  // After a rewind and a second run.
  view_->Seek(0);
  for (int32_t f = 0; f <= kTarget; ++f) UpdateAt(MsAt(f));
  EXPECT_TRUE(SnapshotShown(Root()) == stepped) << "played again after a rewind";

  // Reached by a seek from another view, and in one catch-up update.
  auto seeking = common::AdoptRef(new CFlatView(&context_, &proxy_));
  seeking->RootProjection() = view_->RootProjection();
  seeking->SetData(data_.get());
  seeking->Update();
  seeking->Seek(kTarget);
  seeking->Update();
  ASSERT_EQ(seeking->GetRootLayerView()->GetCurrentFrame(), kTarget);
  EXPECT_TRUE(SnapshotShown(seeking->GetRootLayerView()) == stepped) << "reached by a seek";
  seeking.reset();

  auto jumping = common::AdoptRef(new CFlatView(&context_, &proxy_));
  jumping->RootProjection() = view_->RootProjection();
  jumping->SetData(data_.get());
  jumping->Update();
  jumping->ElapsedMs = MsAt(kTarget);
  jumping->Update();
  EXPECT_TRUE(SnapshotShown(jumping->GetRootLayerView()) == stepped) << "one catch-up update";
  jumping.reset();

  // The layer's key goes away after frame 29: the emitter view is released.
  for (int32_t f = kTarget + 1; f <= 30; ++f) UpdateAt(MsAt(f));
  EXPECT_EQ(PictureLayer()->GetEmitterView(), nullptr);
}

}  // namespace
}  // namespace partsengine

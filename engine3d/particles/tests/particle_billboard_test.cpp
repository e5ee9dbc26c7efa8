// Billboard particles: packed colours and quad corners against hand-worked numbers, the vertex
// layout, the picture of an age, the extension order of the picture files, and the drawer's
// order, batches and shared vertex buffer on the recording graph engine.
#include "engine3d/particles/particle_billboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/tests/picture_recording_engine.h"

namespace particlebillboardtest {

using teskengine::CParticleBillboard;
using teskengine::CParticleBillboardDrawer;

TEST(ParticleColour, PacksStraightAndPremultipliedAlpha) {
  const float kWhite[4] = {1, 1, 1, 1}, kRed[4] = {1, 0, 0, 1}, kGrey[4] = {0.5f, 0.5f, 0.5f, 1};
  const struct {
    const float* colour;
    float alpha;
    bool straight;
    uint32_t packed;
  } cases[] = {
      {kWhite, 0.5f, false, 0x7F7F7F7Fu},  // white: a in every byte
      {kRed, 0.5f, false, 0x7F7E0000u},    // 255 x 127 >> 8 = 126
      {kRed, 0.5f, true, 0x7FFF0000u},
      {kRed, 1.0f, false, 0xFFFF0000u},  // full alpha keeps the colour
      {kRed, 2.0f, false, 0xFFFF0000u},  // alpha above 1 is full
      {kRed, -1.0f, false, 0x00000000u},
      {kRed, std::nanf(""), true, 0x00FF0000u},
      {kGrey, 0.25f, false, 0x3F1F1F1Fu},  // 128 x 63 >> 8 = 31
      {kWhite, 0.0f, false, 0x00000000u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(teskengine::PackParticleColour(c.colour, c.alpha, c.straight), c.packed)
        << c.alpha << " straight " << c.straight;
  }
}

TEST(ParticleColour, BlendTypesPickTheGraphEngineBlend) {
  const struct {
    int32_t type;
    bool alpha;
    int32_t kind;
  } cases[] = {{0, false, kBlendOpaque}, {0, true, kBlendAlpha},    {1, false, kBlendAlphaAdd},
               {2, true, kBlendMultiply}, {3, false, kBlendScreen}, {4, false, -1},
               {-1, true, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(teskengine::ParticleBlendKind(c.type, c.alpha), c.kind) << c.type;
  }
}

struct CornerCase {
  const char* name;
  CParticleBillboard::Quad quad;
  math::Vector3 corners[4];
};

TEST(ParticleQuad, CornersAgainstHandWorkedNumbers) {
  math::Matrix turnY;  // the instance turned 90 degrees about Y: (x, y, z) -> (z, y, -x)
  math::MatrixRotationY(&turnY, 90.0f);
  std::vector<CornerCase> cases;
  {
    CornerCase c{"facing at (5, 0, 0)", {}, {{4, 1, 0}, {6, 1, 0}, {4, -1, 0}, {6, -1, 0}}};
    c.quad.position = {5, 0, 0};
    c.quad.facing = true;
    c.quad.halfWidth = c.quad.halfHeight = 1;
    cases.push_back(c);
  }
  {
    // Offset X 1: the centre moves a half width left, the right edge passes the position.
    CornerCase c{"offset x 1", {}, {{-2, 1, 0}, {0, 1, 0}, {-2, -1, 0}, {0, -1, 0}}};
    c.quad.facing = true;
    c.quad.halfWidth = c.quad.halfHeight = 1;
    c.quad.offsetX = 1;
    cases.push_back(c);
  }
  {
    // Facing along other axes: x goes along right (0, 0, 1), y along up (0, 2, 0).
    CornerCase c{"right z up 2y", {}, {{0, 2, -3}, {0, 2, 3}, {0, -2, -3}, {0, -2, 3}}};
    c.quad.facing = true;
    c.quad.right = {0, 0, 1};
    c.quad.up = {0, 2, 0};
    c.quad.halfWidth = 3;
    c.quad.halfHeight = 1;
    cases.push_back(c);
  }
  {
    // 90 degrees about Z: (x, y) -> (-y, x) in the row-vector convention.
    CornerCase c{"turned z 90", {}, {{-1, -2, 0}, {-1, 2, 0}, {1, -2, 0}, {1, 2, 0}}};
    c.quad.facing = true;
    c.quad.halfWidth = 2;
    c.quad.halfHeight = 1;
    c.quad.angleZ = 90;
    cases.push_back(c);
  }
  {
    // Not facing: through the instance rotation, then moved.
    CornerCase c{"instance turned y 90", {}, {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}}};
    c.quad.position = {1, 0, 0};
    c.quad.rotation = &turnY;
    c.quad.halfWidth = c.quad.halfHeight = 1;
    cases.push_back(c);
  }
  for (const CornerCase& c : cases) {
    CParticleBillboard billboard;
    billboard.BuildQuad(c.quad, false);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(billboard.corner(i).x, c.corners[i].x, 1e-5f) << c.name << " corner " << i;
      EXPECT_NEAR(billboard.corner(i).y, c.corners[i].y, 1e-5f) << c.name << " corner " << i;
      EXPECT_NEAR(billboard.corner(i).z, c.corners[i].z, 1e-5f) << c.name << " corner " << i;
    }
  }
}

TEST(ParticleQuad, SixVerticesInTheMeshVertexLayout) {
  CParticleBillboard::Quad quad;
  quad.facing = true;
  quad.halfWidth = quad.halfHeight = 1;
  quad.normal = {0, 0, -1};
  quad.mulColour[1] = 0;  // magenta
  quad.alpha = 0.5f;
  CParticleBillboard billboard;
  billboard.BuildQuad(quad, true);
  const int corner[6] = {0, 1, 2, 1, 3, 2};
  const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  const float* v = billboard.vertices();
  for (int i = 0; i < 6; ++i) {
    const float* w = v + i * 22;
    EXPECT_EQ(w[0], billboard.corner(corner[i]).x) << i;
    EXPECT_EQ(w[1], billboard.corner(corner[i]).y) << i;
    EXPECT_EQ(w[5], -1.0f) << "normal z, vertex " << i;
    EXPECT_EQ(w[6], 0.0f) << i;
    EXPECT_EQ(billboard.VertexWord(i, 9), 0x7FFF00FFu) << "colour, vertex " << i;
    EXPECT_EQ(billboard.VertexWord(i, 10), 0xFFFFFFFFu) << i;
    EXPECT_EQ(w[11], uv[i][0]) << i;
    EXPECT_EQ(w[12], uv[i][1]) << i;
    EXPECT_EQ(billboard.VertexWord(i, 17), 0xFFFFFFFFu) << i;
    for (int k : {13, 14, 15, 16, 18, 19, 20, 21}) EXPECT_EQ(w[k], 0.0f) << i << " word " << k;
  }
}

// ---- pictures

class ParticlePictures : public engine3dtest::PictureTest {
 protected:
  teskengine::CGameTextureManager& Textures() {
    if (manager_ == nullptr) {
      Open();
      auto* textures = new teskengine::CGameTextureManager;
      textures->SetResourceManager(manager_.get());
      manager_->SetGameTextureManager(textures);
    }
    return *manager_->GetGameTextureManager();
  }
  // An emitter of the given pictures, shown `frames` frames each.
  static teskengine::CEmitter Emitter(std::vector<std::string> names, float frames) {
    teskengine::CEmitter e;
    for (size_t i = 0; i < names.size(); ++i) e.textures[i] = names[i];
    e.textureAnimeFrames = frames;
    return e;
  }
};

TEST_F(ParticlePictures, TheExtensionsAreTriedInOrderAndAMissingPictureIsReported) {
  Loose("fx\\fire.png", engine3dtest::PlainPng(2, 2));
  Loose("fx\\smoke.tga", engine3dtest::PlainPng(2, 2));  // a PNG under another name: not read
  Loose("fx\\spark.bmp", engine3dtest::PlainPng(2, 2));
  CParticleBillboard billboard;
  billboard.SetTextureManager(&Textures());
  ASSERT_TRUE(billboard.Load(Emitter({"fire"}, 1.0f), "fx"));
  EXPECT_EQ(billboard.pictureCount(), 1u);
  EXPECT_TRUE(Errors().empty());

  ASSERT_TRUE(billboard.Load(Emitter({"ash"}, 1.0f), "fx"));
  EXPECT_EQ(billboard.pictureCount(), 0u);
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("fx/ash"), std::string::npos) << errors[0];

  // A picture name may not climb out of the game's folders.
  Loose("secret.png", engine3dtest::PlainPng(2, 2));
  ASSERT_TRUE(billboard.Load(Emitter({"..\\..\\..\\secret"}, 1.0f), "fx"));
  EXPECT_EQ(billboard.pictureCount(), 0u);
  Errors();
}

TEST_F(ParticlePictures, TheAgePicksThePicture) {
  for (const char* name : {"a", "b", "c"}) {
    Loose(std::string("fx\\") + name + ".png", engine3dtest::PlainPng(2, 2));
  }
  CParticleBillboard billboard;
  billboard.SetTextureManager(&Textures());
  ASSERT_TRUE(billboard.Load(Emitter({"a", "b", "c"}, 2.0f), "fx"));
  ASSERT_EQ(billboard.pictureCount(), 3u);
  const struct {
    float age;
    int32_t image;
  } cases[] = {{0, 0}, {1.9f, 0}, {2, 1}, {3.9f, 1}, {4, 2}, {5.9f, 2}, {6, 0}, {-3, 0},
               {1e30f, 0}, {std::numeric_limits<float>::infinity(), 0}};
  for (const auto& c : cases) {
    CParticleBillboardDrawer drawer;
    billboard.AddQuad({}, true, 0, drawer, c.age);
    EXPECT_EQ(billboard.imageIndex(), c.image) << c.age;
    EXPECT_EQ(drawer.queue().size(), 1u) << c.age;
  }

  // No animation frames, or no pictures: nothing is queued.
  ASSERT_TRUE(billboard.Load(Emitter({"a"}, 0.0f), "fx"));
  CParticleBillboardDrawer drawer;
  billboard.AddQuad({}, true, 0, drawer, 1);
  EXPECT_EQ(billboard.imageIndex(), -1);
  CParticleBillboard empty;
  empty.AddQuad({}, true, 0, drawer, 1);
  EXPECT_TRUE(drawer.queue().empty());
  EXPECT_TRUE(Errors().empty());
}

// ---- the drawer on the recording engine

class ParticleDrawer : public ParticlePictures {
 protected:
  void SetUp() override {
    ParticlePictures::SetUp();
    for (const char* name : {"a", "b"}) {
      Loose(std::string("fx\\") + name + ".png", engine3dtest::PlainPng(2, 2));
    }
    engine_ = common::AdoptRef(new particletest::PictureRecordingEngine);
    ASSERT_TRUE(renderer_.Init(engine_.get()));
    renderer_.config().ShadingLevel = 2;
  }
  // A billboard of picture `name` with blend type and added red, queued at `depth`.
  CParticleBillboard& Add(const std::string& name, float depth, int32_t blend, float addRed) {
    auto billboard = std::make_unique<CParticleBillboard>();
    billboard->SetTextureManager(&Textures());
    teskengine::CEmitter e = Emitter({name}, 1.0f);
    e.blendType = blend;
    EXPECT_TRUE(billboard->Load(e, "fx"));
    EXPECT_TRUE(billboard->CreateTextures(engine_.get()));
    CParticleBillboard::Quad quad;
    quad.facing = true;
    quad.halfWidth = quad.halfHeight = 1;
    quad.position = {float(billboards_.size()), 0, 0};  // tells the quads apart in the buffer
    quad.addColour[0] = addRed;
    billboard->AddQuad(quad, true, depth, drawer_, 0);
    billboards_.push_back(std::move(billboard));
    return *billboards_.back();
  }
  size_t IndexOf(const CParticleBillboard* b) const {
    for (size_t i = 0; i < billboards_.size(); ++i) {
      if (billboards_[i].get() == b) return i;
    }
    return size_t(-1);
  }
  std::vector<size_t> Order() const {
    std::vector<size_t> order;
    for (const CParticleBillboard* b : drawer_.queue()) order.push_back(IndexOf(b));
    return order;
  }

  common::Ref<particletest::PictureRecordingEngine> engine_;
  teskengine::CRenderer renderer_;
  CParticleBillboardDrawer drawer_;
  std::vector<std::unique_ptr<CParticleBillboard>> billboards_;
};

TEST_F(ParticleDrawer, TheQueueSortsFarFirstThenByPictureBlendAndColourAndBatches) {
  Add("a", 1, 1, 0);    // 0
  Add("b", 4, 1, 0);    // 1: farthest
  Add("a", 1, 1, 0.5f); // 2: same as 0 but another added colour
  Add("a", 1, 0, 0);    // 3: same as 0 but blend 0
  Add("a", 1, 1, 0);    // 4: equal to 0: stays after it
  Add("b", 1, 1, 0);    // 5
  drawer_.SortQueue();
  // Picture keys decide between a and b at depth 1: read which is smaller.
  const bool aFirst = billboards_[0]->TextureKey() < billboards_[5]->TextureKey();
  const std::vector<size_t> a = {3, 0, 4, 2};
  std::vector<size_t> expected = {1};
  if (aFirst) {
    expected.insert(expected.end(), a.begin(), a.end());
    expected.push_back(5);
  } else {
    expected.push_back(5);
    expected.insert(expected.end(), a.begin(), a.end());
  }
  EXPECT_EQ(Order(), expected);

  ASSERT_TRUE(drawer_.PrepareVertexBuffer(engine_.get()));
  ASSERT_TRUE(drawer_.FillVertexBuffer());
  auto* buffer = dynamic_cast<rendertest::RecordingVertexBuffer*>(drawer_.vertexBuffer());
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->GetCount(), 36);
  // The quads lie in queue order: the first vertex of slot k is billboard order[k]'s.
  for (size_t k = 0; k < expected.size(); ++k) {
    float x;
    std::memcpy(&x, buffer->memory.data() + k * 6 * 88, sizeof x);
    EXPECT_EQ(x, float(expected[k]) - 1.0f) << "slot " << k;
  }

  engine_->record().calls.clear();
  ASSERT_TRUE(drawer_.Draw(&renderer_, engine_.get()));
  // Batches: [1], [3], [0 4], [2], [5] when a's key is the smaller; else 5 follows 1 and, with
  // the same picture, blend and colour, joins its batch although it lies nearer: [1 5], [3],
  // [0 4], [2].
  std::vector<std::string> drawn;
  for (const std::string& call : engine_->record().calls) {
    if (call.rfind("Draw v", 0) == 0) drawn.push_back(call);
  }
  const std::string v = "Draw v" + std::to_string(
      dynamic_cast<rendertest::RecordingVertexBuffer*>(drawer_.vertexBuffer())->Id());
  std::vector<std::string> expectedDraws;
  int32_t first = 0;
  for (int32_t quads : aFirst ? std::vector<int32_t>{1, 1, 2, 1, 1}
                              : std::vector<int32_t>{2, 1, 2, 1}) {
    expectedDraws.push_back(v + " " + std::to_string(first) + " " + std::to_string(2 * quads));
    first += 6 * quads;
  }
  EXPECT_EQ(drawn, expectedDraws);
  EXPECT_TRUE(engine_->record().HasInOrder({"SetDepthTest 1", "SetDepthWrite 0", "SetCullMode 0",
                                            "BindVB v" + v.substr(6), "SetCullMode 2"}));
  EXPECT_EQ(engine_->record().Count("SetBlendKind 3"), aFirst ? 4 : 3);  // the added batches
  EXPECT_EQ(engine_->record().Count("SetBlendKind 0"), 1);  // blend 0, picture without alpha
}

TEST_F(ParticleDrawer, TheBufferGrowsAndNeverShrinks) {
  for (int i = 0; i < 3; ++i) Add("a", 1, 1, 0);
  ASSERT_TRUE(drawer_.PrepareVertexBuffer(engine_.get()));
  IVertexBuffer* buffer = drawer_.vertexBuffer();
  EXPECT_EQ(buffer->GetCount(), 18);
  drawer_.ClearQueue();
  Add("a", 1, 1, 0);
  ASSERT_TRUE(drawer_.PrepareVertexBuffer(engine_.get()));
  EXPECT_EQ(drawer_.vertexBuffer(), buffer);
  EXPECT_EQ(buffer->GetCount(), 18);
  for (int i = 0; i < 4; ++i) Add("a", 1, 1, 0);
  ASSERT_TRUE(drawer_.PrepareVertexBuffer(engine_.get()));
  EXPECT_EQ(buffer->GetCount(), 30);
  ASSERT_TRUE(drawer_.FillVertexBuffer());
}

TEST_F(ParticleDrawer, ABadBlendTypeStopsTheRemainingBatches) {
  Add("a", 2, 1, 0);
  Add("b", 1, 9, 0);  // nearer, so drawn second
  Add("a", 0.5f, 1, 0);
  drawer_.SortQueue();
  ASSERT_TRUE(drawer_.PrepareVertexBuffer(engine_.get()));
  ASSERT_TRUE(drawer_.FillVertexBuffer());
  engine_->record().calls.clear();
  EXPECT_FALSE(drawer_.Draw(&renderer_, engine_.get()));
  EXPECT_EQ(engine_->record().Count("Draw v"), 1);

  // An empty queue draws nothing and succeeds; so does a drawer without a buffer.
  CParticleBillboardDrawer idle;
  EXPECT_TRUE(idle.FillVertexBuffer());
  EXPECT_TRUE(idle.Draw(&renderer_, engine_.get()));
}

TEST_F(ParticleDrawer, ATextureThatCannotBeMadeIsReportedWithItsSize) {
  Loose("fx\\big.png", engine3dtest::PlainPng(4, 2));
  CParticleBillboard billboard;
  billboard.SetTextureManager(&Textures());
  ASSERT_TRUE(billboard.Load(Emitter({"big"}, 1.0f), "fx"));
  engine_->refuseTextures = true;
  EXPECT_FALSE(billboard.CreateTextures(engine_.get()));
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("(4 x 2)"), std::string::npos) << errors[0];
  engine_->refuseTextures = false;
  EXPECT_TRUE(billboard.CreateTextures(engine_.get()));
  EXPECT_EQ(billboard.textureCount(), 1u);
}

}  // namespace particlebillboardtest

// Materials of a polygon model with real pictures: the textures they load and the messages of the
// ones that fail, names kept inside the 3D folder, tangents of a normal-mapped quad, and texture
// combining into atlases with the combined materials' keys and the remapped coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "foundation/engine_text.h"
#include "tests/support/pol_writer.h"

namespace {

using teskengine::CPolyData;
using teskengine::CPolyMaterial;
using testsupport::PolDesc;
using testsupport::PolObjectDesc;

class PolyMaterials : public engine3dtest::PictureTest {
 protected:
  struct Releaser {
    void operator()(CPolyData* d) const { d->Release(); }
  };
  using PolyPtr = std::unique_ptr<CPolyData, Releaser>;

  teskengine::CGameTextureManager* Textures() {
    if (manager_ == nullptr) Open();
    if (manager_->GetGameTextureManager() == nullptr) {
      auto* textures = new teskengine::CGameTextureManager;
      textures->SetResourceManager(manager_.get());
      manager_->SetGameTextureManager(textures);
    }
    return manager_->GetGameTextureManager();
  }
  PolyPtr Build(const PolDesc& desc, const std::string& prp = "") {
    teskengine::CGameTextureManager* textures = Textures();
    PolyPtr data(new CPolyData("model", textures, nullptr));
    const std::vector<uint8_t> bytes = testsupport::WritePol(desc);
    if (!data->Load(bytes.data(), bytes.size(), prp.data(), prp.size(), "chara\\model.pol",
                    maker_.get(), &graph_, false)) {
      return nullptr;
    }
    return data;
  }
  // A quad (two faces) whose file v runs from -1 to 0, so that the model's v lies in (0, 1)
  // once the corners are taken in by 0.25.
  static PolObjectDesc Quad(const std::string& name, uint32_t material) {
    PolObjectDesc o;
    o.name = name;
    o.material = material;
    o.vertices = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    o.uv1 = {{0.25f, -0.75f}, {0.75f, -0.75f}, {0.75f, -0.25f}, {0.25f, -0.25f}};
    testsupport::PolFaceDesc a, b;
    b.vertex[1] = 2;
    b.vertex[2] = 3;
    b.uv1[1] = 2;
    b.uv1[2] = 3;
    o.faces = {a, b};
    return o;
  }
};

// Each term is width x height x 6 truncated; a set too large for an int is held at INT32_MAX
// instead of wrapping to a negative figure.
TEST(PolyMaterialMemory, TextureMemorySumsWithoutWrapping) {
  using List = teskengine::CPolyMaterialList;
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t expected;
  } cases[] = {
      {"none", {}, 0},
      {"two small", {{8, 8}, {4, 4}}, 8 * 8 * 6 + 4 * 4 * 6},
      {"odd sides", {{3, 5}}, 90},
      {"just below the limit", {{16384, 16384}, {8192, 8192}, {4096, 4096}}, 2113929216},
      {"one huge", {{32768, 32768}}, INT32_MAX},
      {"many large", std::vector<std::pair<int32_t, int32_t>>(64, {4096, 4096}), INT32_MAX},
      {"past the limit by a little", {{16384, 16384}, {8192, 8192}, {4096, 8192}}, INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(List::SumTextureMemory(c.sizes), c.expected) << c.what;
}

TEST_F(PolyMaterials, LoadTexturesAndReportFailures) {
  Loose("chara\\tex\\a.png", engine3dtest::PlainPng(8, 8));
  Loose("chara\\tex\\light.png", engine3dtest::PlainPng(4, 4));
  Loose("chara\\n.png", engine3dtest::PlainPng(4, 4));
  PolDesc d;
  d.materials = {{"body(sprite)", false, {{"tex\\a.png", 1}, {"tex\\light.png", 7}, {"", 8},
                                          {"other.png", 3}}}};
  d.objects = {Quad("q", 0)};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr) << ::testing::PrintToString(Errors());
  const CPolyMaterial* m = data->materialList.Find(0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isSprite);
  EXPECT_TRUE(data->meshes[0]->isSprite);
  EXPECT_EQ(m->textures.size(), 3u) << "the empty name is dropped";
  EXPECT_EQ(m->GetTextureName(3), "other.png");
  ASSERT_EQ(m->gameTextures.GetCount(), 1u);
  EXPECT_EQ(m->gameTextures.Get(0)->GetName(), "chara\\tex\\a.png");
  ASSERT_NE(m->lightMap, nullptr);
  EXPECT_EQ(m->normalMap, nullptr);
  EXPECT_FALSE(m->NeedsTangents());
  EXPECT_TRUE(data->tangents.empty());
  EXPECT_EQ(data->materialList.GetTextureMemory(), 8 * 8 * 6 + 4 * 4 * 6);
  EXPECT_EQ(data->materialList.GetInfoText(), "body(sprite)\n8\n8\n0\n\n4\n4\n0\n\n\n\n\n\n");

  struct Case {
    const char* what;
    std::vector<testsupport::PolTextureDesc> textures;
    std::string message;
  } cases[] = {
      {"missing normal", {{"none.png", 8}}, "法線テクスチャ【 chara\\none.png 】\nの読み込みに失敗しました"},
      {"missing pair", {{"none.png", 8}, {"n.png", 11}},
       "法線テクスチャ【 chara\\none.png / chara\\n.png 】\nの読み込みに失敗しました"},
      {"missing light map", {{"dark.png", 7}},
       "ライトマップテクスチャ【 chara\\dark.png 】\nの読み込みに失敗しました"},
      {"colour outside the 3D folder", {{"..\\..\\a.png", 1}},
       "テクスチャ【 chara\\..\\..\\a.png 】\nの読み込みに失敗しました"},
      {"drive", {{"C:\\a.png", 7}}, "ライトマップテクスチャ【 chara\\C:\\a.png 】\nの読み込みに失敗しました"},
  };
  for (const Case& c : cases) {
    Errors();
    PolDesc bad;
    bad.materials = {{"m", true, {}, {{"child", false, c.textures}}}};
    EXPECT_EQ(Build(bad), nullptr) << c.what;
    const auto errors = Errors();
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(common::TextToUtf8(errors.back()), c.message) << c.what;
  }
}

// Tangents of a textured quad, worked by hand from the corners as the model takes them (file
// corners reversed) and their v = file v + 1:
//   face (0, 1, 2) -> corners P2 (v 1), P1 (v 0), P0 (v 0):
//     T = (P1 - P2)(0 - 1) - (P0 - P2)(0 - 1) = (0, 1, 0) - (1, 1, 0) = (-1, 0, 0);
//   face (0, 2, 3) with v 0, 1, 0.5 -> corners P3 (0.5), P2 (1), P0 (0):
//     T = (1, 0, 0)(-0.5) - (0, -1, 0)(0.5) = (-0.5, 0.5, 0) -> (-0.7071, 0.7071, 0).
// P0 and P2 sum both and normalise to (-0.9239, 0.3827, 0).
TEST_F(PolyMaterials, TangentsOfANormalMappedQuad) {
  Loose("chara\\n.png", engine3dtest::PlainPng(4, 4));
  PolDesc d;
  d.materials = {{"m", false, {{"n.png", 8}}}};
  PolObjectDesc o = Quad("q", 0);
  o.uv1 = {{0, -1}, {1, -1}, {1, 0}, {0, -0.5f}};
  d.objects = {o};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr) << ::testing::PrintToString(Errors());
  ASSERT_TRUE(data->materialList.NeedsTangents());
  ASSERT_EQ(data->tangents.size(), 4u);
  const float expected[4][3] = {
      {-0.92388f, 0.38268f, 0}, {-1, 0, 0}, {-0.92388f, 0.38268f, 0}, {-0.70711f, 0.70711f, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(data->tangents[size_t(i)].x, expected[i][0], 1e-4f) << i;
    EXPECT_NEAR(data->tangents[size_t(i)].y, expected[i][1], 1e-4f) << i;
    EXPECT_EQ(data->tangents[size_t(i)].z, 0.0f) << i;
  }
}

// a.png 64 x 64 goes to (0, 0) of the first atlas and b.png 32 x 32 into the 64 square beside it
// at (64, 0); the atlas compacts to 128 x 64. A corner at file (0.25, -0.75), model (0.25, 0.25):
// in a, (0.25 * 64 / 128, 0.25 * 64 / 64) = (0.125, 0.25); in b, (0.25 * 0.25 + 0.5, 0.25 * 0.5).
TEST_F(PolyMaterials, SimpleMeshesShareOneAtlas) {
  Loose("chara\\a.png", engine3dtest::PlainPng(64, 64, {255, 0, 0, 255}));
  Loose("chara\\b.png", engine3dtest::PlainPng(32, 32, {0, 0, 255, 255}));
  Loose("chara\\c.png", engine3dtest::PlainPng(16, 16));
  PolDesc d;
  d.materials = {{"ma", false, {{"a.png", 1}}},
                 {"mb", false, {{"b.png", 1}}},
                 {"shared", false, {{"c.png", 1}}},
                 {"scaled", false, {{"c.png", 1, 2.0f, 1.0f}}}};
  PolObjectDesc wrapped = Quad("wrapped", 2);
  wrapped.uv1[0] = {0.0f, -0.75f};  // u exactly 0: a wrap
  d.objects = {Quad("a", 0), Quad("b", 1), Quad("kept", 2), wrapped, Quad("scaled", 3),
               Quad("shiny(env)", 0)};
  PolyPtr data = Build(d, "Mesh = \"kept\"\nUVScroll = (0.5, 0)\n");
  ASSERT_NE(data, nullptr) << ::testing::PrintToString(Errors());
  const auto& list = data->materialList;
  ASSERT_EQ(list.firstCombinedKey, 1000);
  const CPolyMaterial* combined = list.Find(1000, 0);
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(combined->name, "Combine(0) Numof(2)");
  ASSERT_EQ(combined->gameTextures.GetCount(), 1u);
  ISurface* atlas = combined->gameTextures.Get(0)->GetSourceSurface();
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetWidth(), 128);
  EXPECT_EQ(atlas->GetHeight(), 64);
  EXPECT_EQ(engine3dtest::PixelAt(atlas, 10, 10), (engine3dtest::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(engine3dtest::PixelAt(atlas, 70, 10), (engine3dtest::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(list.Find(1001, 0), nullptr);

  auto mesh = [&](const std::string& name) { return data->SelectMeshes(name, false).at(0); };
  EXPECT_EQ(mesh("a")->materialIndex, 1000);
  EXPECT_EQ(mesh("b")->materialIndex, 1000);
  EXPECT_EQ(mesh("b")->subMaterialIndex, 0);
  // File corner 0 of face 0 is the model's corner 2.
  EXPECT_FLOAT_EQ(mesh("a")->faces[0].corners[2].uv1[0], 0.125f);
  EXPECT_FLOAT_EQ(mesh("a")->faces[0].corners[2].uv1[1], 0.25f);
  EXPECT_FLOAT_EQ(mesh("b")->faces[0].corners[2].uv1[0], 0.5625f);
  EXPECT_FLOAT_EQ(mesh("b")->faces[0].corners[2].uv1[1], 0.125f);
  // UV scroll, a wrap, a scaled texture and "(env)" keep their materials; the material of "a"
  // stays for the env mesh, the one of "b" had no other user and is gone.
  EXPECT_EQ(mesh("kept")->materialIndex, 2);
  EXPECT_EQ(mesh("wrapped")->materialIndex, 2);
  EXPECT_EQ(mesh("scaled")->materialIndex, 3);
  EXPECT_EQ(mesh("shiny(env)")->materialIndex, 0);
  EXPECT_NE(list.Find(0, 0), nullptr);
  EXPECT_EQ(list.Find(1, 0), nullptr);
  EXPECT_EQ(data->meshes.back()->materialIndex, 1000) << "sorted by material after combining";
}

// With more than 1000 materials the combined ones are numbered past the last POL index.
TEST_F(PolyMaterials, CombinedKeysFollowALargeMaterialList) {
  Loose("chara\\a.png", engine3dtest::PlainPng(16, 16));
  Loose("chara\\b.png", engine3dtest::PlainPng(16, 16, {9, 9, 9, 255}));
  PolDesc d;
  d.materials.resize(1002);
  for (size_t i = 0; i < d.materials.size(); ++i) d.materials[i].name = "m" + std::to_string(i);
  d.materials[0].textures = {{"a.png", 1}};
  d.materials[1].textures = {{"b.png", 1}};
  d.objects = {Quad("a", 0), Quad("b", 1), Quad("plain", 1000)};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr);
  const auto& list = data->materialList;
  EXPECT_EQ(list.firstCombinedKey, 1002);
  ASSERT_NE(list.Find(1000, 0), nullptr);
  EXPECT_EQ(list.Find(1000, 0)->name, "m1000");
  ASSERT_NE(list.Find(1002, 0), nullptr);
  EXPECT_EQ(list.Find(1002, 0)->name, "Combine(0) Numof(2)");
  EXPECT_EQ(data->SelectMeshes("b", false).at(0)->materialIndex, 1002);
  EXPECT_EQ(list.entries.size(), 1002u - 2u + 1u);
}

TEST_F(PolyMaterials, FindResolvesChildren) {
  teskengine::CPolyMaterialList list;
  auto multi = std::make_unique<CPolyMaterial>("multi", true, std::vector<teskengine::CPolyTexture>{});
  multi->children.push_back(std::make_unique<CPolyMaterial>("a", false, std::vector<teskengine::CPolyTexture>{}));
  multi->children.push_back(std::make_unique<CPolyMaterial>("b", false, std::vector<teskengine::CPolyTexture>{}));
  CPolyMaterial* b = multi->children[1].get();
  list.entries[4] = std::move(multi);
  EXPECT_EQ(list.Find(4, 1)->name, "b");
  EXPECT_EQ(list.Find(4, 7)->name, "a");
  EXPECT_EQ(list.Find(4, -1)->name, "a");
  EXPECT_EQ(list.Find(5, 0), nullptr);
  EXPECT_TRUE(list.entries[4]->RemoveChild(b));
  EXPECT_EQ(list.Find(4, 1)->name, "a") << "an emptied slot answers the first child";
  EXPECT_FALSE(list.entries[4]->RemoveChild(b));
  EXPECT_EQ(list.GetInfoText(), "multi\n\n\n\n\n\n\n\n\n\n\n\n\n>a\n\n\n\n\n\n\n\n\n\n\n\n\n");
}

}  // namespace

namespace {

// Through the resource manager: the model, its ".opr" and its textures from the 3D folder.
TEST_F(PolyMaterials, TheResourceManagerLoadsPolygonData) {
  testsupport::PolDesc d;
  d.materials = {{"m", false, {{"tex\\a.png", 1}}}};
  testsupport::PolObjectDesc o;
  o.name = "body";
  o.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
  o.uv1 = {{0.25f, -0.75f}, {0.75f, -0.75f}, {0.25f, -0.25f}};
  o.faces.resize(1);
  d.objects = {o};
  const std::vector<uint8_t> bytes = testsupport::WritePol(d);
  Loose("chara\\hero\\hero.pol", bytes);
  Loose("chara\\hero\\hero.opr", {'Z', 'W', 'r', 'i', 't', 'e', '=', 'f', 'a', 'l', 's', 'e'});
  Loose("chara\\hero\\tex\\a.png", engine3dtest::PlainPng(8, 8));
  Textures();
  teskengine::RegisterResourceLoaders({teskengine::GetPolyDataLoader(), nullptr, nullptr});
  teskengine::CCachedResource* loaded = manager_->LoadPolyData("chara\\hero", true);
  teskengine::RegisterResourceLoaders({});
  ASSERT_NE(loaded, nullptr) << ::testing::PrintToString(Errors());
  auto* data = dynamic_cast<CPolyData*>(loaded);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->path, "chara\\hero\\hero.pol");
  ASSERT_EQ(data->meshes.size(), 1u);
  EXPECT_FALSE(data->meshes[0]->zWrite);
  const CPolyMaterial* m = data->materialList.Find(0, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->gameTextures.GetCount(), 1u);
  EXPECT_EQ(m->gameTextures.Get(0)->GetName(), "chara\\hero\\tex\\a.png");
  loaded->Release();
}

}  // namespace

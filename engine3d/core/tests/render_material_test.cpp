// Render materials: surface textures per colour frame, light and normal maps, children at any
// depth, the frame choice of GetTexture, readiness, and the meshes' batching keys (texture ids,
// never addresses).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine3d/core/model/poly_material.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/render_material.h"
#include "engine3d/core/tests/mesh_fixture.h"
#include "render/tests/render_fixture.h"
#include "tests/support/recording_graph_engine.h"

namespace {

common::Ref<teskengine::CGameTexture> Picture(ISurface* surface) {
  auto texture = common::AdoptRef(new teskengine::CGameTexture(nullptr, 0, 0));
  EXPECT_TRUE(texture->SetSurface(surface, "p"));
  return texture;
}

std::unique_ptr<teskengine::CPolyMaterial> Plain(const char* name) {
  return std::make_unique<teskengine::CPolyMaterial>(name, false,
                                                     std::vector<teskengine::CPolyTexture>{});
}

TEST(RenderMaterial, FramesMapsChildrenAndTheFrameChoice) {
  const rendertest::SurfacePtr a = rendertest::MakeSurface(2, 2), b = rendertest::MakeSurface(2, 2),
                               light = rendertest::MakeSurface(2, 2),
                               normal = rendertest::MakeSurface(2, 2);
  auto poly = Plain("top");
  poly->hasChildren = true;
  poly->gameTextures.Add(Picture(a.get()));
  poly->gameTextures.Add(Picture(b.get()));
  poly->lightMap = Picture(light.get());
  poly->children.push_back(Plain("child"));
  poly->children.push_back(nullptr);
  poly->children[0]->children.push_back(Plain("grandchild"));
  poly->children[0]->children[0]->normalMap = Picture(normal.get());

  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterial material;
  EXPECT_FALSE(material.Build(*poly, nullptr));
  ASSERT_TRUE(material.Build(*poly, &surfaces));
  EXPECT_TRUE(material.IsMulti());
  EXPECT_EQ(material.name(), "top");
  ASSERT_EQ(material.textures().GetCount(), 2u);
  EXPECT_EQ(material.GetTexture(1), material.textures().Get(1));
  // Frames out of range answer the first texture.
  EXPECT_EQ(material.GetTexture(-1), material.textures().Get(0));
  EXPECT_EQ(material.GetTexture(2), material.textures().Get(0));
  EXPECT_NE(material.GetTexture(0), material.GetTexture(1));
  EXPECT_NE(material.lightMap(), nullptr);
  EXPECT_EQ(material.normalMap(), nullptr);
  ASSERT_EQ(material.GetChildCount(), 2u);
  EXPECT_EQ(material.GetChild(1), nullptr);
  // The only normal map sits in a grandchild.
  EXPECT_TRUE(material.HasNormalMap());

  // Ready once every surface has its GPU texture.
  EXPECT_FALSE(material.IsReady());
  auto engine = common::AdoptRef(new rendertest::RecordingGraphEngine);
  surfaces.CreateTextures(engine.get(), false);
  // The recording engine's textures are never created from a surface: still not ready.
  EXPECT_FALSE(material.IsReady());

  // No colour textures: an empty list, and GetTexture answers null.
  teskengine::CMaterial bare;
  ASSERT_TRUE(bare.Build(*Plain("bare"), &surfaces));
  EXPECT_EQ(bare.GetTexture(3), nullptr);
  EXPECT_FALSE(bare.HasNormalMap());
  EXPECT_TRUE(bare.IsReady());
}

// The mesh's keys are the ids of the surface textures it draws: 0 without one, equal for meshes
// that draw the same surface, whatever the addresses.
TEST(RenderMaterial, MeshKeysAreTextureIds) {
  const rendertest::SurfacePtr a = rendertest::MakeSurface(2, 2), light = rendertest::MakeSurface(2, 2);
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillDistinctFaces(*data, 1);
  auto copy = std::make_unique<teskengine::CPolyMesh>(*data->meshes[0]);
  copy->materialIndex = 1;
  data->meshes.push_back(std::move(copy));
  data->materialList.entries[0]->gameTextures.Add(Picture(a.get()));
  data->materialList.entries[1] = Plain("lit");
  data->materialList.entries[1]->gameTextures.Add(Picture(a.get()));
  data->materialList.entries[1]->lightMap = Picture(light.get());

  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  ASSERT_TRUE(materials.Build(*data, &surfaces));
  teskengine::CMeshList list;
  ASSERT_TRUE(list.Build(*data, materials, false, false));
  ASSERT_EQ(list.meshes().size(), 2u);
  teskengine::CMesh& first = *list.meshes()[0];
  teskengine::CMesh& second = *list.meshes()[1];
  const uint32_t id = materials.Find(0)->GetTexture(0)->GetId();
  EXPECT_NE(id, 0u);
  EXPECT_EQ(first.Query(1), id);
  EXPECT_EQ(second.Query(1), id);  // the same surface, the same texture
  EXPECT_EQ(first.Query(0), 0u);   // no light map
  EXPECT_EQ(second.Query(0), materials.Find(1)->lightMap()->GetId());
  EXPECT_NE(second.Query(0), id);
}

}  // namespace

// The static polygon object and the skinned mesh draw on the GL renderer (headless, Mesa): a
// textured quad read back texel for pixel with nearest sampling, and a skinned part whose palette
// names a bone outside the matrix list, which draws nothing and answers false.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/render_material.h"
#include "engine3d/core/tests/mesh_fixture.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "render/tests/render_fixture.h"

namespace {

// Draws one textured quad through two paths, a static object and a skinned mesh list, and compares
// the frames with the source picture. The fixture swaps in the motion render services, starts an
// engine and a renderer, builds the quad's data and captures a frame; the tests turn that data
// into materials, buffers and draw states before drawing. StartRenderer must succeed first,
// because the device objects, the draws and the capture use engine_ and renderer_. Textures have
// to be created on the engine after the materials are built and before anything is drawn.
constexpr int32_t kView = 16;    // the frame, in pixels
constexpr int32_t kPicture = 4;  // the texture: each texel covers 4 x 4 pixels

// Answers the same identity matrix for indices 0 to count - 1 and null for others, so the count
// alone decides whether a bone can be found: with 6, bone 5 is the last valid index; with 2, it
// gives null.
class IdentityMatrices final : public IMatrixList {
 public:
  explicit IdentityMatrices(int32_t count) : count_(count) {}
  int32_t GetCount() const override { return count_; }
  const float* GetMatrix(int32_t index) const override {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return index >= 0 && index < count_ ? kIdentity : nullptr;
  }

 private:
  int32_t count_;
};

class PolyObjectGL : public rendertest::RenderTest {
 protected:
  void SetUp() override {
    teskengine::ResetErrorLogMainThread();
    // Kept so that TearDown can put the earlier services back; the registration outlives this
    // fixture.
    previous_ = teskengine::GetMotionRenderServices();
    teskengine::RegisterMotionRenderServices(teskengine::GetMotionRenderServiceObject());
  }
  void TearDown() override {
    // The renderer was initialised on engine_, so it goes before the base TearDown runs. It is
    // null when StartRenderer stopped early.
    if (renderer_ != nullptr) teskengine::DestroyRenderer(renderer_);
    teskengine::RegisterMotionRenderServices(previous_);
    teskengine::TakeQueuedErrors();
    rendertest::RenderTest::TearDown();
  }
  bool StartRenderer() {
    Start(kView, kView, kView, kView);
    if (engine_ == nullptr) return false;
    // Stored in the member before InitRenderer, so TearDown destroys it even when initialisation
    // fails.
    renderer_ = teskengine::CreateRenderer();
    if (!teskengine::InitRenderer(renderer_, engine_)) return false;
    teskengine::GetRenderConfig(renderer_)->ShadingLevel = 2;
    teskengine::CRenderParam* render = teskengine::GetRenderParam(renderer_);
    render->textureFilter = 0;  // nearest
    render->lighting = 0;
    render->screenWidth = kView;
    render->screenHeight = kView;
    return true;
  }

  // A quad over the whole view in clip space (identity world, view and projection) at depth
  // 0.5, texture coordinates (0, 0) top-left to (1, 1) bottom-right, drawn unlit. Positions may
  // carry bone 5.
  void FillQuad(teskengine::CPolyData& data, bool skinned, ISurface* picture) {
    using meshtest::Corner;
    using meshtest::Position;
    std::vector<std::pair<int32_t, float>> bone;
    // A single bone at full weight: the identity matrix then leaves the position where it was. The
    // static quad keeps an empty list.
    if (skinned) bone = {{5, 1.0f}};
    // Order: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. The corners below refer to
    // positions by these indices, so the two lists must change together.
    data.positions = {Position(-1, 1, 0.5f, bone), Position(1, 1, 0.5f, bone),
                      Position(-1, -1, 0.5f, bone), Position(1, -1, 0.5f, bone)};
    data.normalKeys.keys = {{0, 0, -1, 0, 0, 0}};
    auto mesh = std::make_unique<teskengine::CPolyMesh>(0, 0, false, false, false);
    mesh->name = "quad";
    mesh->lighting = false;
    const teskengine::CPolyVertex c[4] = {
        Corner(0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0), Corner(1, 0, 0xFFFFFFFFu, 0, 1, 0, 0, 0, 0, 0),
        Corner(2, 0, 0xFFFFFFFFu, 0, 0, 1, 0, 0, 0, 0), Corner(3, 0, 0xFFFFFFFFu, 0, 1, 1, 0, 0, 0, 0)};
    mesh->faces.resize(2);
    // Triangles 0-1-2 and 2-1-3 share the diagonal 1-2 and both run clockwise on screen; swapping
    // two corners of one would turn it the other way.
    mesh->faces[0].corners[0] = c[0], mesh->faces[0].corners[1] = c[1];
    mesh->faces[0].corners[2] = c[2];
    mesh->faces[1].corners[0] = c[2], mesh->faces[1].corners[1] = c[1];
    mesh->faces[1].corners[2] = c[3];
    if (skinned) mesh->usedBones = {5};
    data.meshes.push_back(std::move(mesh));
    auto material = std::make_unique<teskengine::CPolyMaterial>(
        "picture", false, std::vector<teskengine::CPolyTexture>{});
    auto texture = common::AdoptRef(new teskengine::CGameTexture(nullptr, 0, 0));
    ASSERT_TRUE(texture->SetSurface(picture, "picture"));
    material->gameTextures.Add(texture);
    data.materialList.entries[0] = std::move(material);
  }

  // Clears to black and to depth 1.0 before the draw, so the quad at 0.5 lies in front of the
  // cleared depth and untouched pixels read back as black.
  rendertest::SurfacePtr Frame(const std::function<bool()>& draw) {
    return rendertest::FrameDrawnBy(
        engine_,
        [&] {
          if (!engine_->Clear(0xFF000000u, 1.0f)) return false;
          return draw();
        },
        kView, kView);
  }

  teskengine::IMotionRenderServices* previous_ = nullptr;
  teskengine::CRenderer* renderer_ = nullptr;
  teskengine::CSurfaceTextureManager surfaces_;
};

TEST_F(PolyObjectGL, ATexturedQuadReadsBackTexelForPixel) {
  ASSERT_TRUE(StartRenderer());
  const rendertest::SurfacePtr picture = rendertest::MakePicture(kPicture, kPicture);
  meshtest::DataPtr data = meshtest::NewData();
  FillQuad(*data, false, picture.get());
  auto object = common::AdoptRef(new teskengine::CPolyObject);
  ASSERT_TRUE(object->Build(data.get(), false, &surfaces_));
  // Build only registers the picture's surface with surfaces_; the material counts as ready once
  // the surface has its GPU texture.
  ASSERT_TRUE(surfaces_.CreateTextures(engine_, false));
  ASSERT_TRUE(object->CreateDeviceObjects(engine_));
  ASSERT_TRUE(object->IsDrawable());
  object->SetDrawStates(false);
  bool drawn = false;
  const rendertest::SurfacePtr frame = Frame([&] {
    drawn = object->Draw(0, renderer_, engine_);
    return drawn;
  });
  ASSERT_TRUE(drawn);
  for (int32_t y = 0; y < kView; ++y) {
    for (int32_t x = 0; x < kView; ++x) {
      // Pixel 5 has its centre at 5.5 / 16 of the width, which is 1.375 texels, so nearest
      // sampling takes texel 1, the same as 5 / 4 in integers.
      const uint32_t texel = picture->Get(x / (kView / kPicture), y / (kView / kPicture));
      // The mask drops the low byte, alpha, and compares colour only.
      ASSERT_EQ(frame->Get(x, y) & 0xFFFFFF00u, texel & 0xFFFFFF00u) << "pixel " << x << "," << y;
    }
  }
}

// The part's palette is bone 5: with six matrices it draws (identity bones put the quad where
// the static one lies); with two the renderer refuses the part, nothing is drawn and the draw
// answers false.
TEST_F(PolyObjectGL, ASkinnedPartNamingABoneOutsideItsListIsNotDrawn) {
  ASSERT_TRUE(StartRenderer());
  const rendertest::SurfacePtr picture = rendertest::MakePicture(kPicture, kPicture);
  meshtest::DataPtr data = meshtest::NewData();
  FillQuad(*data, true, picture.get());
  teskengine::CMaterialList materials;
  ASSERT_TRUE(materials.Build(*data, &surfaces_));
  ASSERT_TRUE(surfaces_.CreateTextures(engine_, false));
  teskengine::CMeshList meshes;
  ASSERT_TRUE(meshes.Build(*data, materials, true, false));
  const teskengine::CWriteVertexList& list = meshes.vertexList();
  std::vector<uint8_t> vertices(size_t(list.GetCount()) * teskengine::kWriteVertexSize);
  ASSERT_TRUE(list.Write(vertices.data(), *data, false, false, false, true));
  auto vertexBuffer = common::AdoptRef(engine_->CreateVertexBuffer());
  ASSERT_TRUE(vertexBuffer->CreateWithData(list.GetCount(), teskengine::kWriteVertexKinds, 10,
                                           vertices.data()));
  // The index array is sized by GetNumofVertex, the vertex array above by the vertex list's own
  // GetCount.
  std::vector<uint16_t> indices(size_t(meshes.GetNumofVertex()));
  ASSERT_TRUE(meshes.WriteIndices16(indices.data()));
  auto indexBuffer = common::AdoptRef(engine_->CreateIndexBuffer());
  ASSERT_TRUE(indexBuffer->CreateWithData(int32_t(indices.size()), false, indices.data()));
  math::Matrix world;
  math::MatrixSetIdentity(&world);
  meshes.SetMulAlpha(1.0f, nullptr, 0.0f);

  struct Case {
    int32_t matrices;
    bool drawn;
  };
  // Both cases share the mesh list and buffers, and the drawing case comes first, so a blank
  // second frame comes down to the number of matrices.
  for (const Case& t : {Case{6, true}, Case{2, false}}) {
    IdentityMatrices bones(t.matrices);
    teskengine::CMesh::DrawStates states;
    states.world = &world;
    states.matrices = &bones;
    states.indexBuffer = indexBuffer.get();
    states.vertexBuffer = vertexBuffer.get();
    // Set again for each case, since bones lives for one iteration only and the states point to
    // it.
    meshes.SetDrawStates(states);
    // Starts as the wrong answer, so the check below also fails if the draw never ran.
    bool answer = !t.drawn;
    const rendertest::SurfacePtr frame = Frame([&] {
      answer = meshes.DrawAll(0, renderer_, engine_);
      // True even when DrawAll answers false: the refused draw is an expected result here, and its
      // frame is still read back.
      return true;
    });
    EXPECT_EQ(answer, t.drawn) << t.matrices << " matrices";
    // Pixel (8, 8) falls in texel (2, 2), since 8 / 4 = 2.
    const uint32_t centre = frame->Get(kView / 2, kView / 2) & 0xFFFFFF00u;
    const uint32_t texel = picture->Get(kPicture / 2, kPicture / 2) & 0xFFFFFF00u;
    if (t.drawn) {
      EXPECT_EQ(centre, texel);
    } else {
      // Scans the whole frame, because a black centre alone would not rule out a partly drawn
      // quad.
      for (int32_t y = 0; y < kView; ++y) {
        for (int32_t x = 0; x < kView; ++x) {
          ASSERT_EQ(frame->Get(x, y) & 0xFFFFFF00u, 0u) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace

// Billboards (frame names, picture loading over a game folder, the quad's vertices and depth, the
// draw's early answers), line lists (vertices and colours byte for byte, the passes they draw in)
// and debug normals (skinned lines), against the recording graph engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "foundation/engine_text.h"
#include "engine3d/motion_render/billboard.h"
#include "engine3d/motion_render/bone.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "tests/support/recording_graph_engine.h"

namespace billboardtest {

using rendertest::RecordingGraphEngine;
using rendertest::RecordingVertexBuffer;
using teskengine::MeshVertex;

// Checks billboards, line lists and debug normals without a GPU. The recording engine keeps buffer
// memory, call names and shader settings, so the tests compare vertices with expected values and
// find draws by the names of their calls. A typical test builds or fills an object, reads its
// vertex buffer back, then draws it and looks at the recorded calls. Those records pile up, so
// tests clear them before the draws they judge. The picture tests load PNG files from a game
// folder and read the queued errors.
common::Ref<RecordingGraphEngine> MakeEngine() {
  return common::Ref<RecordingGraphEngine>::Adopt(new RecordingGraphEngine(64, 32));
}

// Copies the buffer's memory out as vertices. A null buffer, one of another type or one with
// another stride gives an empty list, so callers check the size before they index it.
std::vector<MeshVertex> Vertices(IVertexBuffer* buffer) {
  auto* recording = dynamic_cast<RecordingVertexBuffer*>(buffer);
  if (recording == nullptr || recording->stride != int32_t(sizeof(MeshVertex))) return {};
  std::vector<MeshVertex> out(recording->memory.size() / sizeof(MeshVertex));
  std::memcpy(out.data(), recording->memory.data(), out.size() * sizeof(MeshVertex));
  return out;
}

// Whether calls starting with each prefix occur in this order (others may lie between).
bool CallsInOrder(const RecordingGraphEngine& engine, const std::vector<std::string>& prefixes) {
  // The index of the prefix still waited for. With BindVB and DrawLines wanted, the calls BindVB,
  // SetShader3D, DrawLines move it to 1, leave it at 1, then move it to 2, the number of prefixes:
  // true. One call satisfies at most one prefix.
  size_t next = 0;
  for (const std::string& call : engine.calls) {
    // rfind from position 0 can match only at the start of the call, which makes it a prefix test.
    if (next < prefixes.size() && call.rfind(prefixes[next], 0) == 0) ++next;
  }
  return next == prefixes.size();
}

// Every field of a vertex, as bytes: what a test does not name must be zero.
MeshVertex Zero() {
  MeshVertex v;
  // Clears the whole object, because ExpectSameVertex compares raw bytes and would also see
  // leftovers in fields the test does not set.
  std::memset(&v, 0, sizeof v);
  return v;
}

// The comparison is bit for bit, with no tolerance: even -0.0f differs from 0.0f. Expected values
// must therefore be exact in float; the fields are printed only to explain a failure.
void ExpectSameVertex(const MeshVertex& got, const MeshVertex& want, const std::string& what) {
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
      << what << ": got (" << got.x << ", " << got.y << ", " << got.z << ") n (" << got.nx << ", "
      << got.ny << ", " << got.nz << ") c " << std::hex << got.color0 << " " << got.color1
      << std::dec << " uv " << got.u0 << " " << got.v0 << " " << got.u1;
}

// ---- billboard frame names

TEST(BillboardNames, FrameNamesFollowTheLastComponent) {
  // A frame's file lies in the billboard's folder and repeats the folder's last component; index 0
  // has no number, later ones carry it in brackets. "fx\old\..\fire" folds to "fx\fire", so its
  // picture is "fx\fire\fire.png". "fx\..\..\outside" climbs one level above the root and is
  // refused, as is the empty name.
  const struct {
    const char* name;
    int32_t index;
    const char* expected;  // null: refused
  } cases[] = {
      {"fx\\smoke", 0, "fx\\smoke\\smoke.png"},
      {"fx\\smoke", 1, "fx\\smoke\\smoke[1].png"},
      {"fx\\smoke", 2, "fx\\smoke\\smoke[2].png"},
      {"fx\\smoke", 12, "fx\\smoke\\smoke[12].png"},
      {"smoke", 0, "smoke\\smoke.png"},
      {"fx/fire", 1, "fx\\fire\\fire[1].png"},         // '/' taken as '\'
      {"fx\\old\\..\\fire", 0, "fx\\fire\\fire.png"},  // ".." folded first
      {"fx\\fire\\", 0, "fx\\fire\\fire.png"},
      {"..\\outside", 0, nullptr},
      {"fx\\..\\..\\outside", 1, nullptr},
      {"", 0, nullptr},
  };
  for (const auto& c : cases) {
    // Starts with a known text, so the message for a name wrongly accepted shows whether the call
    // wrote anything.
    std::string out = "unchanged";
    const bool ok = teskengine::BillboardFrameName(c.name, c.index, out);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok) << c.name << " -> " << out;
    } else {
      EXPECT_TRUE(ok) << c.name;
      EXPECT_EQ(out, c.expected) << c.name << " " << c.index;
    }
  }
}

class BillboardPictures : public engine3dtest::PictureTest {
 protected:
  // The two managers are checked apart: a resource manager that is already open still gets its
  // texture manager, and a second call does not replace either.
  teskengine::CGameTextureManager& Textures() {
    if (manager_ == nullptr) Open();
    if (manager_->GetGameTextureManager() == nullptr) {
      auto* textures = new teskengine::CGameTextureManager;
      textures->SetResourceManager(manager_.get());
      manager_->SetGameTextureManager(textures);
    }
    return *manager_->GetGameTextureManager();
  }
};

TEST_F(BillboardPictures, LoadsEachFrameByItsNameAndStopsAtAMissingOne) {
  // The sizes tell the files apart: neighbouring frames differ in width, and the picture beside
  // the folder is 8 wide, a width no frame has.
  Loose("fx\\smoke\\smoke.png", engine3dtest::PlainPng(2, 2));
  Loose("fx\\smoke\\smoke[1].png", engine3dtest::PlainPng(4, 2));
  Loose("fx\\smoke\\smoke[2].png", engine3dtest::PlainPng(2, 4));
  // A picture beside the folder, named after the billboard alone, must not be taken.
  Loose("fx\\smoke.png", engine3dtest::PlainPng(8, 8));
  teskengine::CBillboard billboard(&Textures());

  ASSERT_TRUE(billboard.LoadTextures("fx\\smoke", 3));
  ASSERT_EQ(billboard.pictureCount(), 3u);
  const char* names[] = {"fx\\smoke\\smoke.png", "fx\\smoke\\smoke[1].png",
                         "fx\\smoke\\smoke[2].png"};
  const int32_t widths[] = {2, 4, 2};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(billboard.picture(i), nullptr) << i;
    EXPECT_EQ(billboard.picture(i)->GetName(), names[i]);
    EXPECT_EQ(billboard.picture(i)->GetDrawSurface()->GetWidth(), widths[i]);
  }
  // Both the name and the count must match what was loaded; the same folder with another count is
  // another source.
  EXPECT_TRUE(billboard.IsSameSource("fx\\smoke", 3));
  EXPECT_FALSE(billboard.IsSameSource("fx\\smoke", 2));
  EXPECT_FALSE(billboard.IsSameSource("fx\\fire", 3));

  // No frame [3]: false, the frames before it kept.
  EXPECT_FALSE(billboard.LoadTextures("fx\\smoke", 4));
  EXPECT_EQ(billboard.pictureCount(), 3u);
  Errors();
  // A count below 1 drops the old pictures and loads nothing.
  for (int32_t count : {0, -2}) {
    // Loaded again in each round, since a count of 0 proves that pictures were dropped only if
    // there were some before.
    ASSERT_TRUE(billboard.LoadTextures("fx\\smoke", 3));
    EXPECT_TRUE(billboard.LoadTextures("fx\\smoke", count));
    EXPECT_EQ(billboard.pictureCount(), 0u) << count;
  }
  // A name leaving the game's folders is refused before any load.
  EXPECT_FALSE(billboard.LoadTextures("..\\smoke", 1));
  EXPECT_EQ(billboard.pictureCount(), 0u);

  teskengine::CBillboard orphan(nullptr);
  // With a manager a count of 0 succeeds, as above; without one even that fails.
  EXPECT_FALSE(orphan.LoadTextures("fx\\smoke", 0));
}

TEST_F(BillboardPictures, ATextureThatCannotBeMadeIsReportedWithItsSize) {
  // Unequal sides, so that a message with width and height swapped would not match.
  Loose("fx\\dot\\dot.png", engine3dtest::PlainPng(3, 5));
  teskengine::CBillboard billboard(&Textures());
  ASSERT_TRUE(billboard.LoadTextures("fx\\dot", 1));
  // Empties the queue, so that the single error counted below comes from Build.
  Errors();
  auto engine = MakeEngine();  // its textures refuse every Create
  EXPECT_FALSE(billboard.Build(engine.get()));
  EXPECT_FALSE(billboard.built());
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  // Searched for as a part, so other text may surround it. The Japanese lines say that creating
  // the texture failed and give its size in pixels.
  EXPECT_NE(errors[0].find(common::TextFromUtf8("テクスチャの生成に失敗しました\n"
                                                "ピクセルサイズ = (3 x 5)\n")),
            std::string::npos);
  EXPECT_EQ(billboard.GetCurrentTexture(), nullptr);
}

// ---- billboard quad

TEST(Billboard, UpdateWritesTheQuadAndTheCentresDepth) {
  auto engine = MakeEngine();
  teskengine::CBillboard billboard(nullptr);
  math::Matrix identity;
  math::MatrixIdentity(&identity);
  const math::Vector3 x{1, 0, 0}, y{0, 1, 0};
  // Not built: nothing happens, also no frame stored.
  EXPECT_TRUE(billboard.Update(2, identity, x, y));
  // -1 stands for no frame yet; Clear brings it back, as the draw test checks.
  EXPECT_EQ(billboard.frame(), -1);
  ASSERT_TRUE(billboard.Build(engine.get()));  // no pictures: the buffer only
  ASSERT_NE(billboard.vertexBuffer(), nullptr);
  EXPECT_EQ(billboard.vertexBuffer()->GetCount(), 4);

  // The z values are no positions: each ends up in its vertex's u1. All four differ, so a mixed-up
  // corner shows.
  const math::Vector3 corners[4] = {{-1, 1, 0.25f}, {1, 1, 0.5f}, {-1, -1, 0.75f}, {1, -1, 1}};
  billboard.SetVertexPositions(corners);
  const float uv[4][2] = {{0.5f, 0}, {1, 0}, {0.5f, 0.5f}, {1, 0.5f}};
  billboard.SetTextureCoords(uv);
  billboard.SetCentre({10, 20, 30});
  // Axes X = (0, 0, 2), Y = (0, 3, 0): normal Y x X = (6, 0, 0).
  const math::Vector3 axisX{0, 0, 2}, axisY{0, 3, 0};
  // A second matrix, used for the depth alone: the expected vertices below stay in world space and
  // take nothing from it.
  math::Matrix m;
  math::MatrixIdentity(&m);
  m.m[11] = 0.1f;  // w = 0.1 z + 1 = 4 for the centre
  ASSERT_TRUE(billboard.Update(1, m, axisX, axisY));
  EXPECT_EQ(billboard.frame(), 1);
  // The centre's z of 30 divided by its w of 4 gives 7.5.
  EXPECT_FLOAT_EQ(billboard.GetDepth(), 30.0f / 4.0f);
  const std::vector<MeshVertex> v = Vertices(billboard.vertexBuffer());
  ASSERT_EQ(v.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    MeshVertex want = Zero();
    // Each corner is centre + x * axisX + y * axisY. Corner 0, (-1, 1), becomes (10, 20 + 3, 30 -
    // 2) = (10, 23, 28).
    want.x = 10.0f;
    want.y = 20.0f + corners[i].y * 3.0f;
    want.z = 30.0f + corners[i].x * 2.0f;
    // The cross product is stored at its full length, 3 * 2 = 6, not normalised.
    want.nx = 6.0f;
    want.color0 = want.color1 = 0xFFFFFFFFu;
    want.u0 = uv[i][0];
    want.v0 = uv[i][1];
    want.u1 = corners[i].z;
    ExpectSameVertex(v[size_t(i)], want, "corner " + std::to_string(i));
  }
  // w exactly 1 or 0 keeps z undivided.
  for (float w : {1.0f, 0.0f}) {
    math::Matrix flat;
    math::MatrixIdentity(&flat);
    flat.m[15] = w;
    // Moves the centre's z from 7 to 7 + 5 = 12. The rest of the last column is zero, so w is
    // exactly m[15], and dividing by it in the second round would give infinity.
    flat.m[14] = 5.0f;
    billboard.SetCentre({0, 0, 7});
    ASSERT_TRUE(billboard.Update(0, flat, axisX, axisY));
    EXPECT_FLOAT_EQ(billboard.GetDepth(), 12.0f) << w;
  }
}

TEST(Billboard, DrawOnlyInPassFourAndOnlyAValidFrame) {
  auto engine = MakeEngine();
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine.get()));
  renderer.config().ShadingLevel = 2;
  teskengine::CBillboard billboard(nullptr);
  ASSERT_TRUE(billboard.Build(engine.get()));
  math::Matrix identity;
  math::MatrixIdentity(&identity);
  // Drops what Init and Build recorded, so the counts below cover the draws alone.
  engine->calls.clear();
  // Frame -1 (never updated) and a frame equal to the count (0): nothing drawn, true.
  for (int32_t frame : {-1, 0, 3}) {
    // The first round skips Update and so keeps frame -1. Update accepts 0 and 3 although there
    // are no pictures; it is Draw that checks the frame against the count.
    if (frame >= 0) {
      ASSERT_TRUE(billboard.Update(frame, identity, {1, 0, 0}, {0, 1, 0}));
    }
    // Pass 4 is among these, so it is the invalid frame that stops the draw there.
    for (int32_t pass = 0; pass <= 6; ++pass) {
      EXPECT_TRUE(billboard.Draw(pass, &renderer, engine.get())) << frame << " " << pass;
    }
  }
  EXPECT_EQ(engine->Count("DrawStrip"), 0);
  // The answer comes before a shader is set, not just before the draw call.
  EXPECT_EQ(engine->Count("SetShader3D"), 0);
  // The billboard counts as having alpha even without a picture.
  EXPECT_TRUE(billboard.IsAlpha());
  EXPECT_EQ(billboard.Query(1), 0u);
  EXPECT_EQ(billboard.GetCurrentTexture(), nullptr);
  billboard.Clear();
  EXPECT_EQ(billboard.vertexBuffer(), nullptr);
  EXPECT_EQ(billboard.frame(), -1);
  EXPECT_FALSE(billboard.built());
}

// ---- line lists

TEST(LineList, ColoursModulatePerChannel) {
  // Each channel is a * b / 255 with the fraction cut off: 0x20 * 0x7F = 4064, and 4064 / 255 =
  // 15.94 gives 15, not 16. White leaves the other colour unchanged.
  const struct {
    uint32_t a, b, expected;
  } cases[] = {
      {0xFFFFFFFFu, 0xFFFF7F00u, 0xFFFF7F00u},
      {0x80402010u, 0xFFFF7F00u, 0x80400F00u},  // 0x20 x 127 / 255 = 15
      {0x01020304u, 0xFFFFFFFFu, 0x01020304u},
      {0xFEFEFEFEu, 0xFEFEFEFEu, 0xFDFDFDFDu},  // 254 x 254 = 64516, / 255 = 253
      {0x00000000u, 0xFFFFFFFFu, 0x00000000u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(teskengine::ModulateARGB(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
  }
}

TEST(LineList, VerticesAndColoursExact) {
  auto engine = MakeEngine();
  teskengine::CLineListView view;
  std::vector<teskengine::CLine> lines(2);
  lines[0].a = {1, 2, 3, 0xFFFFFFFFu};
  lines[0].b = {-4, 5.5f, 6, 0x80402010u};
  lines[1].a = {0.25f, 0, -1, 0xFF0000FFu};
  lines[1].b = {7, 8, 9, 0x00FFFFFFu};
  // Floats in the order red, green, blue, alpha, packed as ARGB; 0.5 * 255 = 127.5 is cut to 127,
  // 0x7F.
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};  // 0xFFFF7F00
  ASSERT_TRUE(view.DrawLines(lines, colour, true, false, engine.get()));
  EXPECT_EQ(view.lineCount(), 2);
  const std::vector<MeshVertex> v = Vertices(view.vertexBuffer());
  ASSERT_EQ(v.size(), 4u);
  const teskengine::CPoint* points[4] = {&lines[0].a, &lines[0].b, &lines[1].a, &lines[1].b};
  // The third point is pure blue and the list colour has no blue, so black remains. The fourth has
  // alpha 0, and it stays 0 whatever the list's alpha.
  const uint32_t colours[4] = {0xFFFF7F00u, 0x80400F00u, 0xFF000000u, 0x00FF7F00u};
  for (int i = 0; i < 4; ++i) {
    MeshVertex want = Zero();
    want.x = points[i]->x;
    want.y = points[i]->y;
    want.z = points[i]->z;
    want.color0 = colours[i];
    // The second colour stays white; the list colour goes into color0 alone.
    want.color1 = 0xFFFFFFFFu;
    ExpectSameVertex(v[size_t(i)], want, "vertex " + std::to_string(i));
  }

  // Three lines: the buffer is made again for six vertices.
  lines.push_back({{1, 1, 1, 0xFFFFFFFFu}, {2, 2, 2, 0xFFFFFFFFu}});
  ASSERT_TRUE(view.DrawLines(lines, colour, true, false, engine.get()));
  // Two vertices for each of the three lines; the last one, index 5, is the end of the line just
  // added.
  EXPECT_EQ(view.vertexBuffer()->GetCount(), 6);
  EXPECT_EQ(Vertices(view.vertexBuffer())[5].x, 2.0f);

  // An empty list: nothing to draw, the depth switches as they were.
  ASSERT_TRUE(view.DrawLines({}, colour, false, false, engine.get()));
  EXPECT_EQ(view.lineCount(), 0);
  // True and false come from the call with three lines; the empty call passed false for both.
  EXPECT_TRUE(view.depthTest());
  EXPECT_FALSE(view.depthWrite());
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine.get()));
  renderer.config().ShadingLevel = 2;
  engine->calls.clear();
  for (int32_t pass = 0; pass <= 6; ++pass)
    EXPECT_TRUE(view.Draw(pass, &renderer, engine.get()));
  EXPECT_EQ(engine->Count("DrawLines"), 0);

  // Without a graph engine the first list cannot be made.
  teskengine::CLineListView orphan;
  EXPECT_FALSE(orphan.DrawLines(lines, colour, true, true, nullptr));
  EXPECT_EQ(orphan.lineCount(), 0);
}

TEST(LineList, DepthSwitchesChooseThePass) {
  // The depth test or the depth write alone is enough for pass 0; a list moves to pass 6 only when
  // both are off.
  const struct {
    bool test, write;
    int32_t pass;  // the only pass that draws
  } cases[] = {{true, true, 0}, {true, false, 0}, {false, true, 0}, {false, false, 6}};
  for (const auto& c : cases) {
    // A new engine, renderer and view for each row, so no switch or record is carried over from
    // the row before.
    auto engine = MakeEngine();
    teskengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Init(engine.get()));
    renderer.config().ShadingLevel = 2;
    teskengine::CLineListView view;
    const std::vector<teskengine::CLine> lines = {{{0, 0, 0, 0xFFFFFFFFu}, {1, 0, 0, 0xFFFFFFFFu}}};
    const float white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(view.DrawLines(lines, white, c.test, c.write, engine.get()));
    for (int32_t pass = 0; pass <= 6; ++pass) {
      // Cleared for each pass, so that a draw counts for the pass that made it and the shader list
      // holds that pass's shader alone.
      engine->calls.clear();
      engine->shaders.clear();
      ASSERT_TRUE(view.Draw(pass, &renderer, engine.get()));
      const bool drawn = engine->Count("DrawLines") == 1;
      EXPECT_EQ(drawn, pass == c.pass) << c.test << c.write << " pass " << pass;
      if (!drawn) continue;
      // The depth and blend states, the buffer and the shader must all be set before the draw
      // call, because a draw uses the state in force when it is issued.
      EXPECT_TRUE(CallsInOrder(*engine, {"SetDepthTest " + std::to_string(int(c.test)),
                                      "SetDepthWrite " + std::to_string(int(c.write)),
                                      "SetBlendKind 0", "BindVB", "SetShader3D", "DrawLines"}));
      ASSERT_EQ(engine->shaders.size(), 1u);
      // The line vertices carry a zero normal, which lighting could not use.
      EXPECT_FALSE(engine->shaders[0].lighting);
    }
  }
  teskengine::CLineListView view;
  EXPECT_FALSE(view.IsAlpha());
  // Even a list without lines reports the largest float, so this depth does not come from its
  // points.
  EXPECT_EQ(view.GetDepth(), std::numeric_limits<float>::max());
}

// ---- debug normals

TEST(DebugNormal, LinesFromTheSkinnedPositionAlongTheSkinnedNormal) {
  auto engine = MakeEngine();
  teskengine::CDebugNormal normals;
  // Room for no sources succeeds but makes no buffer. Room for 4 makes 8 vertices, a start and an
  // end for each normal.
  EXPECT_TRUE(normals.Build(0, engine.get()));
  EXPECT_EQ(normals.vertexBuffer(), nullptr);
  ASSERT_TRUE(normals.Build(4, engine.get()));
  ASSERT_NE(normals.vertexBuffer(), nullptr);
  EXPECT_EQ(normals.vertexBuffer()->GetCount(), 8);

  // Exact matrices: bone 0 turns x to y and moves by (0, 0, 5); bone 1 turns half way round and
  // moves by (2, 0, 0); bone 2 turns x to -y.
  teskengine::CMatrixList bones(3);
  // Points are row vectors, so the last row is the move. Bone 0 takes (1, 0, 0) to its first row
  // (0, 1, 0) and adds (0, 0, 5), which gives (0, 1, 5).
  const float rows[3][16] = {
      {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1},
      {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1},
      {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
  };
  for (int b = 0; b < 3; ++b) std::memcpy(bones.Get(b)->m, rows[b], sizeof rows[b]);
  // Builds a source in which all the listed bones share one weight.
  auto source = [](math::Vector3 p, math::Vector3 n, std::vector<int32_t> ids, float weight) {
    teskengine::DebugNormalSource s;
    s.position = p;
    s.normal = n;
    s.boneCount = int32_t(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      s.bones[i] = ids[i];
      s.weights[i] = weight;
    }
    return s;
  };
  std::vector<teskengine::DebugNormalSource> sources = {
      // One bone moves the vertex whole, whatever its weight; the normal is normalised.
      source({1, 0, 0}, {2, 0, 0}, {0}, 0.3f),
      // Two bones, half each.
      source({1, 0, 0}, {1, 0, 0}, {0, 1}, 0.5f),
      // A bone outside the list is skipped; no usable bone leaves the vertex as it is.
      source({3, 4, 5}, {0, 0, 1}, {7}, 1.0f),
      // Opposite normals under equal weights cancel: the zero vector stays zero.
      source({0, 0, 0}, {1, 0, 0}, {0, 2}, 0.5f),
  };
  ASSERT_TRUE(normals.Update(bones, sources));
  EXPECT_TRUE(normals.built());
  const std::vector<MeshVertex> v = Vertices(normals.vertexBuffer());
  ASSERT_EQ(v.size(), 8u);
  // Half of (0, 1, 0) plus half of (-1, 0, 0) is (-0.5, 0.5, 0), of length sqrt(0.5); divided by
  // that length, each part becomes 0.7071 in size.
  const float h = std::sqrt(0.5f);
  const struct {
    float p[3], n[3];
  } expected[4] = {
      {{0, 1, 5}, {0, 1, 0}},
      // bone 0: (0, 1, 5) and normal (0, 1, 0); bone 1: (1, 0, 0) and (-1, 0, 0).
      {{0.5f, 0.5f, 2.5f}, {-h, h, 0}},
      {{3, 4, 5}, {0, 0, 1}},
      {{0, 0, 2.5f}, {0, 0, 0}},
  };
  for (size_t i = 0; i < 4; ++i) {
    // Source i fills vertices 2i and 2i + 1, the order in which a line list pairs its ends.
    const MeshVertex& start = v[2 * i];
    const MeshVertex& end = v[2 * i + 1];
    EXPECT_NEAR(start.x, expected[i].p[0], 1e-6f) << i;
    EXPECT_NEAR(start.y, expected[i].p[1], 1e-6f) << i;
    EXPECT_NEAR(start.z, expected[i].p[2], 1e-6f) << i;
    // The line is 0.015 long along the unit normal. For source 0 the normal (2, 0, 0) turns to (0,
    // 2, 0) and is normalised, so y runs from 1 to 1.015.
    EXPECT_NEAR(end.x - start.x, expected[i].n[0] * 0.015f, 1e-6f) << i;
    EXPECT_NEAR(end.y - start.y, expected[i].n[1] * 0.015f, 1e-6f) << i;
    EXPECT_NEAR(end.z - start.z, expected[i].n[2] * 0.015f, 1e-6f) << i;
    // Red where the line leaves the surface, green at its tip, so the direction can be seen.
    EXPECT_EQ(start.color0, 0xFFFF0000u);
    EXPECT_EQ(end.color0, 0xFF00FF00u);
    EXPECT_EQ(start.color1, 0xFFFFFFFFu);
    EXPECT_EQ(end.nx, 0.0f);
    EXPECT_EQ(end.u0, 0.0f);
  }
  // The cancelled normal gives a line of no length. Dividing by its zero length would give NaN,
  // which never equals itself, so these checks would fail.
  EXPECT_EQ(v[7].x, v[6].x);
  EXPECT_EQ(v[7].y, v[6].y);

  // More sources than the buffer holds: refused, nothing written past it.
  sources.resize(5);
  EXPECT_FALSE(normals.Update(bones, sources));
  // No sources: true, built unchanged.
  teskengine::CDebugNormal fresh;
  ASSERT_TRUE(fresh.Build(1, engine.get()));
  EXPECT_TRUE(fresh.Update(bones, {}));
  // Build alone does not make it built; that takes an Update that writes at least one source.
  EXPECT_FALSE(fresh.built());
  teskengine::CDebugNormal none;
  // Build was not called, so there is no buffer to fill and Update fails.
  EXPECT_FALSE(none.Update(bones, sources));
}

TEST(DebugNormal, DrawsLinesWithTheWorldMatrixOnlyOnceBuilt) {
  auto engine = MakeEngine();
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine.get()));
  renderer.config().ShadingLevel = 2;
  math::Matrix world;
  math::MatrixIdentity(&world);
  teskengine::CDebugNormal normals;
  ASSERT_TRUE(normals.Build(1, engine.get()));
  engine->calls.clear();
  // Having nothing to show is no error: the draw answers true although no Update has filled the
  // buffer.
  EXPECT_TRUE(normals.Draw(&renderer, engine.get(), world));  // not built yet
  EXPECT_EQ(engine->Count("DrawLines"), 0);
  teskengine::CMatrixList bones(1);
  teskengine::DebugNormalSource source;
  source.normal = {0, 1, 0};
  // A span over the single object, so no vector is needed for one source.
  ASSERT_TRUE(normals.Update(bones, std::span(&source, 1)));
  ASSERT_TRUE(normals.Draw(&renderer, engine.get(), world));
  // The depth test and the depth write are both on, so the normals are hidden behind nearer
  // surfaces like other solid geometry.
  EXPECT_TRUE(CallsInOrder(
      *engine, {"SetDepthTest 1", "SetDepthWrite 1", "BindVB", "SetShader3D", "DrawLines"}));
  ASSERT_EQ(engine->shaders.size(), 1u);
  EXPECT_FALSE(engine->shaders[0].lighting);
}

}  // namespace billboardtest

// The scene switches of a 3D layer part set by script, read back from the drawn frame (headless
// GL): a floor with a cube standing on it, loaded by script, drawn once with a switch off and
// once with it on; each switch moves the pixels it is about one way and leaves open floor as it
// was.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "tests/support/engine_screen.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"
#include "tests/support/zrc_writer.h"

namespace {

using enginescreen::Pixel;
using enginescreen::Screen;
using enginescreen::SettledFrame;
using testsupport::PartsArg;
using testsupport::TeskHarness;

using Point = std::array<float, 3>;

constexpr uint32_t kFloorARGB = 0xFF999999u;
constexpr uint32_t kCubeARGB = 0xFFCC6633u;

// One object of the model in one colour: quads given by their corners turning about their
// normal by the right-hand rule and the normal; the file's triangles list the corners the other
// way round, which is how its front faces are written.
testsupport::PolObjectDesc Quads(const std::string& name, uint32_t argb,
                                 const std::vector<std::pair<std::array<Point, 4>, Point>>& quads) {
  testsupport::PolObjectDesc o;
  o.name = name;
  o.colours = {argb};
  o.uv1.push_back({0.0f, 0.0f});
  for (const auto& [corners, normal] : quads) {
    const uint32_t base = uint32_t(o.vertices.size());
    for (const Point& c : corners) {
      testsupport::PolVertexDesc v;
      v.x = c[0] / teskengine::CPolyData::kPOLScale;
      v.y = c[1] / teskengine::CPolyData::kPOLScale;
      v.z = c[2] / teskengine::CPolyData::kPOLScale;
      o.vertices.push_back(v);
    }
    const uint32_t faces[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (const auto& f : faces) {
      testsupport::PolFaceDesc face;
      for (int c = 0; c < 3; ++c) {
        face.vertex[c] = base + f[c];
        face.uv1[c] = 0;
        for (int k = 0; k < 3; ++k) face.normal[c][k] = normal[size_t(k)];
      }
      o.faces.push_back(face);
    }
  }
  return o;
}

// The box x0..x1, y0..y1, z0..z1, its six faces facing out.
std::vector<std::pair<std::array<Point, 4>, Point>> Box(float x0, float x1, float y0, float y1,
                                                        float z0, float z1) {
  return {
      {{{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}}, {0, 0, -1}},  // towards -z
      {{{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 0, 1}},
      {{{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}}, {-1, 0, 0}},
      {{{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}}, {1, 0, 0}},
      {{{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}}, {0, 1, 0}},
      {{{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {0, -1, 0}},
  };
}

// The floor y = -3 over x -10..10, z 10..kFloorFar, facing up, and a cube of side 2 standing on
// it with its near face at z = 19 and its left face at x = cubeLeft.
constexpr float kFloorY = -3.0f;
constexpr float kFloorFar = 50.0f;
constexpr float kCubeNear = 19.0f;

std::string RoomPol(float cubeLeft, bool withCube = true) {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  const float y = kFloorY;
  d.objects = {
      Quads("floor", kFloorARGB,
            {{{{{-10, y, 10}, {-10, y, kFloorFar}, {10, y, kFloorFar}, {10, y, 10}}}, {0, 1, 0}}})};
  if (withCube) {
    d.objects.push_back(Quads("cube", kCubeARGB, Box(cubeLeft, cubeLeft + 2.0f, y, y + 2.0f,
                                                     kCubeNear, kCubeNear + 2.0f)));
  }
  const std::vector<uint8_t> bytes = testsupport::WritePol(d);
  return std::string(bytes.begin(), bytes.end());
}

// A cube of side 2 standing on its model's origin (x and z -1..1, y 0..2), every corner on the
// one bone "Root" at the origin: an animated model.
std::string BoxPol() {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  testsupport::PolObjectDesc o = Quads("box", kCubeARGB, Box(-1, 1, 0, 2, -1, 1));
  for (testsupport::PolVertexDesc& v : o.vertices) v.weights = {{0, 1.0f}};
  d.objects = {o};
  testsupport::PolBoneDesc root;
  root.name = "Root";
  d.bones = {root};
  const std::vector<uint8_t> bytes = testsupport::WritePol(d);
  return std::string(bytes.begin(), bytes.end());
}

class ScenePassesOnScreen : public testing::Test {
 protected:
  // The room loaded by script as a type-1 instance at the origin, shadows cast and received, in
  // the given draw mode; nothing else set.
  // The game screen is 800 x 600 unless given.
  void Start(float cubeLeft, int32_t drawMode, bool withCube = true, int32_t screenWidth = 800,
             int32_t screenHeight = 600) {
    testsupport::ZRCArchiveDesc archive;
    archive.entries = {{"room\\room.pol", RoomPol(cubeLeft, withCube)},
                       {"box\\box.pol", BoxPol()}};
    const std::vector<uint8_t> bytes = testsupport::BuildZRC(archive);
    h_.world().host().screenWidth = screenWidth;
    h_.world().host().screenHeight = screenHeight;
    h_.world().dir().WriteFile("Data/3DData.red", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(h_.Start());
    testsupport::PartsScript s;
    testsupport::DeclareTeskEngine(s);
    s.Store("made", 538, {7, 1})
        .Store("engine", 539, {7, 1})
        .StoreFrom("TeskEngine", "drawn", 224, {PartsArg::Value("engine"), drawMode})
        .StoreFrom("TeskEngine", "n", 4, {PartsArg::Value("engine")})
        .StoreFrom("TeskEngine", "typed", 10, {PartsArg::Value("engine"), PartsArg::Value("n"), 1})
        .StoreFrom("TeskEngine", "loaded", 6,
                   {PartsArg::Value("engine"), PartsArg::Value("n"), PartsArg::Text("room")})
        .StoreFrom("TeskEngine", "placed", 11,
                   {PartsArg::Value("engine"), PartsArg::Value("n"), 0.0f, 0.0f, 0.0f})
        .StoreFrom("TeskEngine", "receives", 43,
                   {PartsArg::Value("engine"), PartsArg::Value("n"), 1})
        .StoreFrom("TeskEngine", "casts", 45,
                   {PartsArg::Value("engine"), PartsArg::Value("n"), 1});
    ASSERT_TRUE(h_.parts().Run(s));
    for (const char* answer :
         {"made", "drawn", "typed", "loaded", "placed", "receives", "casts"}) {
      ASSERT_EQ(h_.parts().vm().Int(answer), 1) << answer;
    }
    engine_ = h_.parts().vm().Int("engine");
    ASSERT_EQ(engine_, 0);
  }

  // The animated cube as a second instance (type 2) standing at (x, y, z), casting shadows,
  // with the given shadow size.
  void AddBox(float x, float y, float z, float shadowSize) {
    testsupport::PartsScript s;
    testsupport::DeclareTeskEngine(s);
    s.StoreFrom("TeskEngine", "box", 4, {engine_})
        .StoreFrom("TeskEngine", "typed", 10, {engine_, PartsArg::Value("box"), 2})
        .StoreFrom("TeskEngine", "loaded", 6,
                   {engine_, PartsArg::Value("box"), PartsArg::Text("box")})
        .StoreFrom("TeskEngine", "placed", 11, {engine_, PartsArg::Value("box"), x, y, z})
        .StoreFrom("TeskEngine", "casts", 45, {engine_, PartsArg::Value("box"), 1})
        .StoreFrom("TeskEngine", "sized", 151, {engine_, PartsArg::Value("box"), shadowSize});
    ASSERT_TRUE(h_.parts().Run(s));
    for (const char* answer : {"typed", "loaded", "placed", "casts", "sized"})
      ASSERT_EQ(h_.parts().vm().Int(answer), 1) << answer;
  }

  // A TeskEngine call with the engine first; its answer must be 1.
  void Call(int32_t function, std::vector<PartsArg> rest) {
    std::vector<PartsArg> args = {engine_};
    for (PartsArg& a : rest) args.push_back(std::move(a));
    testsupport::PartsScript call;
    testsupport::DeclareTeskEngine(call);
    call.StoreFrom("TeskEngine", "answer", function, std::move(args));
    ASSERT_TRUE(h_.parts().Run(call));
    ASSERT_EQ(h_.parts().vm().Int("answer"), 1) << "function " << function;
  }

  // Lighting off, render switch 2 on, the camera at (0, 12, 20) looking straight down.
  void LookStraightDownWithSwitch2() {
    ASSERT_NO_FATAL_FAILURE(Call(226, {1, 0}));
    ASSERT_NO_FATAL_FAILURE(Call(226, {2, 1}));
    ASSERT_NO_FATAL_FAILURE(Call(165, {0.0f, 12.0f, 20.0f}));
    ASSERT_NO_FATAL_FAILURE(Call(167, {90.0f}));
  }

  // A new scene's occlusion values are all 0 (no strength, no radii). Black occlusion at full
  // strength, one turn of samples at 0.02 to 0.08 of the picture, depth range 0 to 0.1 of the
  // far clip; then occlusion on (235).
  void TurnOcclusionOn() {
    const float values[6] = {1.0f, 1.0f, 0.02f, 0.08f, 0.0f, 0.1f};
    for (int32_t i = 0; i < 6; ++i) ASSERT_NO_FATAL_FAILURE(Call(286, {3 + i, values[i]}));
    ASSERT_NO_FATAL_FAILURE(Call(235, {1}));
  }

  common::Ref<ISurface> Frame() {
    const auto gameFrame = [this] {
      testsupport::PartsScript frameStep;
      frameStep.Call(12, {16, 0, 0});
      ASSERT_TRUE(h_.parts().Run(frameStep));
    };
    return common::Ref<ISurface>::Adopt(SettledFrame(h_, engine_, gameFrame));
  }

  TeskHarness h_;
  int32_t engine_ = -1;
};

int32_t Channel(uint32_t rgba, int shift) { return int32_t((rgba >> shift) & 0xFF); }

void ExpectSame(uint32_t a, uint32_t b, int32_t tolerance, const char* what) {
  for (int shift : {24, 16, 8})
    EXPECT_NEAR(Channel(a, shift), Channel(b, shift), tolerance)
        << what << std::hex << ": " << a << " vs " << b;
}

// Each colour channel of `pixel` more than `margin` below the same channel of `than`.
void ExpectDarker(uint32_t pixel, uint32_t than, int32_t margin) {
  for (int shift : {24, 16, 8})
    EXPECT_LT(Channel(pixel, shift), Channel(than, shift) - margin)
        << std::hex << pixel << " vs " << than;
}

// The default camera (origin, looking along +Z, 800 x 600): the floor point (x, -3, z) and the
// cube's faces land where Screen puts them.
const Screen kAt20(20.0f);

// Lighting (render switch 1, on in a new scene): the default light comes from (1, 1, -1) (it shines along (-1, -1,
// 1)), so with the cube right of the camera its left face (normal -X) is turned away from it and
// takes only the ambient half of its colour, while its near face (normal -Z, towards the light
// by 1/sqrt(3)) gains 0.5 + 1.2 / sqrt(3) = 1.19 times its colour.
TEST_F(ScenePassesOnScreen, LightingDarkensTheFaceTurnedAwayFromTheLight) {
  ASSERT_NO_FATAL_FAILURE(Start(4.0f, 1));
  // The left face x = 4 at y = -2, z = 20; the near face at x = 5, y = -2, z = 19.
  const int32_t sideX = kAt20.X(4.0), sideY = kAt20.Y(-2.0);
  const Screen at19(kCubeNear);
  const int32_t nearX = at19.X(5.0), nearY = at19.Y(-2.0);
  // A new scene starts lit; the first frame with the switch at 0.
  ASSERT_NO_FATAL_FAILURE(Call(226, {1, 0}));
  const common::Ref<ISurface> unlit = Frame();
  ASSERT_NE(unlit, nullptr);
  const uint32_t cube = kCubeARGB << 8 | 0xFFu;
  ASSERT_EQ(Pixel(unlit.get(), sideX, sideY), cube) << "the left face unlit";
  ASSERT_EQ(Pixel(unlit.get(), nearX, nearY), cube) << "the near face unlit";
  ASSERT_NO_FATAL_FAILURE(Call(226, {1, 1}));
  const common::Ref<ISurface> lit = Frame();
  ASSERT_NE(lit, nullptr);
  // 0xCC, 0x66, 0x33 times 0.5 and times 1.19.
  ExpectSame(Pixel(lit.get(), sideX, sideY), 0x66331AFFu, 2, "left face");
  ExpectSame(Pixel(lit.get(), nearX, nearY), 0xF3793DFFu, 2, "near face");
  // The floor (normal +Y) is lit like the near face: 0x99 times 1.19.
  ExpectSame(Pixel(lit.get(), kAt20.X(-4.0), kAt20.Y(kFloorY)), 0xB6B6B6FFu, 2, "floor");
  ExpectSame(Pixel(unlit.get(), kAt20.X(-4.0), kAt20.Y(kFloorY)), kFloorARGB << 8 | 0xFFu, 0,
             "floor unlit");
}

// Shadows (228) at 1 in draw mode 2, the light slanted by 184 to shine along (1, -1, 0). The
// shadow maps fit the animated objects' shadow spheres, and at shadow mode 1 an animated object
// casts its blob: a flat disc of the shadow size's radius at that height above its foot. The
// caster is the cube as an animated model standing at (0, -3, 20) with the shadow size 2.5; the
// floor is the static room alone, receiving. The disc (radius 2.5 at y = -0.5) falls 2.5 further
// along +X onto the floor: a circle of radius 2.5 about (2.5, -3, 20). The floor point
// (2, -3, 20) lies in it and in sight (the line of sight passes x = 1.9 at the cube's near face).
// The point (-4, -3, 20) on the lit side and the point (6.5, -3, 20) past the blob (farther along
// the light than the caster, where the map holds none) stay as they were.
TEST_F(ScenePassesOnScreen, AShadowFallsOnTheFloorWhereTheSlantedLightPutsIt) {
  ASSERT_NO_FATAL_FAILURE(Start(-1.0f, 2, false));
  ASSERT_NO_FATAL_FAILURE(AddBox(0.0f, kFloorY, 20.0f, 2.5f));
  ASSERT_NO_FATAL_FAILURE(Call(226, {1, 0}));
  ASSERT_NO_FATAL_FAILURE(Call(184, {1.0f, -1.0f, 0.0f}));
  const int32_t shadeX = kAt20.X(2.0), y = kAt20.Y(kFloorY);
  const int32_t openX[2] = {kAt20.X(-4.0), kAt20.X(6.5)};
  const common::Ref<ISurface> plain = Frame();
  ASSERT_NE(plain, nullptr);
  const uint32_t floor = kFloorARGB << 8 | 0xFFu;
  ASSERT_EQ(Pixel(plain.get(), shadeX, y), floor);
  for (int32_t x : openX) ASSERT_EQ(Pixel(plain.get(), x, y), floor);
  ASSERT_EQ(Pixel(plain.get(), kAt20.X(0.0), kAt20.Y(-2.0)), kCubeARGB << 8 | 0xFFu)
      << "the animated cube";
  ASSERT_NO_FATAL_FAILURE(Call(228, {1}));
  const common::Ref<ISurface> shaded = Frame();
  ASSERT_NE(shaded, nullptr);
  const uint32_t inShadow = Pixel(shaded.get(), shadeX, y);
  ExpectDarker(inShadow, floor, 40);
  for (int32_t x : openX) EXPECT_EQ(Pixel(shaded.get(), x, y), floor) << "open floor at " << x;
}

// Ambient occlusion (235) with render switch 2 on, seen from straight above (the camera at
// (0, 12, 20), pitch 90: the floor 15 below it shows at k = 400 / (15 tan 22.5°) pixels a unit
// around the screen's centre, +X to the right): the floor has one depth everywhere, the
// cube's top is 2 nearer. The floor just beside the cube's foot (x = 1.4; the side face hides it
// up to x = 1.15) has the top and the side face within the sample radii and is darkened; open
// floor (x = -5) has only floor around and keeps its colour.
TEST_F(ScenePassesOnScreen, OcclusionDarkensTheFloorAtTheCubesFootOnly) {
  ASSERT_NO_FATAL_FAILURE(Start(-1.0f, 2));
  ASSERT_NO_FATAL_FAILURE(LookStraightDownWithSwitch2());
  const Screen below(15.0f);
  const int32_t footX = below.X(1.4), openX = below.X(-5.0), y = 300;
  const common::Ref<ISurface> plain = Frame();
  ASSERT_NE(plain, nullptr);
  const uint32_t floor = kFloorARGB << 8 | 0xFFu;
  ASSERT_EQ(Pixel(plain.get(), footX, y), floor);
  ASSERT_EQ(Pixel(plain.get(), openX, y), floor);
  ASSERT_EQ(Pixel(plain.get(), 400, 300), kCubeARGB << 8 | 0xFFu) << "the cube's top";
  ASSERT_NO_FATAL_FAILURE(TurnOcclusionOn());
  const common::Ref<ISurface> occluded = Frame();
  ASSERT_NE(occluded, nullptr);
  const uint32_t atFoot = Pixel(occluded.get(), footX, y);
  ExpectDarker(atFoot, floor, 20);
  ExpectSame(Pixel(occluded.get(), openX, y), floor, 1, "open floor");
}

// The occlusion of the test above, the engine's 800 x 600 viewport (220) placed on game screens
// of other sizes and away from the screen's corner: the occlusion lands on the scene it was
// taken from. Every pixel that differs from the frame without occlusion lies near the cube's
// foot, shifted with the viewport; the floor beside the foot is darkened there; the screen
// outside the viewport and the open floor stay as they were. With depth of field on (176, its
// values left at 0) the scene and the occlusion go through the scene target first.
struct OcclusionPlacementCase {
  int32_t screenWidth, screenHeight, viewportX, viewportY;
  bool depthOfField = false;
};

class OcclusionPlacement : public ScenePassesOnScreen,
                           public testing::WithParamInterface<OcclusionPlacementCase> {};

TEST_P(OcclusionPlacement, TheOcclusionLandsOnTheSceneInTheModelsViewport) {
  const OcclusionPlacementCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(-1.0f, 2, true, c.screenWidth, c.screenHeight));
  ASSERT_NO_FATAL_FAILURE(Call(220, {c.viewportX, c.viewportY, 800, 600}));
  ASSERT_NO_FATAL_FAILURE(LookStraightDownWithSwitch2());
  if (c.depthOfField) {
    ASSERT_NO_FATAL_FAILURE(Call(176, {1}));
  }
  const Screen below(15.0f);
  const int32_t footX = c.viewportX + below.X(1.4), y = c.viewportY + 300;
  const common::Ref<ISurface> plain = Frame();
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->GetWidth(), c.screenWidth);
  ASSERT_EQ(plain->GetHeight(), c.screenHeight);
  const uint32_t floor = kFloorARGB << 8 | 0xFFu;
  ASSERT_EQ(Pixel(plain.get(), footX, y), floor);
  ASSERT_EQ(Pixel(plain.get(), c.viewportX + 400, y), kCubeARGB << 8 | 0xFFu) << "the cube's top";
  ASSERT_NO_FATAL_FAILURE(TurnOcclusionOn());
  const common::Ref<ISurface> occluded = Frame();
  ASSERT_NE(occluded, nullptr);
  const uint32_t atFoot = Pixel(occluded.get(), footX, y);
  ExpectDarker(atFoot, floor, 20);
  // The cube's side faces reach 1.15 from its centre on the floor; the samples reach 0.08 of
  // the picture (64 pixels) beyond them. Nothing farther than 160 pixels from the viewport's
  // centre changes.
  const int32_t centreX = c.viewportX + 400, centreY = c.viewportY + 300, reach = 160;
  int32_t changed = 0;
  for (int32_t py = 0; py < c.screenHeight; ++py) {
    for (int32_t px = 0; px < c.screenWidth; ++px) {
      const uint32_t before = Pixel(plain.get(), px, py), after = Pixel(occluded.get(), px, py);
      if (before == after) continue;
      ++changed;
      const bool nearFoot = px >= centreX - reach && px < centreX + reach &&
                            py >= centreY - reach && py < centreY + reach;
      if (!nearFoot) {
        bool close = true;
        for (int shift : {24, 16, 8})
          close = close && std::abs(Channel(before, shift) - Channel(after, shift)) <= 1;
        ASSERT_TRUE(close) << "pixel " << px << "," << py << std::hex << ": " << before << " to "
                           << after;
      }
    }
  }
  EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(ScreensAndViewports, OcclusionPlacement,
                         testing::Values(OcclusionPlacementCase{800, 600, 0, 0},
                                         OcclusionPlacementCase{1024, 768, 0, 0},
                                         OcclusionPlacementCase{1024, 768, 100, 50},
                                         OcclusionPlacementCase{1024, 768, 224, 168},
                                         OcclusionPlacementCase{1024, 768, 100, 50, true}),
                         [](const testing::TestParamInfo<OcclusionPlacementCase>& info) {
                           const OcclusionPlacementCase& c = info.param;
                           return "Screen" + std::to_string(c.screenWidth) + "x" +
                                  std::to_string(c.screenHeight) + "At" +
                                  std::to_string(c.viewportX) + "_" + std::to_string(c.viewportY) +
                                  (c.depthOfField ? "WithDepthOfField" : "");
                         });

// Depth of field (176) with render switch 2 on, the focus (177) on the cube's near face at 19,
// value 2 (178) at 1 and value 3 (179) at 100, a lens factor of 0.1² / 19 x 800 x 27.8 = 11.7 per
// unit of depth: the floor's last row before its far edge (z = 50, row 358) takes in the black
// beyond it, the near face of the cube keeps its colour.
TEST_F(ScenePassesOnScreen, DepthOfFieldSoftensTheFarEdgeAndKeepsTheFocus) {
  ASSERT_NO_FATAL_FAILURE(Start(-1.0f, 2));
  ASSERT_NO_FATAL_FAILURE(Call(226, {1, 0}));
  ASSERT_NO_FATAL_FAILURE(Call(226, {2, 1}));
  ASSERT_NO_FATAL_FAILURE(Call(177, {kCubeNear}));
  ASSERT_NO_FATAL_FAILURE(Call(178, {1.0f}));
  ASSERT_NO_FATAL_FAILURE(Call(179, {100.0f}));
  const Screen far(kFloorFar), focus(kCubeNear);
  const int32_t edgeX = far.X(-4.0), edgeY = far.Y(kFloorY) + 1;
  const int32_t cubeX = focus.X(0.0), cubeY = focus.Y(-2.0);
  const common::Ref<ISurface> sharp = Frame();
  ASSERT_NE(sharp, nullptr);
  const uint32_t floor = kFloorARGB << 8 | 0xFFu, cube = kCubeARGB << 8 | 0xFFu;
  ASSERT_EQ(Pixel(sharp.get(), edgeX, edgeY), floor);
  ASSERT_EQ(Pixel(sharp.get(), edgeX, edgeY - 2), 0x000000FFu) << "the background above it";
  ASSERT_EQ(Pixel(sharp.get(), cubeX, cubeY), cube);
  ASSERT_NO_FATAL_FAILURE(Call(176, {1}));
  const common::Ref<ISurface> soft = Frame();
  ASSERT_NE(soft, nullptr);
  const uint32_t edge = Pixel(soft.get(), edgeX, edgeY);
  ExpectDarker(edge, floor, 10);
  ExpectSame(Pixel(soft.get(), cubeX, cubeY), cube, 1, "cube at the focus");
}

}  // namespace

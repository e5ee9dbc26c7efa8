// playhost-3d render: a generated unlit model, and the saved image of an engine showing it, drawn
// headless by the tool and read back from its PNG: the model's flat colour where it lies, black
// elsewhere, pixel for pixel; sizes and images it cannot use are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/motion_render/tests/scene_view_fixture.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "tests/support/tool_run.h"

namespace {

constexpr int32_t kSize = 32;
constexpr uint32_t kSquareARGB = 0xFF3366CCu;

testsupport::ToolRun Tool(const std::string& arguments) {
  return testsupport::RunTool(PLAYHOST_3D_TOOL, arguments);
}

class RenderTool : public sceneviewtest::SceneViewWorld {
 protected:
  std::string Host(const std::string& name) { return "'" + dir_.HostPath(name) + "'"; }
  // The PNG the tool wrote, decoded: every pixel as 0xRRGGBB.
  std::vector<uint32_t> ReadPng(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!filesystem::LoadFile(dir_.engine() + "\\" + name, bytes)) return {};
    common::Ref<ISurface> picture = common::Ref<ISurface>::Adopt(
        reader_->Decode(bytes.data(), int32_t(bytes.size())));
    std::vector<uint32_t> pixels;
    if (picture == nullptr || picture->GetWidth() != kSize || picture->GetHeight() != kSize)
      return {};
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const uint8_t* p = picture->GetPixelAddress(x, y);
        pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      }
    }
    return pixels;
  }
  // The square of half side 0.5 seen from 2 away, 90 degrees across 32 pixels.
  static void ExpectSquare(const std::vector<uint32_t>& pixels) {
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const bool inside = x >= 12 && x < 20 && y >= 12 && y < 20;
        ASSERT_EQ(pixels[size_t(y * kSize + x)], inside ? (kSquareARGB & 0xFFFFFFu) : 0u)
            << "pixel " << x << "," << y;
      }
    }
  }
};

TEST_F(RenderTool, AModelIsDrawnAtTheOrigin) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  const testsupport::ToolRun run =
      Tool("render " + Host("3D/square/square.pol") + " 32x32 " + Host("model.png"));
  ASSERT_EQ(run.status, 0) << run.out;
  ExpectSquare(ReadPng("model.png"));
  // Seen from further away, the square shrinks to half its size around the centre.
  const testsupport::ToolRun far = Tool("render " + Host("3D/square/square.pol") + " 32x32 " +
                                        Host("far.png") + " --camera 0,0,-4");
  ASSERT_EQ(far.status, 0) << far.out;
  const std::vector<uint32_t> pixels = ReadPng("far.png");
  ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
  EXPECT_EQ(pixels[size_t(16 * kSize + 16)], kSquareARGB & 0xFFFFFFu);
  EXPECT_EQ(pixels[size_t(13 * kSize + 13)], 0u);
}

TEST_F(RenderTool, ASavedEngineImageIsDrawnAsItWasSaved) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  fileimage::CFileImageMaker writer;
  ASSERT_TRUE(engine_3d_->Save(writer));
  const std::vector<uint8_t> image = writer.GetBytes();
  dir_.WriteFile("scene.img", std::string(image.begin(), image.end()));
  const testsupport::ToolRun run = Tool("render " + Host("scene.img") + " 32x32 " +
                                        Host("image.png") + " --folder " + Host("3D"));
  ASSERT_EQ(run.status, 0) << run.out;
  ExpectSquare(ReadPng("image.png"));
}

TEST_F(RenderTool, SizesAndImagesItCannotUseAreRefused) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  dir_.WriteFile("bad.img", std::string("\x01\x00\x00\x00", 4));  // version 1
  const struct {
    std::string arguments;
  } cases[] = {
      {"render " + Host("3D/square/square.pol") + " 0x32 " + Host("a.png")},
      {"render " + Host("3D/square/square.pol") + " 32 " + Host("a.png")},
      {"render " + Host("3D/square/square.pol") + " 32x32"},
      {"render " + Host("3D/square/other.pol") + " 32x32 " + Host("a.png")},
      {"render " + Host("bad.img") + " 32x32 " + Host("a.png")},
      {"render " + Host("missing.img") + " 32x32 " + Host("a.png")},
  };
  for (const auto& c : cases) EXPECT_EQ(Tool(c.arguments).status, 1) << c.arguments;
}

}  // namespace

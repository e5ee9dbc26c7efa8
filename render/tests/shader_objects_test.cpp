// Constant buffers, input layouts and shader objects: what the uniform buffers hold, the layouts'
// strides and offsets, which texts a shader object takes, garbage collection and device resets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "render/detail/shader_objects.h"
#include "render/slk_writer.h"
#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

using graphengined3d11::CInputLayout;
using graphengined3d11::CPixelShader;
using graphengined3d11::CVertexShader;

std::vector<float> Floats(const graphengined3d11::CConstantBuffer& buffer) {
  std::vector<uint8_t> bytes;
  if (!buffer.ReadBack(bytes)) return {};
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

TEST(InputLayout, StridesOffsetsAndAttributeKinds) {
  struct Case {
    std::vector<uint32_t> kinds;
    uint32_t stride;
    std::vector<uint32_t> offsets;
  };
  const Case cases[] = {
      {{1, 6, 7}, 28, {0, 12, 20}},
      {{0, 4, 6}, 28, {0, 16, 20}},
      {{2, 3, 5, 8, 9, 10, 11}, 72, {0, 12, 24, 28, 36, 40, 56}},
  };
  for (const Case& c : cases) {
    CInputLayout layout;
    ASSERT_TRUE(layout.Create(c.kinds));
    EXPECT_EQ(layout.GetStride(), c.stride);
    EXPECT_EQ(
        graphengined3d11::CVertexBuffer::VertexStride(c.kinds.data(), int32_t(c.kinds.size())),
        c.stride);
    ASSERT_EQ(layout.GetElements().size(), c.offsets.size());
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(layout.GetElements()[i].offset, c.offsets[i]) << i;
    }
  }
  // Colours are normalised bytes; kinds 9 and 11 are read as integers (11: one int).
  CInputLayout layout;
  ASSERT_TRUE(layout.Create({4, 9, 11}));
  EXPECT_TRUE(layout.GetElements()[0].normalized);
  EXPECT_TRUE(layout.GetElements()[1].integer);
  EXPECT_TRUE(layout.GetElements()[2].integer);
  EXPECT_EQ(layout.GetElements()[2].components, 1);
  // An unknown kind fails and leaves nothing.
  const uint32_t bad[] = {1, 12};
  EXPECT_FALSE(layout.Create(bad, 2));
  EXPECT_FALSE(layout.IsCreated());
  EXPECT_EQ(graphengined3d11::CVertexBuffer::VertexStride(bad, 2), 0u);
  EXPECT_FALSE(layout.Create(std::vector<uint32_t>{}));
}

class ShaderObjectTest : public RenderTest {
 protected:
  std::string Entry(const char* stage, const char* body) {
    return graphengine::MakeShaderEntryText(stage, 0, body);
  }
  static bool CreatePixel(CPixelShader* shader, const std::string& text) {
    return shader->Create(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
};

constexpr char kRedPixel[] = "out vec4 FragColor;\nvoid main() { FragColor = vec4(1, 0, 0, 1); }\n";
constexpr char kPassVertex[] =
    "layout(location = 0) in vec4 Position;\nvoid main() { gl_Position = Position; }\n";

TEST_F(ShaderObjectTest, UniformBuffersHoldTheUploadedTables) {
  Start(8, 8, 64, 32);
  ASSERT_TRUE(engine_->SetSpriteShader(0, true, 0, true, 0x80FF4020, 0x00102030, 0, true, 1.5f, 2,
                                       30, 40, 4, 0, 64, 32));
  EXPECT_EQ(Floats(engine_->GetSpriteShader().GetVertexConstants()),
            (std::vector<float>{32, -16, 32, 16}));
  const std::vector<float> pixel = Floats(engine_->GetSpriteShader().GetPixelConstants());
  const std::vector<float> want = {
      1.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f, 16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 0,
      1.5f, 2,           30,          40,           0.25f,       0,           0,           0};
  EXPECT_EQ(pixel, want);
  EXPECT_EQ(engine_->GetCurrentConstantBuffer(0), &engine_->GetSpriteShader().GetVertexConstants());
  EXPECT_EQ(engine_->GetCurrentConstantBuffer(1), &engine_->GetSpriteShader().GetPixelConstants());

  ASSERT_TRUE(engine_->SetTransformedSpriteShader(true, true, false, false, true, 0x40FF8000));
  EXPECT_EQ(Floats(engine_->GetTransformedSpriteShader().GetVertexConstants()),
            (std::vector<float>{2 / 64.0f, -2 / 32.0f, -1, 1}));
  EXPECT_EQ(Floats(engine_->GetTransformedSpriteShader().GetPixelConstants()),
            (std::vector<float>{1.0f, 128 / 255.0f, 0, 64 / 255.0f}));
  // The view size when the back-buffer size is not asked for.
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(true, true, false, false, false, 0xFFFFFFFF));
  EXPECT_EQ(Floats(engine_->GetTransformedSpriteShader().GetVertexConstants()),
            (std::vector<float>{2 / 8.0f, -2 / 8.0f, -1, 1}));
}

// A buffer whose later part the caller promises to be zero: the buffer must still hold exactly
// each upload, whatever came before it (a full table, a short one, the same one again).
TEST_F(ShaderObjectTest, UniformBufferHoldsEveryUploadWithAZeroTailPromised) {
  Start(8, 8, 64, 32);
  constexpr uint32_t kFloats = 64, kUsed = 16;  // 256 bytes, of which the first 64 are used
  graphengined3d11::CConstantBuffer buffer;
  ASSERT_TRUE(buffer.Create(kFloats * 4, engine_));
  auto table = [](float first, float tail) {
    std::vector<float> t(kFloats, 0.0f);
    for (uint32_t i = 0; i < kFloats; ++i) t[i] = i < kUsed ? first + float(i) : tail;
    return t;
  };
  struct Step {
    float first;
    float tail;      // 0 unless the step uploads a full table
    uint32_t used;   // bytes the caller vouches for (UINT32_MAX: all)
  };
  const Step steps[] = {
      {1, 7, UINT32_MAX},  // a full table with a non-zero tail
      {2, 0, kUsed * 4},   // a short one next: the old tail must go
      {3, 0, kUsed * 4},   // short after short: the lead changes
      {3, 0, kUsed * 4},   // the same again
      {4, 9, UINT32_MAX},  // a full one over a zero tail
      {4, 0, kUsed * 4},   // the same lead, the tail back to zero
      {5, 0, kFloats * 4}, // the whole table vouched for
      {6, 0, kUsed * 4},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const std::vector<float> t = table(steps[i].first, steps[i].tail);
    ASSERT_TRUE(buffer.Update(t.data(), steps[i].used)) << i;
    EXPECT_EQ(Floats(buffer), t) << "step " << i;
  }
}

// Uploads to one buffer in a row bind it once; every upload must still land in its own buffer
// whatever was bound in between: another buffer at a binding, a buffer bound outside the renderer
// (which is then told to forget its state), or a buffer freed and its name given to a new one.
TEST_F(ShaderObjectTest, EachUploadLandsInItsOwnBuffer) {
  Start(8, 8, 64, 32);
  using graphengined3d11::CConstantBuffer;
  constexpr uint32_t kFloats = 16;
  auto table = [](float first) {
    std::vector<float> t(kFloats);
    for (uint32_t i = 0; i < kFloats; ++i) t[i] = first + float(i);
    return t;
  };
  std::optional<CConstantBuffer> one;
  one.emplace();
  CConstantBuffer other;
  ASSERT_TRUE(one->Create(kFloats * 4, engine_));
  ASSERT_TRUE(other.Create(kFloats * 4, engine_));
  const std::vector<float> kept = table(100);
  ASSERT_TRUE(one->Update(table(1).data()));
  ASSERT_TRUE(other.Update(kept.data()));
  ASSERT_TRUE(one->Update(table(2).data()));
  ASSERT_TRUE(one->Update(table(3).data()));
  EXPECT_EQ(Floats(*one), table(3));

  ASSERT_TRUE(other.BindVS());
  ASSERT_TRUE(one->Update(table(4).data()));
  EXPECT_EQ(Floats(*one), table(4));

  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  engine_->ForgetStateCache();
  ASSERT_TRUE(one->Update(table(5).data()));
  EXPECT_EQ(Floats(*one), table(5));
  EXPECT_EQ(Floats(other), kept);

  // Freed while it is the one written last, and a new buffer made in its place.
  one.reset();
  one.emplace();
  ASSERT_TRUE(one->Create(kFloats * 4, engine_));
  ASSERT_TRUE(one->Update(table(6).data()));
  EXPECT_EQ(Floats(*one), table(6));
  EXPECT_EQ(Floats(other), kept);
}

TEST_F(ShaderObjectTest, OnlyOurTextOfTheRightStageIsCompiled) {
  Start(8, 8, 8, 8);
  CPixelShader* pixel = engine_->CreatePixelShaderObject();
  CVertexShader* vertex = engine_->CreateVertexShaderObject();
  const std::string good = Entry("pixel", kRedPixel);
  const std::string dxbc = std::string("DXBC") + std::string(60, '\x01');
  const std::string vertex_text = Entry("vertex", kPassVertex);
  const std::string broken = Entry("pixel", "void main() { this is not GLSL }\n");
  EXPECT_FALSE(CreatePixel(pixel, dxbc));
  EXPECT_FALSE(CreatePixel(pixel, vertex_text));
  EXPECT_FALSE(CreatePixel(pixel, broken));
  EXPECT_FALSE(CreatePixel(pixel, ""));
  EXPECT_FALSE(CreatePixel(pixel, std::string(kRedPixel)));  // no stage line
  EXPECT_TRUE(pixel->GetSource().empty());
  ASSERT_TRUE(CreatePixel(pixel, good));
  EXPECT_EQ(pixel->GetSource().size(), good.size());
  // A vertex shader needs known element kinds too.
  const auto* v = reinterpret_cast<const uint8_t*>(vertex_text.data());
  EXPECT_FALSE(vertex->Create(v, vertex_text.size(), {0, 12}));
  EXPECT_FALSE(vertex->Create(reinterpret_cast<const uint8_t*>(good.data()), good.size(), {0}));
  ASSERT_TRUE(vertex->Create(v, vertex_text.size(), {0}));
  EXPECT_EQ(vertex->GetInputLayout().GetStride(), 16u);
  // The memory estimate counts the kept texts.
  const uint32_t before = engine_->GetVideoMemoryUsage();
  pixel->Release();
  vertex->Release();
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), before - good.size() - vertex_text.size());
}

TEST_F(ShaderObjectTest, GarbageCollectionDropsShadersOnlyTheRendererHolds) {
  Start(8, 8, 8, 8);
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(true, false, false, false, true, 0xFFFFFFFF));
  ASSERT_TRUE(engine_->ApplyShaderProgram());
  const size_t cached_vertex = engine_->GetVertexShaderCount();
  const size_t cached_pixel = engine_->GetPixelShaderCount();
  const size_t programs = engine_->GetShaderProgramCount();
  CPixelShader* kept = engine_->CreatePixelShaderObject();
  CPixelShader* dropped = engine_->CreatePixelShaderObject();
  ASSERT_TRUE(CreatePixel(kept, Entry("pixel", kRedPixel)));
  ASSERT_TRUE(CreatePixel(dropped, Entry("pixel", kRedPixel)));
  // A program linked with the dropped shader goes with it.
  engine_->GetTransformedSpriteShader().SetVertexShader(8, 8);
  ASSERT_TRUE(dropped->Apply());
  ASSERT_TRUE(engine_->ApplyShaderProgram());
  EXPECT_EQ(engine_->GetShaderProgramCount(), programs + 1);
  dropped->Release();
  EXPECT_EQ(engine_->GetPixelShaderCount(), cached_pixel + 2);  // listed until the collection
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetPixelShaderCount(), cached_pixel + 1);
  EXPECT_EQ(engine_->GetVertexShaderCount(), cached_vertex);
  EXPECT_EQ(engine_->GetShaderProgramCount(), programs);
  EXPECT_EQ(engine_->GetCurrentPixelShader(), nullptr);
  EXPECT_TRUE(kept->IsCreated());
  kept->Release();
}

TEST_F(ShaderObjectTest, DeviceResetRecompilesFromKeptTextAndDrawsTheSamePixels) {
  Start(8, 8, 8, 8);
  SurfacePtr picture = MakePicture(8, 8);
  auto draw = [&](TestSurface* frame) {
    ITexture* texture = engine_->GetSurfaceTexture(picture.get(), false);
    const bool ok = texture != nullptr && engine_->BeginBackBuffer() &&
                    engine_->ClearColor(0xFF000000) &&
                    DrawQuad(engine_, texture, MakeQuad(0, 0, 8, 8, 1, 1)) &&
                    engine_->UnbindResources() && engine_->CopyBackBufferToSurface(frame);
    if (texture != nullptr) texture->Release();
    return ok;
  };
  SurfacePtr before = MakeSurface(8, 8);
  ASSERT_TRUE(draw(before.get()));
  CPixelShader* held = engine_->CreatePixelShaderObject();
  const std::string text = Entry("pixel", kRedPixel);
  ASSERT_TRUE(CreatePixel(held, text));

  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  EXPECT_FALSE(held->IsCreated());
  EXPECT_FALSE(engine_->GetSpriteShader().GetVertexConstants().IsCreated());
  EXPECT_EQ(engine_->GetShaderProgramCount(), 0u);
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  EXPECT_TRUE(held->IsCreated());
  EXPECT_EQ(std::string(held->GetSource().begin(), held->GetSource().end()), text);
  EXPECT_TRUE(engine_->GetSpriteShader().GetVertexConstants().IsCreated());

  SurfacePtr after = MakeSurface(8, 8);
  ASSERT_TRUE(draw(after.get()));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(after->Get(x, y), before->Get(x, y)) << x << "," << y;
  held->Release();
}

// A device reset deletes every program: a pair drawn with right before it and right after it (the
// same two objects, compiled again) must be linked again, not answered with the program it had.
TEST_F(ShaderObjectTest, APairUsedRightBeforeAndAfterADeviceResetIsLinkedAgain) {
  Start(8, 8, 8, 8);
  CVertexShader* vertex = engine_->CreateVertexShaderObject();
  CPixelShader* pixel = engine_->CreatePixelShaderObject();
  const std::string vertexText = Entry("vertex", kPassVertex);
  ASSERT_TRUE(vertex->Create(reinterpret_cast<const uint8_t*>(vertexText.data()),
                             vertexText.size(), {0}));
  ASSERT_TRUE(CreatePixel(pixel, Entry("pixel", kRedPixel)));
  // Two triangles over the whole target, four floats a corner.
  const float corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1,
                           1,  -1, 0, 1, 1, 1,  0, 1, -1, 1, 0, 1};
  const uint32_t kinds[] = {0};
  IVertexBuffer* quad = engine_->CreateVertexBuffer();
  ASSERT_TRUE(quad->CreateWithData(6, kinds, 1, corners));
  const size_t programs = engine_->GetShaderProgramCount();
  auto frame = [&] {
    return FrameDrawnBy(
        engine_,
        [&] {
          return engine_->Clear(0xFF000000u, 1.0f) && engine_->SetDepthTest(false) &&
                 engine_->SetCullMode(0) && engine_->SetBlendKind(kBlendOpaque) &&
                 vertex->Apply() && pixel->Apply() && quad->Bind() && quad->DrawTriangles(0, 2);
        },
        8, 8);
  };
  const SurfacePtr before = frame();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->Get(4, 4), 0xFF0000FFu);  // R, G, B, A bytes
  EXPECT_EQ(engine_->GetShaderProgramCount(), programs + 1);

  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  const SurfacePtr after = frame();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Get(4, 4), 0xFF0000FFu);
  EXPECT_EQ(engine_->GetShaderProgramCount(), programs + 1);
  quad->Release();
  vertex->Release();
  pixel->Release();
}

TEST_F(ShaderObjectTest, ForgottenCacheStillWritesColourWithKindZero) {
  // Right after the cache is forgotten, kind 0 with colour writes binds its state explicitly, so
  // a colour mask left off by kind 0 without writes does not stay in effect.
  Start(4, 4, 4, 4);
  SurfacePtr white = MakeSurface(1, 1);
  white->Fill(0xFFFFFFFF);
  ITexture* texture = engine_->GetSurfaceTexture(white.get(), false);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->ClearColor(0xFF000000));
  ASSERT_TRUE(engine_->SetColorWrite(false));
  engine_->ForgetStateCache();
  ASSERT_TRUE(engine_->SetColorWrite(true));
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 4, 4, 1, 1)));
  engine_->UnbindResources();
  SurfacePtr frame = MakeSurface(4, 4);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  EXPECT_EQ(frame->Get(2, 2), 0xFFFFFFFFu);
  texture->Release();
}

}  // namespace
}  // namespace rendertest

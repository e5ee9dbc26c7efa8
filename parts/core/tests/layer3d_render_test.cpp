// A 3D layer part between two CG parts, drawn by the sprite engine on the real renderer
// (llvmpipe when headless): the fake 3D engine's plug-in paints a blue quad at its turn, so the
// part drawn before it is covered and the part drawn after it covers the quad. Update runs once
// per frame and Draw once, at the layer's turn.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/surface.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/draw_plugin_manager.h"
#include "parts/core/layer3d_sprite.h"
#include "parts/core/projection.h"
#include "parts/core/tests/layer3d_test_support.h"
#include "render/graph_engine.h"
#include "render/graph_engine_gl.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::PartValues;
using testsupport::PartsPicture;

// A transformed vertex: x, y, z, rhw, colour (R, G, B, A), u, v.
struct LayerQuadVertex {
  float x, y, z, rhw;
  uint8_t colour[4];
  float u, v;
};
constexpr uint32_t kLayerQuadKinds[3] = {kElementPosition4, kElementColor0, kElementTexCoord0};

// Paints an opaque blue rectangle in view pixels, as a 3D engine would paint its scene.
bool PaintBlueRectangle(IGraphEngine* renderer, float x, float y, float w, float h) {
  auto vertex = [](float vx, float vy) {
    return LayerQuadVertex{vx, vy, 0.5f, 1.0f, {0, 0, 255, 255}, 0, 0};
  };
  const LayerQuadVertex quad[4] = {vertex(x, y), vertex(x + w, y), vertex(x, y + h),
                                   vertex(x + w, y + h)};
  auto buffer = common::AdoptRef(renderer->CreateVertexBuffer());
  if (buffer == nullptr) return false;
  const bool ok =
      buffer->CreateWithData(4, kLayerQuadKinds, 3, quad) &&
      renderer->SetTransformedSpriteShader(false, true, false, false, false, 0xFFFFFFFF) &&
      buffer->Bind() && buffer->DrawTriangleStrip();
  buffer.reset();
  return ok;
}

uint32_t LayerFrameRgb(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(Layer3DRenderTest, TheLayerDrawsBetweenThePartsBeforeAndAfterIt) {
  // The engine's journal outlives the world: the sprite engine may hold the last frame's sprites,
  // and with them the plug-in, until it ends.
  layer3dtest::Fake3DEngine engine;
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartCG(
      {{"red", PartsPicture::FromPixels(100, 50, [](int32_t, int32_t) { return 0xFF0000FFu; })},
       {"green",
        PartsPicture::FromPixels(100, 50, [](int32_t, int32_t) { return 0x00FF00FFu; })}}));
  ASSERT_TRUE(world.StartSprites());

  layer3dtest::FakeGUIEngine gui;
  partsengine::CDrawD3DPluginManager manager(&gui);
  engine.manager = &manager;
  auto& before = gui.Add(1, partsengine::kSpriteCG);
  auto& layerPart = gui.Add(2, partsengine::kSprite3DLayer);
  auto& after = gui.Add(3, partsengine::kSpriteCG);
  ASSERT_TRUE(before.part->GetSpriteAs<partsengine::CCGSprite>(1)->SetCG("red", 0));
  ASSERT_TRUE(after.part->GetSpriteAs<partsengine::CCGSprite>(1)->SetCG("green", 0));
  auto* layer = layerPart.part->GetSpriteAs<partsengine::C3DLayerSprite>(1);
  ASSERT_TRUE(layer->Create());
  layer3dtest::FakeInstance* instance = engine.Instance(layer->GetEngineIndex());
  ASSERT_NE(instance, nullptr);
  IGraphEngine* renderer = world.renderer();
  instance->drawHook = [renderer] { return PaintBlueRectangle(renderer, 0, 0, 200, 100); };

  // Red at (0, 0), the layer, green at (150, 0): blue covers red and lies under green.
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  PartValues right;
  right.posX = 150;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    engine.journal.clear();
    struct Queued {
      partsengine::CSprite* sprite;
      PartValues values;
    } order[] = {{before.part->GetSprite(1), PartValues()},
                 {layer, PartValues()},
                 {after.part->GetSprite(1), right}};
    for (Queued& q : order) {
      q.sprite->Draw(CPartsProjection::MakeChild(root, q.values));
      q.sprite->QueuePrepare();
    }
    auto shot = common::Ref<ISurface>::Adopt(world.CaptureFrame());
    ISurface* captured = shot.get();
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(LayerFrameRgb(captured, 10, 10), 0x0000FFu);   // the layer over red
    EXPECT_EQ(LayerFrameRgb(captured, 120, 60), 0x0000FFu);  // the layer alone
    EXPECT_EQ(LayerFrameRgb(captured, 160, 10), 0x00FF00u);  // green over the layer
    EXPECT_EQ(LayerFrameRgb(captured, 220, 10), 0x00FF00u);  // green alone
    EXPECT_EQ(engine.journal, (layer3dtest::Journal{"update " + std::to_string(instance->index),
                                                    "draw " + std::to_string(instance->index)}));
  }
  // The parts go while the engine is still there, no longer reaching the GUI engine.
  engine.manager = nullptr;
  gui.components.clear();
}

}  // namespace

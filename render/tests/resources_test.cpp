// Resource rules: render-texture and viewport edge cases, buffers, mip levels, the texture cache,
// garbage collection and the memory estimate.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/graph.h"
#include "render/detail/memory_surface.h"
#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

using graphengined3d11::CTexture;
using graphengined3d11::CVertexBuffer;

// The fixture adds nothing to RenderTest. It gives the resource tests a suite name of their own,
// and each test picks its sizes through Start.
class ResourceTest : public RenderTest {};

// Walks a render texture through refusal, creation, drawing, copying and Free, checking at each
// stage that a call out of turn answers false instead of changing the target.
TEST_F(ResourceTest, RenderTextureEdgeCases) {
  Start(8, 8, 8, 8);
  IRenderTexture* target = engine_->CreateRenderTexture();
  SurfacePtr picture = MakePicture(4, 4);
  // A render texture can't be made from a picture, and the formats 5 and 0 are refused. The
  // IsCreated check below shows that the failed calls leave nothing half made.
  EXPECT_FALSE(target->Create(picture.get(), false));
  EXPECT_FALSE(target->CreateTarget(4, 4, 1, 5, 0, false));
  EXPECT_FALSE(target->CreateTarget(4, 4, 1, 0, 0, false));
  EXPECT_FALSE(target->IsCreated());
  ASSERT_TRUE(target->CreateTarget(4, 4, 1, kRenderTextureRGBA8, 7, false));
  // The request for 7 was accepted but granted as one sample, so callers must read the count back
  // rather than rely on what they asked for.
  EXPECT_EQ(static_cast<graphengined3d11::CRenderTarget*>(target)->GetSampleCount(), 1);
  EXPECT_TRUE(target->HasAlpha());

  // Begin and End must pair up: End without a Begin fails, and so does a second Begin before the
  // End or a second End after it.
  EXPECT_FALSE(target->End());
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(target->Begin());
  EXPECT_FALSE(target->Begin());
  ASSERT_TRUE(engine_->ClearColor(0xFF00FF00));
  EXPECT_TRUE(target->End());
  EXPECT_FALSE(target->End());

  // One row too many is enough for the copy to be refused. The fill value, checked at the first
  // and the last pixel, shows that the refused copy wrote nothing.
  SurfacePtr wrong = MakeSurface(4, 5);
  wrong->Fill(0x11223344);
  EXPECT_FALSE(target->CopyToSurface(wrong.get()));
  EXPECT_EQ(wrong->Get(0, 0), 0x11223344u);
  EXPECT_EQ(wrong->Get(3, 4), 0x11223344u);
  SurfacePtr right = MakeSurface(4, 4);
  ASSERT_TRUE(target->CopyToSurface(right.get()));
  // ClearColor takes alpha in the top byte while surfaces read with alpha in the lowest, so the
  // opaque green 0xFF00FF00 comes back as 0x00FF00FF.
  EXPECT_EQ(right->Get(3, 3), 0x00FF00FFu);

  // Free drops the description too, so the width is 0 afterwards. A device release differs: there
  // the size stays so that the target can be remade.
  target->Free();
  EXPECT_FALSE(target->IsCreated());
  EXPECT_EQ(target->GetWidth(), 0);
  EXPECT_FALSE(target->Begin());
  target->Release();
}

// Apply refuses to run twice in a row, whereas Restore answers true even when nothing is applied.
// While a viewport is applied, its size is what the engine reports as the target size.
TEST_F(ResourceTest, ViewportApplyRestoreAndDestroy) {
  Start(16, 12, 16, 12);
  IViewport* viewport = engine_->CreateViewport();
  viewport->Set(4, 3, 10, 6, 0.0f, 1.0f);
  EXPECT_EQ(viewport->GetX(), 4);
  EXPECT_EQ(viewport->GetHeight(), 6);
  EXPECT_TRUE(viewport->Apply());
  EXPECT_FALSE(viewport->Apply());
  EXPECT_EQ(engine_->GetTargetWidth(), 10);
  EXPECT_EQ(engine_->GetViewportRecord().x, 4.0f);
  ASSERT_TRUE(viewport->Restore());

  // A view-sized viewport moved right and down: the picture follows, from the top-left.
  viewport->Set(4, 3, 16, 12, 0.0f, 1.0f);
  ASSERT_TRUE(viewport->Apply());
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->ClearColor(0xFF000000));
  SurfacePtr picture = MakePicture(16, 12);
  ITexture* texture = engine_->GetSurfaceTexture(picture.get(), false);
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 16, 12, 1, 1), kFilterPoint));
  SurfacePtr frame = MakeSurface(16, 12);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // These two pixels lie just left of and just above the viewport's corner at (4, 3), so they keep
  // the clear colour.
  EXPECT_EQ(frame->Get(3, 3), 0x000000FFu);
  EXPECT_EQ(frame->Get(4, 2), 0x000000FFu);
  EXPECT_EQ(frame->Get(4, 3), picture->Get(0, 0));
  // Target pixel (15, 3) is 11 columns and 0 rows from the corner, so it shows picture pixel (11,
  // 0). The picture's last four columns and three rows fall outside the target.
  EXPECT_EQ(frame->Get(15, 3), picture->Get(11, 0));
  EXPECT_EQ(frame->Get(4, 11), picture->Get(0, 8));
  EXPECT_EQ(frame->Get(15, 11), picture->Get(11, 8));

  EXPECT_TRUE(viewport->Restore());
  EXPECT_TRUE(viewport->Restore());
  EXPECT_EQ(engine_->GetTargetWidth(), 16);
  EXPECT_EQ(engine_->GetViewportRecord().width, 16.0f);

  // Destroying an applied viewport puts the one before it back.
  EXPECT_TRUE(viewport->Apply());
  viewport->Release();
  EXPECT_EQ(engine_->GetTargetWidth(), 16);  // the renderer still lists it
  // The viewport is as wide as the target, so the width is 16 in either state. The x value tells
  // them apart: 4 while the viewport is still applied, 0 once the collection has destroyed it.
  EXPECT_EQ(engine_->GetViewportRecord().x, 4.0f);
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetTargetWidth(), 16);
  EXPECT_EQ(engine_->GetViewportRecord().x, 0.0f);
  texture->Release();
}

// An unknown element kind makes the whole stride 0 instead of being skipped: {1, 12} gives 0
// although kind 1 is known. An empty list gives 0 as well, and its data pointer may be null.
TEST(VertexStride, SumsTheElementSizes) {
  struct Case {
    std::vector<uint32_t> kinds;
    uint32_t stride;
  };
  const Case cases[] = {
      {{1, 6, 7}, 28}, {{0, 4, 6}, 28}, {{1, 12}, 0},
      {{}, 0},         {{11}, 16},      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CVertexBuffer::VertexStride(c.kinds.data(), int32_t(c.kinds.size())), c.stride);
  }
}

// Before creation, the vertex buffer refuses to bind, draw, lock or unlock. A failed Create must
// leave it in that same state.
TEST_F(ResourceTest, BufferEdgeCases) {
  Start(4, 4, 4, 4);
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  EXPECT_FALSE(buffer->Bind());
  EXPECT_FALSE(buffer->DrawTriangles(0, 1));
  EXPECT_EQ(buffer->Lock(), nullptr);
  EXPECT_FALSE(buffer->Unlock());
  EXPECT_FALSE(buffer->Create(0, kQuadKinds, 3, false));
  EXPECT_FALSE(buffer->Bind());
  // Kind 12 has no size, so the stride of this layout is 0 and no buffer can be made from it.
  const uint32_t unknown[] = {1, 12};
  EXPECT_FALSE(buffer->Create(4, unknown, 2, false));
  ASSERT_TRUE(buffer->Create(6, kQuadKinds, 3, true));
  EXPECT_EQ(buffer->GetCount(), 6);
  EXPECT_TRUE(buffer->DrawTriangles(0, 0));  // nothing to draw is not a failure
  // Six vertices of 28 bytes each make 168.
  EXPECT_EQ(static_cast<CVertexBuffer*>(buffer)->GetByteSize(), 168u);
  buffer->Free();
  EXPECT_FALSE(buffer->IsCreated());
  EXPECT_EQ(buffer->GetCount(), 0);
  buffer->Release();

  IIndexBuffer* indices = engine_->CreateIndexBuffer();
  EXPECT_FALSE(indices->IsCreated());
  EXPECT_FALSE(indices->Bind());
  // The second argument asks for wide indices, so false gives 16-bit ones, and the locked memory
  // below has to be treated as uint16_t.
  ASSERT_TRUE(indices->Create(6, false));
  EXPECT_TRUE(indices->Is16Bit());
  EXPECT_FALSE(indices->HasData());
  auto* data = static_cast<uint16_t*>(indices->Lock());
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(indices->Unlock());
  // Unlock alone marks the buffer as filled. Nothing was stored through the pointer, so HasData
  // says that a lock was completed, not that the contents are meaningful.
  EXPECT_TRUE(indices->HasData());
  // Six indices of two bytes make 12. The vertex buffer above was freed and no longer counts.
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 12u);
  indices->Release();
}

// Write hands over vertices from the caller's memory: only into a writable buffer made, never
// past its count, and it marks the buffer written as Unlock does.
TEST_F(ResourceTest, VertexWriteTakesOnlyWhatAWritableBufferHolds) {
  Start(4, 4, 4, 4);
  // There are seven vertices of 28 bytes although the buffers hold six, so the "one over" case
  // offers memory that really exists and its refusal comes from the count alone.
  const std::vector<uint8_t> vertices(7 * 28, 0x3F);
  struct Case {
    const char* name;
    bool create, fixed;
    bool give;  // the vertices, or null
    int32_t count;
    bool ok;
  };
  // A null pointer is accepted when the count is 0 and refused when it is 1. The zero-count write
  // still succeeds, so it marks the buffer as having data.
  const Case cases[] = {
      {"not made", false, false, true, 1, false},      {"all six", true, false, true, 6, true},
      {"fewer", true, false, true, 2, true},           {"none", true, false, false, 0, true},
      {"one over", true, false, true, 7, false},       {"negative", true, false, true, -1, false},
      {"null vertices", true, false, false, 1, false}, {"fixed buffer", true, true, true, 6, false},
  };
  for (const Case& c : cases) {
    auto buffer = common::AdoptRef(engine_->CreateVertexBuffer());
    ASSERT_NE(buffer, nullptr);
    if (c.create) {
      ASSERT_TRUE(c.fixed ? buffer->CreateWithData(6, kQuadKinds, 3, vertices.data())
                          : buffer->Create(6, kQuadKinds, 3, true))
          << c.name;
    }
    // A fixed buffer has data from its creation, so the state is taken before the write. A refused
    // write must leave it as it was: true for the fixed buffer, false for the "negative" one.
    const bool hadData = buffer->HasData();
    EXPECT_EQ(buffer->Write(c.give ? vertices.data() : nullptr, c.count), c.ok) << c.name;
    EXPECT_EQ(buffer->HasData(), c.ok || hadData) << c.name;
  }
}

// A write that fills the whole buffer and one that fills only its start are both what the next
// draw reads: the whole quad, then a single triangle written over the first three vertices.
TEST_F(ResourceTest, VertexWritesOfTheWholeBufferAndOfItsStartAreDrawn) {
  Start(4, 4, 4, 4);
  const auto quad = MakeQuad(0, 0, 4, 4, 0, 0);  // corners 0 1 2 3 of a strip
  // The strip becomes a triangle list by repeating the shared edge: 0 1 2 is the upper-left half,
  // 2 1 3 the lower-right.
  const std::vector<QuadVertex> both = {quad[0], quad[1], quad[2], quad[2], quad[1], quad[3]};
  // The lower-right triangle alone: the corners 2 1 3.
  const std::vector<QuadVertex> lower = {quad[2], quad[1], quad[3]};
  auto buffer = common::AdoptRef(engine_->CreateVertexBuffer());
  ASSERT_TRUE(buffer->Create(6, kQuadKinds, 3, true));
  SurfacePtr frame = MakeSurface(4, 4);
  struct Case {
    const std::vector<QuadVertex>* vertices;
    int32_t triangles;
    uint32_t topLeft;
  };
  // Both rounds light the lower-right corner. The top left is white after the whole quad and keeps
  // the black clear colour after the second round, which would fail if the old first three
  // vertices were still drawn.
  for (const Case& c : {Case{&both, 2, 0xFFFFFFFFu}, Case{&lower, 1, 0x000000FFu}}) {
    ASSERT_TRUE(buffer->Write(c.vertices->data(), int32_t(c.vertices->size())));
    ASSERT_TRUE(engine_->BeginBackBuffer());
    ASSERT_TRUE(engine_->ClearColor(0xFF000000));
    ASSERT_TRUE(engine_->SetTransformedSpriteShader(false, false, false, false, false, 0xFFFFFFFF));
    ASSERT_TRUE(buffer->Bind());
    ASSERT_TRUE(buffer->DrawTriangles(0, c.triangles));
    ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
    EXPECT_EQ(frame->Get(3, 3), 0xFFFFFFFFu) << c.triangles;
    EXPECT_EQ(frame->Get(0, 0), c.topLeft) << c.triangles;
    engine_->UnbindResources();
  }
}

// The vertex and index buffers may be bound in either order, so neither Bind may undo what the
// other has set.
TEST_F(ResourceTest, IndexedDrawThroughEitherBindOrder) {
  Start(4, 4, 4, 4);
  // Two triangles of a quad, indexed: 0 1 2, 2 1 3.
  const auto quad = MakeQuad(0, 0, 4, 4, 0, 0);
  // These are 32-bit values because the index buffer is created wide. The element type has to
  // match that flag, as the buffer receives a bare pointer.
  const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
  IVertexBuffer* vertices = engine_->CreateVertexBuffer();
  IIndexBuffer* indices = engine_->CreateIndexBuffer();
  ASSERT_TRUE(vertices->CreateWithData(4, kQuadKinds, 3, quad.data()));
  ASSERT_TRUE(indices->CreateWithData(6, true, order));
  SurfacePtr frame = MakeSurface(4, 4);
  for (bool indices_first : {true, false}) {
    ASSERT_TRUE(engine_->BeginBackBuffer());
    ASSERT_TRUE(engine_->ClearColor(0xFF000000));
    ASSERT_TRUE(engine_->SetTransformedSpriteShader(false, false, false, false, false, 0xFFFFFFFF));
    if (indices_first) {
      ASSERT_TRUE(indices->Bind());
      ASSERT_TRUE(vertices->Bind());
    } else {
      ASSERT_TRUE(vertices->Bind());
      ASSERT_TRUE(indices->Bind());
    }
    ASSERT_TRUE(vertices->DrawIndexedTriangles(0, 0, 0, 3, 1));  // the second triangle only
    ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
    EXPECT_EQ(frame->Get(3, 3), 0xFFFFFFFFu);
    // Starting at index 3 picks the corners 2 1 3, the lower-right half. If the start were
    // ignored, 0 1 2 would be drawn and this corner would turn white.
    EXPECT_EQ(frame->Get(0, 0), 0x000000FFu);
    engine_->UnbindResources();
  }
  vertices->Release();
  indices->Release();
}

// Halving stops as soon as either side is odd. 640 x 480 goes through 320 x 240, 160 x 120, 80 x
// 60 and 40 x 30 to 20 x 15, which makes six levels, while 100 x 75 stays at one.
TEST(MipLevels, CountFollowsEvenHalving) {
  struct Case {
    int32_t w, h, levels;
  };
  for (const Case& c : {Case{100, 75, 1}, Case{256, 128, 8}, Case{256, 256, 9}, Case{640, 480, 6},
                        Case{1, 1, 1}, Case{6, 4, 2}}) {
    EXPECT_EQ(CTexture::CountLevels(c.w, c.h), c.levels) << c.w << "x" << c.h;
  }
}

// Each 2 x 2 block is averaged byte by byte and the remainder is dropped. The low byte sums to
// 0x04 + 0x00 + 0xFF = 0x103, or 259, and a quarter of that is 64, which is 0x40; rounding would
// give 0x41.
TEST(MipLevels, HalfReductionTruncatesEachByte) {
  SurfacePtr source = MakeSurface(4, 2);
  source->Set(0, 0, 0x00000000);
  source->Set(1, 0, 0x01020304);
  source->Set(0, 1, 0x01FF0000);
  source->Set(1, 1, 0x01FF00FF);
  // Four full bytes add up to 1020, more than a byte holds, and must still average to 255.
  source->Set(2, 0, 0xFFFFFFFF);
  source->Set(3, 0, 0xFFFFFFFF);
  source->Set(2, 1, 0xFFFFFFFF);
  source->Set(3, 1, 0xFFFFFFFF);
  SurfacePtr half = MakeSurface(2, 1);
  ASSERT_TRUE(graphengined3d11::ReduceHalf(half.get(), source.get()));
  EXPECT_EQ(half->Get(0, 0), 0x00800040u);  // (3/4, 0x200/4, 3/4, 0x103/4)
  EXPECT_EQ(half->Get(1, 0), 0xFFFFFFFFu);
  // The target has to be exactly half of the source in both directions. 2 x 2 has the right width
  // for a 4 x 2 source but twice the height.
  SurfacePtr odd = MakeSurface(2, 2);
  EXPECT_FALSE(graphengined3d11::ReduceHalf(odd.get(), source.get()));
}

TEST_F(ResourceTest, MipLevelsAreSampledByDrawnSize) {
  Start(8, 8, 8, 8);
  // 4 x 4 checkerboard of black and white: its 2 x 2 level is mid grey (truncated).
  SurfacePtr picture = MakeSurface(4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) picture->Set(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0x000000FF);
  ITexture* texture = engine_->CreateTexture();
  ASSERT_TRUE(texture->Create(picture.get(), true));
  EXPECT_EQ(static_cast<CTexture*>(texture)->GetLevelCount(), 3);
  // The estimate adds half of the base size for the smaller levels: 64 bytes become 96, although
  // the levels themselves sum to 64 + 16 + 4 = 84.
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 4u * 4 * 4 * 3 / 2);

  SurfacePtr frame = MakeSurface(8, 8);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 2, 2, 1, 1)));
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // Drawn at half size, the texture is read from its second level. Each block there has two white
  // and two black pixels, so a colour byte is 510 / 4 = 127, or 0x7F, and alpha stays full.
  EXPECT_EQ(frame->Get(0, 0), 0x7F7F7FFFu);

  // Mip colouring paints through the process's pixel operations: none, no coloured texture.
  graph::DestroyGraph();
  EXPECT_FALSE(engine_->SetMipmapColoring(true));
  EXPECT_FALSE(texture->IsCreated());
  // The failed switch left the texture without its device object, so it has to be created again
  // once colouring is off.
  ASSERT_TRUE(engine_->SetMipmapColoring(false));
  ASSERT_TRUE(texture->Create(picture.get(), true));
  // With mip colouring the levels show blue, green, red with alpha 0.
  ASSERT_TRUE(graph::CreateGraph());
  ASSERT_TRUE(engine_->SetMipmapColoring(true));
  EXPECT_TRUE(engine_->GetMipmapColoring());
  EXPECT_TRUE(engine_->SetMipmapColoring(true));  // unchanged: answers the value
  struct Case {
    float size;
    uint32_t rgba;
  };
  // Each quad halves the drawn size and so moves one level down. The first level shows blue, the
  // second green and the third red, and the alpha of 0 reaches the target unblended.
  for (const Case& c : {Case{4, 0x0000FF00}, Case{2, 0x00FF0000}, Case{1, 0xFF000000}}) {
    ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, c.size, c.size, 1, 1)));
    ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
    EXPECT_EQ(frame->Get(0, 0), c.rgba) << "size " << c.size;
  }
  EXPECT_TRUE(engine_->SetMipmapColoring(false));
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 4, 4, 1, 1)));
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // Pixel (1, 0) is a white square of the checkerboard. Switching the colouring off brings the
  // picture back without another Create by the caller.
  EXPECT_EQ(frame->Get(1, 0), 0xFFFFFFFFu);
  texture->Release();
  graph::DestroyGraph();
}

// The renderer holds a reference of its own to what it creates. Releasing the caller's reference
// therefore destroys nothing; the object goes at the next collection, if nobody has taken it again
// by then.
TEST_F(ResourceTest, GarbageCollectionDropsWhatOnlyTheRendererHolds) {
  Start(4, 4, 4, 4);
  IVertexBuffer* dropped = engine_->CreateVertexBuffer();
  IVertexBuffer* kept = engine_->CreateVertexBuffer();
  IVertexBuffer* taken_again = engine_->CreateVertexBuffer();
  EXPECT_EQ(engine_->GetVertexBufferCount(), 3u);
  ASSERT_TRUE(kept->Create(4, kQuadKinds, 3, false));
  // The answer 1 is the renderer's remaining reference. It also keeps the pointer valid for the
  // AddRef below, which would be too late after a collection.
  EXPECT_EQ(dropped->Release(), 1);
  EXPECT_EQ(taken_again->Release(), 1);
  taken_again->AddRef();  // another holder before the collection
  EXPECT_EQ(engine_->GetVertexBufferCount(), 3u);
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetVertexBufferCount(), 2u);
  EXPECT_TRUE(kept->IsCreated());
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetVertexBufferCount(), 2u);
  taken_again->Release();
  kept->Release();
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetVertexBufferCount(), 0u);
}

// Every request for a surface's texture hands out another reference to the same entry, so the
// three pointers here need three releases before a collection can drop it.
TEST_F(ResourceTest, TextureCacheGivesOneTexturePerSurfaceUntilPurged) {
  Start(4, 4, 4, 4);
  SurfacePtr picture = MakePicture(4, 4);
  ITexture* first = engine_->GetSurfaceTexture(picture.get(), false);
  ITexture* second = engine_->GetSurfaceTexture(picture.get(), false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // A cached texture is shared between callers, so one holder can neither refill it nor free it
  // under the others.
  EXPECT_FALSE(first->Create(picture.get(), false));
  first->Free();  // does nothing
  EXPECT_TRUE(first->IsCreated());
  EXPECT_EQ(engine_->GetTextureCount(), 1u);
  // Asking for mip levels makes a new inner texture under the same entry.
  ITexture* mipmapped = engine_->GetSurfaceTexture(picture.get(), true);
  EXPECT_EQ(mipmapped, first);
  // The new inner texture with levels counts 96 bytes and the replaced one still counts 64 until
  // the collection, 160 together.
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 4u * 4 * 4 * 3 / 2 + 4u * 4 * 4);
  engine_->CollectGarbage();  // the replaced inner texture goes
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 4u * 4 * 4 * 3 / 2);
  first->Release();
  second->Release();
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetCachedTextureCount(), 1u);  // still held by the caller
  mipmapped->Release();
  engine_->CollectGarbage();
  EXPECT_EQ(engine_->GetCachedTextureCount(), 0u);
  EXPECT_EQ(engine_->GetTextureCount(), 0u);
}

TEST_F(ResourceTest, MemoryEstimates) {
  Start(4, 4, 4, 4);
  SurfacePtr picture = MakeSurface(256, 256);
  ITexture* texture = engine_->CreateTexture();
  ASSERT_TRUE(texture->Create(picture.get(), true));
  // 256 x 256 pixels of four bytes are 262144, and half as much again for the mip levels gives
  // 393216.
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 393216u);
  texture->Release();
  engine_->CollectGarbage();
  IRenderTexture* target = engine_->CreateRenderTexture();
  ASSERT_TRUE(target->CreateTarget(100, 100, 1, kRenderTextureRGBA16F, 1, false));
  // This comes to 32 bytes for each of the 100 x 100 pixels. The exact match also depends on the
  // collection above having removed the first texture.
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 320000u);
  // Kept sizes still count after a device release, and a reset brings the target back as it was.
  const int32_t samples = static_cast<graphengined3d11::CRenderTarget*>(target)->GetSampleCount();
  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 320000u);
  EXPECT_FALSE(target->IsCreated());
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  EXPECT_TRUE(target->IsCreated());
  // The count is compared with the one read before the release, not with a constant, since the
  // granted count can differ from the requested one.
  EXPECT_EQ(static_cast<graphengined3d11::CRenderTarget*>(target)->GetSampleCount(), samples);
  IViewport* viewport = engine_->CreateViewport();
  // A viewport adds nothing to the memory estimate.
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), 320000u);
  viewport->Release();
  target->Release();
}

TEST_F(ResourceTest, RendererSurfacesKeepTheirFlagsAndReadBackExactly) {
  using graphengined3d11::CSurface;
  Start(5, 3, 8, 8);  // transformed quads laid out in the view's (the target's) pixels
  // Pixel and alpha: pitch raised to 16, zero-filled, the data 8-aligned.
  CSurface* picture = new CSurface;
  ASSERT_TRUE(picture->CreatePixelAlpha(5, 3));
  // Five pixels of four bytes need 20, which the rounding to a multiple of 16 raises to 32. Pixel
  // (1, 2) therefore lies 1 * 4 + 2 * 32 bytes after the first, as checked below.
  EXPECT_EQ(picture->GetPitch(), 32);
  EXPECT_TRUE(picture->HasPixel() && picture->HasAlpha());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(picture->GetPixelAddress(0, 0)) % 8, 0u);
  EXPECT_EQ(picture->GetPixelAddress(1, 2), picture->GetPixelAddress(0, 0) + 4 + 64);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      uint8_t* p = picture->GetPixelAddress(x, y);
      EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
      p[0] = uint8_t(40 * x), p[1] = uint8_t(70 * y), p[2] = uint8_t(x * y + 1), p[3] = 255;
    }
  // Drawn into a render texture and copied into a surface made like it: the same bytes.
  ITexture* texture = engine_->CreateTexture();
  IRenderTexture* target = engine_->CreateRenderTexture();
  ASSERT_TRUE(texture->Create(picture, false));
  ASSERT_TRUE(target->CreateTarget(5, 3, 1, kRenderTextureRGBA8, 0, true));
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(target->Begin());
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 5, 3, 1, 1), kFilterPoint, false));
  ASSERT_TRUE(target->End());
  CSurface* copy = new CSurface;
  ASSERT_TRUE(copy->CreateLike(picture));
  ASSERT_TRUE(target->CopyToSurface(copy));
  // Rows are compared one at a time over their 5 * 4 = 20 pixel bytes, which leaves the 12 bytes
  // of padding at the end of each row out of the comparison.
  for (int32_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(copy->GetPixelAddress(0, y), picture->GetPixelAddress(0, y), 20), 0) << y;
  // CreateLike follows the flags: colour only, alpha only, neither.
  struct FlagSurface final : common::RefCounted<ISurface> {
    bool pixel, alpha;
    FlagSurface(bool p, bool a) : pixel(p), alpha(a) {}
    // The addresses are null, so this source can supply nothing but its size and flags; CreateLike
    // has to manage without reading pixels.
    uint8_t* GetPixelAddress(int32_t, int32_t) override { return nullptr; }
    uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
    int32_t GetWidth() override { return 3; }
    int32_t GetHeight() override { return 2; }
    int32_t GetBitsPerPixel() override { return 32; }
    int32_t GetPitch() override { return 12; }
    int32_t GetAlphaPitch() override { return 0; }
    bool HasPixel() override { return pixel; }
    bool HasAlpha() override { return alpha; }
  };
  for (const auto& [pixel, alpha] : {std::pair{true, false}, std::pair{false, true}}) {
    FlagSurface source(pixel, alpha);
    CSurface like;
    ASSERT_TRUE(like.CreateLike(&source));
    EXPECT_EQ(like.HasPixel(), pixel);
    EXPECT_EQ(like.HasAlpha(), alpha);
    EXPECT_EQ(like.GetWidth(), 3);
    // The source reports a pitch of 12, so 16 shows that the new surface works out its own pitch
    // rather than copying it.
    EXPECT_EQ(like.GetPitch(), 16);
  }
  FlagSurface neither(false, false);
  CSurface like;
  EXPECT_FALSE(like.CreateLike(&neither));
  EXPECT_FALSE(like.CreatePixelAlpha(0, 4));
  EXPECT_FALSE(like.CreatePixel(4, -1));
  copy->Release();
  picture->Release();
  texture->Release();
  target->Release();
}

// What comes back after a device reset depends on how it was made: data given at creation is
// restored, data written through Lock is lost, and descriptions such as sizes, sample counts and
// viewport values survive.
TEST_F(ResourceTest, DeviceResetRemakesEveryOtherResourceKind) {
  Start(8, 8, 8, 8);
  // Indexed fixed vertices: the second triangle of a quad over the whole target.
  const auto quad = MakeQuad(0, 0, 8, 8, 0, 0);
  const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
  IVertexBuffer* vertices = engine_->CreateVertexBuffer();
  IIndexBuffer* fixed = engine_->CreateIndexBuffer();
  IIndexBuffer* written = engine_->CreateIndexBuffer();
  ASSERT_TRUE(vertices->CreateWithData(4, kQuadKinds, 3, quad.data()));
  ASSERT_TRUE(fixed->CreateWithData(6, false, order));
  ASSERT_TRUE(written->Create(6, true));
  ASSERT_NE(written->Lock(), nullptr);
  ASSERT_TRUE(written->Unlock());
  IRenderTexture* target = engine_->CreateRenderTexture();
  ASSERT_TRUE(target->CreateTarget(6, 4, 1, kRenderTextureRGBA16F, 2, true));
  const int32_t samples = static_cast<graphengined3d11::CRenderTarget*>(target)->GetSampleCount();
  SurfacePtr picture = MakePicture(8, 4);
  ITexture* mipmapped = engine_->CreateTexture();
  ASSERT_TRUE(mipmapped->Create(picture.get(), true));
  IViewport* viewport = engine_->CreateViewport();
  viewport->Set(1, 2, 3, 4, 0.25f, 0.75f);
  // Taken once everything exists, this total must hold both while the device objects are released
  // and after they are remade.
  const uint32_t memory = engine_->GetVideoMemoryUsage();

  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  EXPECT_FALSE(target->IsCreated());
  EXPECT_EQ(target->GetWidth(), 6);  // the description stays
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), memory);
  ASSERT_TRUE(engine_->RestoreDeviceObjects());

  EXPECT_TRUE(fixed->HasData());
  EXPECT_TRUE(fixed->Is16Bit());
  EXPECT_FALSE(written->HasData());  // written through Lock: the owner writes it again
  EXPECT_FALSE(written->Is16Bit());
  EXPECT_TRUE(target->IsCreated());
  EXPECT_EQ(target->GetHeight(), 4);
  EXPECT_EQ(static_cast<graphengined3d11::CRenderTarget*>(target)->GetSampleCount(), samples);
  EXPECT_EQ(static_cast<CTexture*>(mipmapped)->GetLevelCount(), 3);  // 8 x 4, 4 x 2, 2 x 1
  EXPECT_EQ(viewport->GetX(), 1);
  EXPECT_EQ(viewport->GetHeight(), 4);
  EXPECT_EQ(viewport->GetMaxZ(), 0.75f);
  EXPECT_EQ(engine_->GetVideoMemoryUsage(), memory);

  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->ClearColor(0xFF000000));
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(false, false, false, false, false, 0xFFFFFFFF));
  ASSERT_TRUE(vertices->Bind());
  ASSERT_TRUE(fixed->Bind());
  // Drawing from the restored buffers proves that their contents returned, not just their flags:
  // indices 3 to 5 again cover the lower-right half of the target.
  ASSERT_TRUE(vertices->DrawIndexedTriangles(0, 0, 0, 3, 1));
  SurfacePtr frame = MakeSurface(8, 8);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  EXPECT_EQ(frame->Get(7, 7), 0xFFFFFFFFu);
  EXPECT_EQ(frame->Get(0, 0), 0x000000FFu);
  engine_->UnbindResources();
  for (IInterface* object :
       std::initializer_list<IInterface*>{vertices, fixed, written, target, mipmapped, viewport}) {
    object->Release();
  }
}

}  // namespace
}  // namespace rendertest

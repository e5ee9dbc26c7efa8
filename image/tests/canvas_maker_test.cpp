// The memory surface layout, the create operations' refusals, and the global canvas maker.
#include "image/canvas_maker.h"
#include "image/tests/surface_ptr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using imagetest::SurfacePtr;

class CanvasMakerTest : public ::testing::Test {
 protected:
  void TearDown() override { maker_->Release(); }
  ICanvasMaker* maker_ = new canvasmaker::CCanvasMaker;
};

TEST_F(CanvasMakerTest, PitchIsWidthTimesFourRoundedUpToSixteen) {
  const struct {
    int32_t width, pitch;
  } cases[] = {{1, 16}, {3, 16}, {4, 16}, {5, 32}, {8, 32}, {9, 48}, {640, 2560}, {641, 2576}};
  for (const auto& c : cases) {
    auto s = SurfacePtr::Adopt(maker_->CreateSurface(c.width, 2, 32));
    ASSERT_NE(s, nullptr) << c.width;
    EXPECT_EQ(s->GetPitch(), c.pitch) << c.width;
    EXPECT_EQ(s->GetPixelAddress(0, 1) - s->GetPixelAddress(0, 0), c.pitch) << c.width;
    EXPECT_EQ(s->GetPixelAddress(1, 0) - s->GetPixelAddress(0, 0), 4) << c.width;
  }
}

TEST_F(CanvasMakerTest, EachVariantHasItsFlagsAndThirtyTwoBits) {
  auto full = SurfacePtr::Adopt(maker_->CreateSurface(3, 2, 32));
  auto pixel = SurfacePtr::Adopt(maker_->CreatePixelSurface(3, 2, 32));
  auto alpha = SurfacePtr::Adopt(maker_->CreateAlphaSurface(3, 2));
  const struct {
    ISurface* surface;
    bool hasPixel, hasAlpha;
  } cases[] = {{full.get(), true, true}, {pixel.get(), true, false}, {alpha.get(), false, true}};
  for (const auto& c : cases) {
    ASSERT_NE(c.surface, nullptr);
    EXPECT_EQ(c.surface->HasPixel(), c.hasPixel);
    EXPECT_EQ(c.surface->HasAlpha(), c.hasAlpha);
    EXPECT_EQ(c.surface->GetWidth(), 3);
    EXPECT_EQ(c.surface->GetHeight(), 2);
    EXPECT_EQ(c.surface->GetBitsPerPixel(), 32);
    EXPECT_EQ(c.surface->GetAlphaAddress(0, 0), nullptr);
    EXPECT_EQ(c.surface->GetAlphaPitch(), 0);
  }
}

TEST_F(CanvasMakerTest, RefusesOtherDepthsAndEmptySides) {
  for (int32_t bits : {0, 8, 16, 24, 31, 33, 64}) {
    EXPECT_EQ(maker_->CreateSurface(4, 4, bits), nullptr) << bits;
    EXPECT_EQ(maker_->CreatePixelSurface(4, 4, bits), nullptr) << bits;
  }
  const struct {
    int32_t width, height;
  } sizes[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -1}, {0, 0}, {INT32_MIN, 1}};
  for (const auto& s : sizes) {
    EXPECT_EQ(maker_->CreateSurface(s.width, s.height, 32), nullptr) << s.width << "x" << s.height;
    EXPECT_EQ(maker_->CreatePixelSurface(s.width, s.height, 32), nullptr);
    EXPECT_EQ(maker_->CreateAlphaSurface(s.width, s.height), nullptr);
  }
}

TEST_F(CanvasMakerTest, NewSurfaceIsZeroWithSpareBytesAndAlignedBase) {
  // Alpha-only included: its colour bytes are zero as well.
  for (ISurface* raw : {maker_->CreateSurface(5, 3, 32), maker_->CreatePixelSurface(7, 2, 32),
                        maker_->CreateAlphaSurface(1, 9)}) {
    auto s = SurfacePtr::Adopt(raw);
    ASSERT_NE(s, nullptr);
    const uint8_t* base = s->GetPixelAddress(0, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    // Rows end on a 16-byte group; all 40 spare bytes lie past the last row.
    const size_t bytes = size_t(s->GetPitch()) * s->GetHeight() + 40;
    std::vector<uint8_t> expected(bytes, 0);
    EXPECT_EQ(std::vector<uint8_t>(base, base + bytes), expected);
    // Writing the whole last 16-byte group of the last row stays inside the storage (ASan).
    uint8_t* last = s->GetPixelAddress(0, s->GetHeight() - 1);
    for (int i = 0; i < s->GetPitch() + 16; ++i) last[i] = 0xAB;
  }
}

// A surface for filling has the flags of its plain twin, and what lies past each row's pixels
// and after the last row is 0 as on a cleared surface (the 16-byte group loops read it); a
// surface just freed with other bytes in it is made first, so reused memory would show.
TEST_F(CanvasMakerTest, SurfaceToFillIsZeroPastItsPixels) {
  using Content = ICanvasMaker::SurfaceContent;
  const struct {
    Content content;
    bool hasPixel, hasAlpha;
  } contents[] = {
      {Content::kFull, true, true}, {Content::kPixel, true, false}, {Content::kAlpha, false, true}};
  for (const auto& c : contents) {
    for (int32_t width : {1, 3, 4, 5, 8, 13}) {
      for (int32_t height : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << int(c.content) << " " << width << "x" << height);
        {
          auto used = SurfacePtr::Adopt(maker_->CreateSurface(width, height, 32));
          ASSERT_NE(used, nullptr);
          std::memset(used->GetPixelAddress(0, 0), 0xAB, size_t(used->GetPitch()) * height + 40);
        }
        auto s = SurfacePtr::Adopt(maker_->CreateSurfaceToFill(c.content, width, height));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->HasPixel(), c.hasPixel);
        EXPECT_EQ(s->HasAlpha(), c.hasAlpha);
        EXPECT_EQ(s->GetWidth(), width);
        EXPECT_EQ(s->GetHeight(), height);
        EXPECT_EQ(s->GetBitsPerPixel(), 32);
        EXPECT_EQ(s->GetPitch(), (width * 4 + 15) & ~15);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s->GetPixelAddress(0, 0)) % 16, 0u);
        std::vector<uint8_t> past;
        for (int32_t y = 0; y < height; ++y) {
          const uint8_t* row = s->GetPixelAddress(0, y);
          past.insert(past.end(), row + width * 4, row + s->GetPitch());
        }
        const uint8_t* end = s->GetPixelAddress(0, height);
        past.insert(past.end(), end, end + 40);
        EXPECT_EQ(past, std::vector<uint8_t>(past.size(), 0));
      }
    }
  }
  EXPECT_EQ(maker_->CreateSurfaceToFill(Content::kFull, 0, 4), nullptr);
  EXPECT_EQ(maker_->CreateSurfaceToFill(Content::kAlpha, 4, -1), nullptr);
}

TEST_F(CanvasMakerTest, EveryRowStartsOnASixteenByteBoundary) {
  // Each create operation (the only accepted depth is 32; the alpha maker takes none), widths
  // with every remainder modulo 4 pixels, and several heights. Many surfaces are made so that
  // the allocator hands out storage at differing addresses.
  using Make = ISurface* (*)(ICanvasMaker*, int32_t, int32_t);
  const Make makers[] = {
      [](ICanvasMaker* m, int32_t w, int32_t h) { return m->CreateSurface(w, h, 32); },
      [](ICanvasMaker* m, int32_t w, int32_t h) { return m->CreatePixelSurface(w, h, 32); },
      [](ICanvasMaker* m, int32_t w, int32_t h) { return m->CreateAlphaSurface(w, h); },
  };
  for (const Make make : makers) {
    for (int32_t width = 1; width <= 21; ++width) {
      for (int32_t height : {1, 2, 3, 7}) {
        auto s = SurfacePtr::Adopt(make(maker_, width, height));
        ASSERT_NE(s, nullptr) << width << "x" << height;
        EXPECT_EQ(s->GetPitch() % 16, 0) << width;
        for (int32_t y = 0; y < height; ++y) {
          EXPECT_EQ(reinterpret_cast<uintptr_t>(s->GetPixelAddress(0, y)) % 16, 0u)
              << width << "x" << height << " row " << y;
        }
      }
    }
  }
}

TEST_F(CanvasMakerTest, ReferenceCountsAcrossThreads) {
  auto s = SurfacePtr::Adopt(maker_->CreateSurface(1, 1, 32));
  EXPECT_EQ(s->AddRef(), 2);
  EXPECT_EQ(s->Release(), 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) s->AddRef();
      for (int i = 0; i < 1000; ++i) s->Release();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s->AddRef(), 2);
  EXPECT_EQ(s->Release(), 1);
  // The last Release destroys it (ASan reports a leak otherwise) and answers 0.
  EXPECT_EQ(s.Detach()->Release(), 0);
}

TEST_F(CanvasMakerTest, SurfaceOutlivesItsMaker) {
  auto* maker = new canvasmaker::CCanvasMaker;
  ISurface* s = maker->CreateSurface(2, 2, 32);
  EXPECT_EQ(maker->Release(), 0);
  ASSERT_NE(s, nullptr);
  *s->GetPixelAddress(1, 1) = 7;
  EXPECT_EQ(*s->GetPixelAddress(1, 1), 7);
  EXPECT_EQ(s->Release(), 0);
}

TEST(GlobalCanvasMaker, CreateGetDestroy) {
  canvasmaker::DestroyCanvasMaker();
  EXPECT_EQ(canvasmaker::GetCanvasMaker(), nullptr);

  ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
  ICanvasMaker* first = canvasmaker::GetCanvasMaker();
  ASSERT_NE(first, nullptr);
  // The global holds one reference, the caller the other.
  EXPECT_EQ(first->AddRef(), 3);
  EXPECT_EQ(first->Release(), 2);
  auto s = SurfacePtr::Adopt(first->CreateSurface(1, 1, 32));
  EXPECT_NE(s, nullptr);

  // A second creation releases the first maker from the global pointer and puts a new one there.
  ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
  ICanvasMaker* second = canvasmaker::GetCanvasMaker();
  EXPECT_NE(second, first);
  EXPECT_EQ(first->Release(), 0);
  EXPECT_EQ(second->Release(), 1);

  canvasmaker::DestroyCanvasMaker();
  EXPECT_EQ(canvasmaker::GetCanvasMaker(), nullptr);
  canvasmaker::DestroyCanvasMaker();  // twice is harmless
}

}  // namespace

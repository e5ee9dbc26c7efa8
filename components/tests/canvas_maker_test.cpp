// CanvasMaker: pitch rules, row tables on 8-byte boundaries, refused sizes and depths, and the two
// lifetimes of factory A (one owner) and factory B (counted).
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/component_surfaces.h"

// A plane too large for memory must come back as null, not end the test program.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;
using testsupport::SurfacePtr;

class CanvasMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(component_.loaded());
    factoryA_ = component_.Get<ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    factoryB_ = component_.Get<ICanvasMaker>(canvasmakerdll::kCountingCanvasMakerId);
    ASSERT_NE(factoryA_, nullptr);
    ASSERT_NE(factoryB_, nullptr);
  }
  testsupport::LoadedComponent component_{"CanvasMaker"};
  ICanvasMaker* factoryA_ = nullptr;
  ICanvasMaker* factoryB_ = nullptr;
};

enum class Kind { kBoth, kWithoutAlpha, kAlphaOnly };

ISurface* Make(ICanvasMaker* maker, Kind kind, int32_t w, int32_t h, int32_t bpp) {
  switch (kind) {
    case Kind::kBoth:
      return maker->CreateSurface(w, h, bpp);
    case Kind::kWithoutAlpha:
      return maker->CreateSurfaceWithoutAlpha(w, h, bpp);
    case Kind::kAlphaOnly:
      return maker->CreateAlphaSurface(w, h);
  }
  return nullptr;
}

TEST_F(CanvasMakerTest, PitchesFollowTheRoundingRulesAndRowsAreEightByteAligned) {
  struct Case {
    Kind kind;
    int32_t w, h, bpp;
    int32_t bits, pitch, alphaPitch;
    bool pixelPlane, alphaPlane;
  };
  const Case cases[] = {
      {Kind::kBoth, 10, 3, 24, 24, 32, 16, true, true},
      {Kind::kBoth, 17, 2, 8, 8, 32, 32, true, true},
      {Kind::kAlphaOnly, 17, 2, 0, 0, 0, 24, false, true},
      {Kind::kBoth, 1, 1, 16, 16, 16, 16, true, true},
      {Kind::kBoth, 16, 1, 24, 24, 48, 16, true, true},
      {Kind::kWithoutAlpha, 11, 5, 16, 16, 32, 0, true, false},
      {Kind::kWithoutAlpha, 6, 1, 24, 24, 32, 0, true, false},
      {Kind::kAlphaOnly, 8, 4, 0, 0, 0, 8, false, true},
      {Kind::kAlphaOnly, 1, 1, 0, 0, 0, 8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "w " << c.w << " h " << c.h << " bpp " << c.bpp << " kind " << int(c.kind));
    SurfacePtr s(Make(factoryA_, c.kind, c.w, c.h, c.bpp));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetWidth(), c.w);
    EXPECT_EQ(s->GetHeight(), c.h);
    EXPECT_EQ(s->GetBitsPerPixel(), c.bits);
    EXPECT_EQ(s->GetPitch(), c.pitch);
    EXPECT_EQ(s->GetAlphaPitch(), c.alphaPitch);
    EXPECT_EQ(s->HasPixelPlane(), c.pixelPlane);
    EXPECT_EQ(s->HasAlphaPlane(), c.alphaPlane);
    for (int32_t y = 0; y < c.h; ++y) {
      if (c.pixelPlane) {
        uint8_t* row = s->GetPixelAddress(0, y);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(row) % 8, 0u);
        EXPECT_EQ(row, s->GetPixelAddress(0, 0) + ptrdiff_t(y) * c.pitch);
        EXPECT_EQ(s->GetPixelAddress(c.w - 1, y), row + (c.w - 1) * c.bits / 8);
        // Every byte of the row is the surface's to write (the sanitizer sees an overrun).
        std::memset(row, 0xA5, size_t(c.pitch));
      }
      if (c.alphaPlane) {
        uint8_t* row = s->GetAlphaAddress(0, y);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(row) % 8, 0u);
        EXPECT_EQ(row, s->GetAlphaAddress(0, 0) + ptrdiff_t(y) * c.alphaPitch);
        EXPECT_EQ(s->GetAlphaAddress(c.w - 1, y), row + c.w - 1);
        std::memset(row, 0x5A, size_t(c.alphaPitch));
      }
    }
  }
}

TEST_F(CanvasMakerTest, RefusesDepthsSizesAndPlanesItCannotMake) {
  struct Case {
    Kind kind;
    int32_t w, h, bpp;
  };
  const Case cases[] = {
      {Kind::kBoth, 4, 4, 32},
      {Kind::kBoth, 4, 4, 0},
      {Kind::kWithoutAlpha, 4, 4, 15},
      {Kind::kBoth, 0, 4, 24},
      {Kind::kBoth, 4, 0, 24},
      {Kind::kWithoutAlpha, -1, 4, 8},
      {Kind::kAlphaOnly, 0, 1, 0},
      {Kind::kAlphaOnly, 1, -5, 0},
      // A row wider than an int32 pitch can hold.
      {Kind::kBoth, 0x7FFFFFFF, 1, 24},
      {Kind::kWithoutAlpha, 0x40000000, 1, 16},
      // Planes larger than memory: the allocation fails and the partial surface is freed.
      {Kind::kBoth, 0x2AAAAAA0, 0x7FFFFFFF, 24},
      {Kind::kAlphaOnly, 0x7FFFFFF0, 0x7FFFFFFF, 0},
  };
  for (ICanvasMaker* maker : {factoryA_, factoryB_}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "w " << c.w << " h " << c.h << " bpp " << c.bpp);
      EXPECT_EQ(Make(maker, c.kind, c.w, c.h, c.bpp), nullptr);
    }
  }
}

TEST_F(CanvasMakerTest, FactoryBSurfacesCountReferencesAndFactoryASurfacesHaveOneOwner) {
  ISurface* counted = factoryB_->CreateSurface(4, 4, 24);
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(counted->AddRef(), 2);
  EXPECT_EQ(counted->Release(), 1);
  EXPECT_EQ(counted->GetWidth(), 4);  // still alive
  EXPECT_EQ(counted->Release(), 0);   // destroyed here (the sanitizer sees a later use or a leak)

  ISurface* owned = factoryA_->CreateSurface(4, 4, 24);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->AddRef(), 1);
  EXPECT_EQ(owned->AddRef(), 1);
  EXPECT_EQ(owned->Release(), 0);  // destroyed by the first Release whatever AddRef did
}

TEST_F(CanvasMakerTest, EachFactoryKeepsItsOwnFlagWhicheverWasAskedLast) {
  EXPECT_NE(static_cast<void*>(factoryA_), static_cast<void*>(factoryB_));
  // Asking for B, then A, then B by its second ID: each factory still makes its own kind.
  ICanvasMaker* b2 = component_.Get<ICanvasMaker>(canvasmakerdll::kCountingCanvasMakerId2);
  EXPECT_EQ(b2, factoryB_);
  EXPECT_EQ(component_.Get<ICanvasMaker>(canvasmakerdll::kCanvasMakerId), factoryA_);
  ISurface* fromB = factoryB_->CreateAlphaSurface(3, 3);
  ISurface* fromA = factoryA_->CreateSurfaceWithoutAlpha(3, 3, 8);
  ASSERT_NE(fromB, nullptr);
  ASSERT_NE(fromA, nullptr);
  EXPECT_EQ(fromB->AddRef(), 2);
  EXPECT_EQ(fromA->AddRef(), 1);
  EXPECT_EQ(fromB->Release(), 1);
  EXPECT_EQ(fromB->Release(), 0);
  EXPECT_EQ(fromA->Release(), 0);
}

TEST_F(CanvasMakerTest, ASixteenBitAddressIsTheRowPlusTwiceX) {
  SurfacePtr s(factoryA_->CreateSurface(9, 3, 16));
  ASSERT_TRUE(s);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 9; ++x) {
      EXPECT_EQ(s->GetPixelAddress(x, y), s->GetPixelAddress(0, y) + 2 * x);
      EXPECT_EQ(s->GetAlphaAddress(x, y), s->GetAlphaAddress(0, y) + x);
    }
  }
}

}  // namespace

// The world of an in-process ClassicStage test: the components it binds, loaded as a host loads
// them, and the test host.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/tests/pictures.h"
#include "legacy/classicstage/tests/test_host.h"
#include "tests/support/component_surfaces.h"

namespace classicstagetest {

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvas_.loaded());
    ASSERT_TRUE(graph_.loaded());
    ASSERT_TRUE(reader_.loaded());
  }
  // The library's unload, while the components it bound are still loaded.
  void TearDown() override {
    classicstage::Unload();
    delete host_.screen;
    host_.screen = nullptr;
  }

  // Gives the host a 24-bit screen of w x h (before Init).
  void AttachScreen(int32_t w, int32_t h) {
    auto* maker = canvas_.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    ASSERT_NE(maker, nullptr);
    canvasmakerdll::ISurface* s = maker->CreateSurfaceWithoutAlpha(w, h, 24);
    ASSERT_NE(s, nullptr);
    host_.screen = new HostScreen(s);
  }

  // CanvasMaker first: ImageReader binds it.
  testsupport::LoadedComponent canvas_{"CanvasMaker"};
  testsupport::LoadedComponent graph_{"Graph"};
  testsupport::LoadedComponent reader_{"ImageReader"};
  // The wave tables are read through it.
  testsupport::LoadedComponent picplugin_{"PicPlugin"};
  TestHost host_;
};

// A CG as the library reads it, released at the end of the scope.
struct HeldCG {
  explicit HeldCG(int32_t n) : surface(classicstage::QueryCG(n, &rect)) {}
  ~HeldCG() {
    if (surface != nullptr) surface->Release();
  }
  HeldCG(const HeldCG&) = delete;
  HeldCG& operator=(const HeldCG&) = delete;
  classicstage::ISurface* operator->() const { return surface; }

  classicstage::OpaqueRect rect;
  classicstage::ISurface* surface;
};

template <class S>
Bgr PixelAt(S* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return {p[0], p[1], p[2]};
}

template <class S>
uint8_t AlphaAt(S* s, int32_t x, int32_t y) {
  return *s->GetAlphaAddress(x, y);
}

}  // namespace classicstagetest

// A started CG manager for tests: the fake main system of the VM harness (its temporary game
// folder is the base folder, code name "code.plb"), the canvas maker, the image reader, the
// archive factory and the manager, torn down in the engine's order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/kpa_factory.h"
#include "image/canvas_maker.h"
#include "image/cg_manager.h"
#include "image/image_reader.h"
#include "image/tests/cg_test_pictures.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/vm_harness.h"

namespace imagetest {

class CGManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    ASSERT_TRUE(kpafactory::CreateKPAFactory());
  }
  void TearDown() override {
    cgmanager::DestroyCGManager();
    kpafactory::DestroyKPAFactory();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }

  // Makes and initialises the global manager.
  cgmanager::CCGManager* Start(bool debugMode = false) {
    vm_.host().debugMode = debugMode;
    EXPECT_TRUE(cgmanager::CreateCGManager());
    EXPECT_TRUE(cgmanager::InitCGManager());
    return cgmanager::GetCGManager();
  }

  // codeCG.kpa in the game folder, entries (name, bytes).
  void WriteArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    testsupport::KPAArchiveDesc desc;
    for (const auto& [name, bytes] : entries) desc.entries.push_back({name, CgAsText(bytes)});
    vm_.dir().WriteFile("codeCG.kpa", testsupport::BuildKPA(desc));
  }
  // A file in DebugData/01_First/CG (first) or DebugData/02_Last/CG, host-relative name.
  void WriteLoose(bool first, const std::string& relative, const std::vector<uint8_t>& bytes) {
    vm_.dir().WriteFile(
        std::string(first ? "DebugData/01_First/CG/" : "DebugData/02_Last/CG/") + relative,
        CgAsText(bytes));
  }

  brelvm::testing::VMHarness vm_;
};

// The R, G, B, A bytes of pixel (x, y).
inline std::vector<uint8_t> CgPixelAt(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace imagetest

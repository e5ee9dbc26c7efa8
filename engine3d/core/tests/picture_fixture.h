// What the 3D picture tests share: a resource manager in debug mode over a temporary game folder,
// with the engine's canvas maker, graph and image reader, and picture files written at test time
// (PNG through libpng, 8-bit BMP laid down field by field) as loose files or archive entries.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/host_interfaces.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/png_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zrc_writer.h"

namespace engine3dtest {

using Rgba = std::array<uint8_t, 4>;

// An RGB (alpha = false) or RGBA PNG of the given pixels, row by row.
inline std::vector<uint8_t> Png(int32_t width, int32_t height, const std::vector<Rgba>& pixels,
                                bool alpha) {
  testsupport::PngDesc desc;
  desc.width = width;
  desc.height = height;
  desc.colourType = alpha ? 6 : 2;
  for (const Rgba& p : pixels)
    desc.rows.insert(desc.rows.end(), p.begin(), p.begin() + (alpha ? 4 : 3));
  return testsupport::PngFile(desc);
}

// A PNG of one colour.
inline std::vector<uint8_t> PlainPng(int32_t width, int32_t height, Rgba colour = {1, 2, 3, 255}) {
  return Png(width, height, std::vector<Rgba>(size_t(width) * size_t(height), colour), false);
}

// An 8-bit BMP (an alpha map to the decoder) of the given values, row by row from the top.
inline std::vector<uint8_t> Bmp8(int32_t width, int32_t height,
                                 const std::vector<uint8_t>& values) {
  testsupport::BmpDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = 8;
  desc.tableEntries = 256;
  const int32_t stride = (width + 3) & ~3;
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < stride; ++x) {
      desc.pixels.push_back(x < width ? values[size_t(y * width + x)] : 0);
    }
  }
  return testsupport::BmpFile(desc);
}

inline Rgba PixelAt(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return {p[0], p[1], p[2], p[3]};
}

inline std::vector<Rgba> AllPixels(ISurface* s) {
  std::vector<Rgba> out;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    for (int32_t x = 0; x < s->GetWidth(); ++x) out.push_back(PixelAt(s, x, y));
  }
  return out;
}

class DebugModeOn : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

class PictureTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    maker_ = common::AdoptRef(canvasmaker::GetCanvasMaker());
    reader_ = common::AdoptRef(imagereader::GetImageReader());
    ASSERT_NE(maker_, nullptr);
    ASSERT_NE(reader_, nullptr);
    // No main thread: every report waits in the queue, where the tests read it.
    teskengine::ResetErrorLogMainThread();
    teskengine::TakeQueuedErrors();
    teskengine::ForgetReportedOnce();
  }
  void TearDown() override {
    manager_.reset();
    reader_.reset();
    maker_.reset();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
    teskengine::TakeQueuedErrors();
    teskengine::ForgetReportedOnce();
  }

  // A loose file under the 3D folder ('\' in the name stands for a folder).
  void Loose(std::string name, const std::vector<uint8_t>& bytes) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    dir_.WriteFile("DebugData/3D/" + name, std::string(bytes.begin(), bytes.end()));
  }
  void Archive(const std::vector<testsupport::ZRCEntryDesc>& entries) {
    testsupport::ZRCArchiveDesc desc;
    desc.entries = entries;
    const std::vector<uint8_t> bytes = testsupport::BuildZRC(desc);
    dir_.WriteFile("Data/3DData.red", std::string(bytes.begin(), bytes.end()));
  }
  static testsupport::ZRCEntryDesc Entry(const std::string& name,
                                         const std::vector<uint8_t>& bytes) {
    return {name, std::string(bytes.begin(), bytes.end())};
  }
  // Makes the manager (after the files are written, so that it finds the archive).
  teskengine::CResourceManager& Open() {
    manager_ = std::make_unique<teskengine::CResourceManager>(maker_.get(), &graph_, reader_.get(),
                                                              &debug_);
    EXPECT_TRUE(manager_->Open(dir_.engine(), dir_.engine() + "\\DebugData\\3D\\"));
    return *manager_;
  }
  std::vector<std::string> Errors() { return teskengine::TakeQueuedErrors(); }

  testsupport::TempDir dir_;
  DebugModeOn debug_;
  graph::CGraph graph_;
  common::Ref<ICanvasMaker> maker_;
  common::Ref<IImageReader> reader_;
  std::unique_ptr<teskengine::CResourceManager> manager_;
};

}  // namespace engine3dtest

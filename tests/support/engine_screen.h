// Helpers of the tests and benchmarks that draw a 3D engine on the game screen and read the frame
// back: a flat unlit plate model in one colour, the game's 3D archive holding it, where the
// default camera puts a point, the read-back pixel, and the frame taken once the engine settled.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "foundation/surface.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"
#include "tests/support/zrc_writer.h"

namespace enginescreen {

constexpr uint32_t kModelARGB = 0xFF3366CCu;
constexpr uint32_t kModelRGBA = 0x3366CCFFu;  // as the read-back gives it

// A flat rectangle of half sides hx, hy about the model's origin, both-sided and unlit, in one
// vertex colour.
inline testsupport::PolDesc Rectangle(float hx, float hy) {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  d.objects = {testsupport::FlatPlate("plate(both)(nolighting)", 0.0f, 0.0f, 0.0f, hx, hy,
                                      kModelARGB, teskengine::CPolyData::kPOLScale)};
  return d;
}

// "Data\3DData.red" of the game folder with the model "plate" and any further entries (archive
// name, bytes).
inline void WriteArchive(testsupport::TeskHarness& h, float hx, float hy,
                         std::vector<std::pair<std::string, std::string>> more = {}) {
  const std::vector<uint8_t> pol = testsupport::WritePol(Rectangle(hx, hy));
  testsupport::ZRCArchiveDesc archive;
  // No property file: the model has none.
  archive.entries = {{"plate\\plate.pol", std::string(pol.begin(), pol.end())}};
  for (auto& entry : more) archive.entries.push_back({entry.first, std::move(entry.second)});
  const std::vector<uint8_t> bytes = testsupport::BuildZRC(archive);
  h.world().dir().WriteFile("Data/3DData.red", std::string(bytes.begin(), bytes.end()));
}

// The engine's default camera stands at the origin looking along +Z with a 45-degree horizontal
// view over an 800 x 600 viewport at the screen's top left: a point (x, y, z) lies at pixel
// (400 + k x, 300 - k y) with k = 400 / (z tan 22.5°).
struct Screen {
  explicit Screen(float z) : k(400.0 / (double(z) * std::tan(22.5 * 3.14159265358979 / 180.0))) {}
  int32_t X(double x) const { return int32_t(std::floor(400.0 + k * x)); }
  int32_t Y(double y) const { return int32_t(std::floor(300.0 - k * y)); }
  double k;
};

inline uint32_t Pixel(ISurface* frame, int32_t x, int32_t y) {
  const uint8_t* p = frame->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0xFFu;
}

// Frames until the engine has nothing left to load (the worker emptied after each), then one
// more; the last frame, or null.
inline ISurface* SettledFrame(testsupport::TeskHarness& h, int32_t engine,
                              const std::function<void()>& queue) {
  int32_t quiet = 0;
  for (int i = 0; i < 100; ++i) {
    h.world().host().time += 16;
    queue();
    ISurface* frame = h.Frame();
    h.app().GetWorker().WaitAll();
    if (frame == nullptr) return nullptr;
    quiet = h.app().GetEngine(engine)->IsLoading() ? 0 : quiet + 1;
    if (quiet >= 3) return frame;
    frame->Release();
  }
  return nullptr;
}

// The script steps that make a 3D layer part (538, 539), switch its engine to draw mode 1 and
// load the model `name` as an instance of `type` placed at (x, y, z); the engine index is kept
// as "engine" and the instance number as "n".
inline testsupport::PartsScript& PlaceModel(testsupport::PartsScript& s, int32_t type,
                                            const char* name, float x, float y, float z) {
  using testsupport::PartsArg;
  return s.Store("made", 538, {7, 1})
      .Store("engine", 539, {7, 1})
      .StoreFrom("TeskEngine", "drawn", 224, {PartsArg::Value("engine"), 1})
      .StoreFrom("TeskEngine", "n", 4, {PartsArg::Value("engine")})
      .StoreFrom("TeskEngine", "typed", 10,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), type})
      .StoreFrom("TeskEngine", "loaded", 6,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), PartsArg::Text(name)})
      .StoreFrom("TeskEngine", "placed", 11,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), x, y, z});
}

// The plate as a type-1 instance placed at (x, y, z), as above.
inline testsupport::PartsScript& PlacePlate(testsupport::PartsScript& s, float x, float y,
                                            float z) {
  return PlaceModel(s, 1, "plate", x, y, z);
}

}  // namespace enginescreen

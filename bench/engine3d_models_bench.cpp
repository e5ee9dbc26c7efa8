// POL models against plain peers in the same run, on one 100,000-corner model (a 130 x 130 grid
// of skinned vertices, two faces per cell, smooth normals shared by each vertex's corners):
// - the POL read against copying the same bytes into plain vertex and face arrays with memcpy
//   (the reader's own overhead), and the read of the same model with its faces out of height
//   order (the sort the reader skips for faces in order);
// - the polygon-data build (read included) against the read alone;
// - the build with the linear normal-key walk against the build with the hashed search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "engine3d/core/model/poly_data.h"
#include "tests/support/pol_writer.h"

namespace {

constexpr int kCells = 130;

struct Model {
  std::vector<uint8_t> bytes;
  size_t vertices = 0, faces = 0;
  size_t vertexOffset = 0, faceOffset = 0;  // where the vertex and face records start
};

// `reversed`: the faces written from the top row down, so that the reader has to sort them.
Model MakeGrid(bool reversed) {
  {
    testsupport::PolDesc d;
    d.materials = {{"m"}};
    d.bones = {{"root", 1}, {"a", 2, 1}, {"b", 3, 2}};
    testsupport::PolObjectDesc o;
    o.name = "grid";
    const int side = kCells + 1;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        o.vertices.push_back({float(x), float(y), 0, {{1 + (x % 3), 0.75f}, {1 + (y % 3), 0.25f}}});
        o.uv1.push_back({float(x) / side, -float(y) / side});
      }
    }
    auto normal = [](int v, float out[3]) {
      out[0] = float(v % 7) * 0.1f;
      out[1] = float(v % 5) * 0.1f;
      out[2] = 1.0f;
    };
    for (int y = 0; y < kCells; ++y) {
      for (int x = 0; x < kCells; ++x) {
        const uint32_t a = uint32_t(y * side + x), b = a + 1, c = a + uint32_t(side), e = c + 1;
        for (const auto& tri : {std::array<uint32_t, 3>{a, b, e}, std::array<uint32_t, 3>{a, e, c}}) {
          testsupport::PolFaceDesc f;
          for (int k = 0; k < 3; ++k) {
            f.vertex[k] = f.uv1[k] = tri[size_t(k)];
            normal(int(tri[size_t(k)]), f.normal[k]);
          }
          o.faces.push_back(f);
        }
      }
    }
    if (reversed) std::reverse(o.faces.begin(), o.faces.end());
    d.objects = {o};
    Model m;
    m.bytes = testsupport::WritePol(d);
    m.vertices = o.vertices.size();
    m.faces = o.faces.size();
    // Header "POL\0" + version, one material (name, flag, no textures, no children), one slot
    // with its marker, the object's name, material and vertex count.
    m.vertexOffset = 4 + 4 + 4 + (2 + 4 + 4 + 4) + 4 + 4 + 5 + 4 + 4;
    const size_t vertexBytes = 12 + 2 + 2 * 6;
    m.faceOffset = m.vertexOffset + m.vertices * vertexBytes + 4 + o.uv1.size() * 8 + 4 + 4 +
                   4 + 4 + 4 + 4;
    return m;
  }
}

const Model& GridModel() {
  static const Model model = MakeGrid(false);
  return model;
}

void BM_PolRead(benchmark::State& state) {
  const Model& m = GridModel();
  for (auto _ : state) {
    teskengine::CPOLData pol;
    pol.scale = teskengine::CPolyData::kPOLScale;
    if (!pol.Load(m.bytes.data(), m.bytes.size())) state.SkipWithError("refused");
    benchmark::DoNotOptimize(pol.objects.data());
  }
  state.counters["corners"] = double(m.faces * 3);
}

void BM_PolReadUnordered(benchmark::State& state) {
  static const Model m = MakeGrid(true);
  for (auto _ : state) {
    teskengine::CPOLData pol;
    if (!pol.Load(m.bytes.data(), m.bytes.size())) state.SkipWithError("refused");
    benchmark::DoNotOptimize(pol.objects.data());
  }
}

// The same bytes into plain arrays: one record per vertex and per face, copied as they lie.
void BM_PlainCopy(benchmark::State& state) {
  const Model& m = GridModel();
  constexpr size_t kVertexBytes = 26, kFaceBytes = 76;
  for (auto _ : state) {
    std::vector<uint8_t> vertices(m.vertices * kVertexBytes), faces(m.faces * kFaceBytes);
    std::memcpy(vertices.data(), m.bytes.data() + m.vertexOffset, vertices.size());
    std::memcpy(faces.data(), m.bytes.data() + m.faceOffset, faces.size());
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(faces.data());
  }
}

struct Releaser {
  void operator()(teskengine::CPolyData* d) const { d->Release(); }
};

void Build(benchmark::State& state, bool linear) {
  const Model& m = GridModel();
  for (auto _ : state) {
    std::unique_ptr<teskengine::CPolyData, Releaser> data(
        new teskengine::CPolyData("grid", nullptr, nullptr));
    data->UseLinearNormalSearch(linear);
    if (!data->Load(m.bytes.data(), m.bytes.size(), nullptr, 0, "grid.pol", nullptr, nullptr,
                    false)) {
      state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(data->meshes.data());
  }
  teskengine::TakeQueuedErrors();
}

void BM_PolyBuild(benchmark::State& state) { Build(state, false); }
void BM_PolyBuildLinearNormalKeys(benchmark::State& state) { Build(state, true); }

BENCHMARK(BM_PolRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolReadUnordered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyBuildLinearNormalKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// Models on the GPU against plain peers in the same run, on one 100,000-corner POL (a 130 x 130
// grid, two faces per cell, every corner with its own normal, so each position's corners
// differ only where the grid's faces meet), on Mesa's software rasteriser headless:
// - the whole load: the file read, the polygon-data build, the face packs with corner merging,
//   the vertex and index writing and both uploads, against reading the same file and uploading
//   one vertex buffer of the model's vertex and index bytes; and each step alone, to show where
//   the time goes;
// - corner merging (the ordered map of the upload list) against a std::unordered_map remap of
//   the same corners written here;
// - writing the 88-byte upload list against memcpy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/headless_renderer.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/face_pack.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/render_material.h"
#include "tests/support/pol_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives 130 x 130 x 2 faces x 3 corners = 101,400 corners over 131 x 131 = 17,161 positions. With
// two normals per position at most 34,322 corners stay different, which fits the 16-bit indices
// written below; a larger grid has to stay within 65,536 stored vertices.
constexpr int kCells = 130;

std::vector<uint8_t> GridPol() {
  testsupport::PolDesc d;
  d.materials = {{"m"}};
  testsupport::PolObjectDesc o;
  o.name = "grid";
  const int side = kCells + 1;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      o.vertices.push_back({float(x), float(y), 0});
      // Pushed in step with the vertices, so one index serves both lists. Dividing by side (131)
      // rather than kCells keeps u within 0..130/131 and v within -130/131..0.
      o.uv1.push_back({float(x) / side, -float(y) / side});
    }
  }
  for (int y = 0; y < kCells; ++y) {
    for (int x = 0; x < kCells; ++x) {
      // The cell's four positions, row by row: cell (0, 0) has a = 0, b = 1, c = 131 and e = 132.
      // Both faces share the diagonal a-e, so a and e appear once with each normal.
      const uint32_t a = uint32_t(y * side + x), b = a + 1, c = a + uint32_t(side), e = c + 1;
      int k = 0;
      for (const auto& tri : {std::array<uint32_t, 3>{a, b, e}, std::array<uint32_t, 3>{a, e, c}}) {
        testsupport::PolFaceDesc f;
        for (int i = 0; i < 3; ++i) {
          f.vertex[i] = f.uv1[i] = tri[size_t(i)];
          f.normal[i][0] = float(k) * 0.1f;  // the cell's two faces lean apart
          f.normal[i][2] = 1.0f;
        }
        ++k;
        o.faces.push_back(f);
      }
    }
  }
  d.objects = {o};
  return testsupport::WritePol(d);
}

// The polygon data is given up through Release() and not delete, so DataPtr holds one reference
// and drops it on every exit path.
struct DataRelease {
  void operator()(teskengine::CPolyData* d) const { d->Release(); }
};
using DataPtr = std::unique_ptr<teskengine::CPolyData, DataRelease>;

// The model that the benchmarks share, built once. The renderer is declared first, so it exists
// before everything else here and is destroyed last; the meshes go before the materials, surfaces
// and data they were built from. A failed load leaves data null, which the load and upload
// benchmarks test before they start timing.
struct Shared {
  Shared() : bytes(GridPol()) {
    // The file holds the same bytes as the vector, so the runs that read from disk and the steps
    // that start from memory work on the same model. The iterator constructor keeps zero bytes
    // that a C string would cut at.
    dir.WriteFile("grid.pol", std::string(bytes.begin(), bytes.end()));
    path = dir.HostPath("grid.pol");
    data = Build(bytes);
    if (data && materials.Build(*data, &surfaces)) meshes.Build(*data, materials, false, false);
  }
  // Makes new polygon data on each call and returns null when the load fails; the half-loaded data
  // is then released by d on the way out.
  static DataPtr Build(const std::vector<uint8_t>& pol) {
    DataPtr d(new teskengine::CPolyData("grid", nullptr, nullptr));
    if (!d->Load(pol.data(), pol.size(), nullptr, 0, "grid.pol", nullptr, nullptr, true)) {
      return nullptr;
    }
    return d;
  }
  benchrender::HeadlessRenderer renderer{"mesh upload bench", 64, 64};
  std::vector<uint8_t> bytes;
  testsupport::TempDir dir;
  std::string path;
  DataPtr data;
  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  teskengine::CMeshList meshes;
};

// Built on the first call. The benchmarks call this before their timed loop, so the setup is not
// part of any measured pass.
Shared& Get() {
  static Shared shared;
  return shared;
}

// Takes the size by seeking to the end, then reads everything in one call. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  std::fseek(file, 0, SEEK_END);
  out.resize(size_t(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  // A short read gives an empty result, so callers never get part of a file.
  if (std::fread(out.data(), 1, out.size(), file) != out.size()) out.clear();
  std::fclose(file);
  return out;
}

// Counts corners before merging, three per face. It dereferences the shared data, so the model
// must have loaded.
int64_t Corners() {
  int64_t corners = 0;
  for (const auto& mesh : Get().data->meshes) corners += int64_t(mesh->faces.size()) * 3;
  return corners;
}

// ---- the whole load and its steps

void BM_ModelLoadToGpu(benchmark::State& state) {
  Shared& s = Get();
  if (!s.renderer.ok || !s.data) return state.SkipWithError("no renderer or model");
  for (auto _ : state) {
    const std::vector<uint8_t> file = ReadFile(s.path);
    DataPtr data = Shared::Build(file);
    // AdoptRef takes over the reference that new creates, so the object is released at the end of
    // each pass. It is declared after data and so goes first; both releases fall inside the
    // measured time.
    auto object = common::AdoptRef(new teskengine::CPolyObject);
    // The order matters: the null test on data keeps a failed load out of Build, and device
    // objects are created only from an object that was built.
    if (!data || !object->Build(data.get(), false, &s.surfaces) ||
        !object->CreateDeviceObjects(s.renderer.engine)) {
      return state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(object->vertexBuffer());
  }
  state.counters["corners"] = double(Corners());
}
BENCHMARK(BM_ModelLoadToGpu)->Unit(benchmark::kMillisecond);

void BM_ReadAndUploadOneBuffer(benchmark::State& state) {
  Shared& s = Get();
  if (!s.renderer.ok || !s.data) return state.SkipWithError("no renderer or model");
  // 88 bytes for each merged vertex plus 2 bytes for each 16-bit index. GetNumofVertex() serves as
  // the index count, one per face corner, and not as the merged vertex count.
  const size_t gpuBytes = size_t(s.meshes.vertexList().GetCount()) * 88 +
                          size_t(s.meshes.GetNumofVertex()) * 2;
  // Rounds up to whole 88-byte vertices, as the buffer is created by vertex count: 100 bytes would
  // give (100 + 87) / 88 = 2 vertices. The block is therefore up to 87 bytes larger than the bytes
  // counter reports.
  const int32_t count = int32_t((gpuBytes + 87) / 88);
  std::vector<uint8_t> block(size_t(count) * 88);
  for (auto _ : state) {
    const std::vector<uint8_t> file = ReadFile(s.path);
    // Repeats the file's bytes until the block is full and clips the last copy to the space left,
    // so the data uploaded is the data just read.
    for (size_t at = 0; at < block.size(); at += file.size()) {
      std::memcpy(block.data() + at, file.data(), std::min(file.size(), block.size() - at));
    }
    IVertexBuffer* buffer = s.renderer.engine->CreateVertexBuffer();
    if (!buffer->CreateWithData(count, teskengine::kWriteVertexKinds, 10, block.data())) {
      buffer->Release();
      return state.SkipWithError("upload failed");
    }
    buffer->Release();
  }
  state.counters["bytes"] = double(gpuBytes);
}
BENCHMARK(BM_ReadAndUploadOneBuffer)->Unit(benchmark::kMillisecond);

void BM_LoadStepPolygonData(benchmark::State& state) {
  Shared& s = Get();
  for (auto _ : state) {
    // Starts from the bytes in memory, which leaves the file read out of this step; releasing the
    // data at the end of the pass is counted.
    DataPtr data = Shared::Build(s.bytes);
    benchmark::DoNotOptimize(data.get());
  }
}
BENCHMARK(BM_LoadStepPolygonData)->Unit(benchmark::kMillisecond);

void BM_LoadStepFacePacks(benchmark::State& state) {
  Shared& s = Get();
  for (auto _ : state) {
    // A new list each pass over the shared data and materials, so only the packing and merging are
    // repeated, along with freeing the list.
    teskengine::CMeshList list;
    if (!list.Build(*s.data, s.materials, false, false)) return state.SkipWithError("build");
    benchmark::DoNotOptimize(list.vertexList().GetCount());
  }
}
BENCHMARK(BM_LoadStepFacePacks)->Unit(benchmark::kMillisecond);

void BM_LoadStepWriteAndUpload(benchmark::State& state) {
  Shared& s = Get();
  if (!s.renderer.ok || !s.data) return state.SkipWithError("no renderer or model");
  const teskengine::CWriteVertexList& list = s.meshes.vertexList();
  for (auto _ : state) {
    // Both arrays are allocated and zero-filled inside the pass, so this step counts that cost as
    // well as the writing and the uploads.
    std::vector<uint8_t> vertices(size_t(list.GetCount()) * 88);
    list.Write(vertices.data(), *s.data, false, false, false, false);
    std::vector<uint16_t> indices(size_t(s.meshes.GetNumofVertex()));
    s.meshes.WriteIndices16(indices.data());
    IVertexBuffer* vb = s.renderer.engine->CreateVertexBuffer();
    IIndexBuffer* ib = s.renderer.engine->CreateIndexBuffer();
    const bool ok = vb->CreateWithData(list.GetCount(), teskengine::kWriteVertexKinds, 10,
                                       vertices.data()) &&
                    ib->CreateWithData(int32_t(indices.size()), false, indices.data());
    // Both buffers are released before ok is looked at, so the early return on failure leaves
    // neither behind.
    vb->Release();
    ib->Release();
    if (!ok) return state.SkipWithError("upload failed");
  }
}
BENCHMARK(BM_LoadStepWriteAndUpload)->Unit(benchmark::kMillisecond);

// ---- corner merging

void BM_CornerMergeOrderedMap(benchmark::State& state) {
  Shared& s = Get();
  for (auto _ : state) {
    // Merges again in the shared mesh list itself, so the benchmarks that run later read the
    // upload list left by the last pass.
    s.meshes.WriteVertices();
    benchmark::DoNotOptimize(s.meshes.vertexList().GetCount());
  }
  state.counters["stored"] = double(s.meshes.vertexList().GetCount());
}
BENCHMARK(BM_CornerMergeOrderedMap)->Unit(benchmark::kMillisecond);

// The same corners through a hash map keyed by the fields the order compares.
struct CornerKey {
  // Borrowed: the key points into the face packs of the shared meshes, which must stay unchanged
  // while a map holds it.
  const teskengine::CWriteVertex* v;
  // Compares contents through the pointers, so corners of different faces match when their
  // indices, colour, texture coordinates and bones agree.
  bool operator==(const CornerKey& o) const {
    const teskengine::CPolyVertex& a = *v->corner;
    const teskengine::CPolyVertex& b = *o.v->corner;
    return a.positionIndex == b.positionIndex && a.normalIndex == b.normalIndex &&
           a.colour == b.colour && a.cornerByte == b.cornerByte && a.uv1[0] == b.uv1[0] &&
           a.uv1[1] == b.uv1[1] && a.uv2[0] == b.uv2[0] && a.uv2[1] == b.uv2[1] &&
           a.uv3[0] == b.uv3[0] && a.uv3[1] == b.uv3[1] && v->bones == o.v->bones;
  }
};
struct CornerHash {
  size_t operator()(const CornerKey& k) const {
    const teskengine::CPolyVertex& c = *k.v->corner;
    // The cast through uint32_t stops a negative index from being sign-extended over the upper 32
    // bits.
    uint64_t h = uint64_t(uint32_t(c.positionIndex)) * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](uint32_t w) { h = (h ^ w) * 0xC2B2AE3D27D4EB4Full; };
    mix(uint32_t(c.normalIndex));
    mix(c.colour);
    mix(c.cornerByte);
    for (const float* f : {c.uv1, c.uv2, c.uv3}) {
      uint32_t bits[2];
      // Takes the bit patterns of the two floats by copying, since reading them through an integer
      // pointer would break the aliasing rules.
      std::memcpy(bits, f, 8);
      mix(bits[0]);
      mix(bits[1]);
    }
    for (int32_t b : k.v->bones) mix(uint32_t(b));
    // Multiplication carries differences only towards higher bits; the shift folds the upper bits
    // back into the lower ones, on which a bucket choice may depend.
    return size_t(h ^ (h >> 29));
  }
};

void BM_CornerMergeUnorderedMap(benchmark::State& state) {
  Shared& s = Get();
  // Gathered before timing, mesh by mesh and face by face, so the loop measures only the remap.
  std::vector<const teskengine::CWriteVertex*> corners;
  for (const teskengine::CMesh* mesh : s.meshes.meshes()) {
    for (const teskengine::CFace& face : mesh->facePack.faces()) {
      for (const teskengine::CWriteVertex& c : face.corners) corners.push_back(&c);
    }
  }
  size_t stored = 0;
  for (auto _ : state) {
    // The map and both vectors start new in every pass with nothing reserved for the map or the
    // vertices, so growth, rehashing and freeing are part of the time.
    std::unordered_map<CornerKey, int32_t, CornerHash> index;
    std::vector<teskengine::CWriteVertex> vertices;
    std::vector<int32_t> remap(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
      // The index offered is the one the corner would get if new; for a known corner emplace keeps
      // the earlier entry. Corners A, B, A give remap 0, 1, 0 and two stored vertices.
      const auto [it, added] = index.emplace(CornerKey{corners[i]}, int32_t(vertices.size()));
      if (added) vertices.push_back(*corners[i]);
      remap[i] = it->second;
    }
    stored = vertices.size();
    benchmark::DoNotOptimize(remap.data());
  }
  state.counters["stored"] = double(stored);
}
BENCHMARK(BM_CornerMergeUnorderedMap)->Unit(benchmark::kMillisecond);

// ---- the upload list

void BM_WriteUploadList(benchmark::State& state) {
  Shared& s = Get();
  const teskengine::CWriteVertexList& list = s.meshes.vertexList();
  // Allocated once outside the loop, so only the writing is timed, unlike in
  // BM_LoadStepWriteAndUpload.
  std::vector<uint8_t> out(size_t(list.GetCount()) * 88);
  for (auto _ : state) {
    list.Write(out.data(), *s.data, true, true, true, true);
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the written memory as read, so that it cannot drop the writes of a
    // pass that the next one overwrites.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_WriteUploadList)->Unit(benchmark::kMicrosecond);

void BM_MemcpySameBytes(benchmark::State& state) {
  Shared& s = Get();
  // The same byte count as BM_WriteUploadList, also with buffers made before the loop, so the two
  // throughput figures compare directly.
  const size_t size = size_t(s.meshes.vertexList().GetCount()) * 88;
  std::vector<uint8_t> in(size, 0x5A), out(size);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), size);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

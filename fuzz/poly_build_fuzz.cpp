// Builds polygon data from arbitrary files (the POL reader's gate first) with an arbitrary PRP
// text taken from the input's tail, merging on, then walks the queries. No textures load: there
// is no texture manager, so a named texture fails the build as a missing one would.
// Seeds: models from the tests' POL writer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/pol_writer.h"
#include "tests/support/poly_compare.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<std::vector<uint8_t>> seeds;
  for (int32_t version : {1, 5}) {
    testsupport::PolDesc d;
    d.version = version;
    d.materials = {{"m"}, {"multi", true, {}, {{"a"}, {"b(sprite)"}}}};
    testsupport::PolObjectDesc o;
    o.name = "cloth(both)";
    o.vertices = {{0, 1, 0, {{4, 0.5f}}}, {1, 2, 0, {{4, 1}}}, {0, 3, 0, {{5, 1}}}};
    o.uv1 = o.uv2 = {{0.1f, -0.1f}, {0.9f, -0.1f}, {0.1f, -0.9f}};
    o.faces.resize(2);
    o.faces[1].subMaterial = 1;
    testsupport::PolObjectDesc multi = o;
    multi.name = "collision";
    multi.material = 1;
    d.objects = {o, multi};
    d.bones = {{"b", 4}, {"c(Root)", 5, 4}};
    std::vector<uint8_t> bytes = testsupport::WritePol(d);
    const char prp[] = "\nMesh = \"collision\"\nDrawShadow = false\nMeshCombinable = true\n";
    bytes.insert(bytes.end(), prp, prp + sizeof prp - 1);
    seeds.push_back(bytes);
  }
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The PRP text is whatever follows the last newline-led "\nMesh" or nothing.
  size_t polSize = size;
  for (size_t i = size; i-- > 0;) {
    if (data[i] == '\n' && size - i >= 5 && std::memcmp(data + i, "\nMesh", 5) == 0) {
      polSize = i;
      break;
    }
  }
  auto* poly = new teskengine::CPolyData("fuzz", nullptr, nullptr);
  if (poly->Load(data, polSize, reinterpret_cast<const char*>(data + polSize), size - polSize,
                 "m\\fuzz.pol", nullptr, nullptr, true)) {
    // Each mesh's bone list is the distinct bones of its corners' positions, as gathering them
    // afresh gives, and within the palette's limit unless merging made it so.
    for (const auto& mesh : poly->meshes) {
      teskengine::CPolyMesh again = *mesh;
      Check(again.Close(poly->positions));
      Check(again.usedBones == mesh->usedBones);
      Check(mesh->mergeCount > 0 ||
            mesh->usedBones.size() <= size_t(teskengine::CPolyData::kMaxBonesPerMesh));
    }
    // The build equals the reference build (every key searched by the linear walk and every
    // corner's bones counted in turn; merging off in both so that the meshes stay comparable):
    // positions, normal keys, meshes and every field of every corner.
    auto* hashed = new teskengine::CPolyData("fuzz", nullptr, nullptr);
    auto* linear = new teskengine::CPolyData("fuzz", nullptr, nullptr);
    linear->UseLinearNormalSearch(true);
    const char* prp = reinterpret_cast<const char*>(data + polSize);
    const bool madeHashed = hashed->Load(data, polSize, prp, size - polSize, "m\\fuzz.pol",
                                         nullptr, nullptr, false);
    const bool madeLinear = linear->Load(data, polSize, prp, size - polSize, "m\\fuzz.pol",
                                         nullptr, nullptr, false);
    Check(madeHashed && madeLinear);
    Check(testsupport::SameBuild(*hashed, *linear));
    hashed->Release();
    linear->Release();
    float box[6];
    poly->GetBoundingBox(box);
    poly->GetRootBoneIndex();
    poly->GetInfoText();
    poly->SelectMeshes("coll", true);
    for (int32_t i = -1; i <= int32_t(poly->bones.size()); ++i) {
      int32_t parent = 0;
      poly->GetBoneParent(i, parent);
    }
  } else {
    // A refused model is refused by the reference build too, with the same messages.
    const std::vector<std::string> errors = teskengine::TakeQueuedErrors();
    auto* linear = new teskengine::CPolyData("fuzz", nullptr, nullptr);
    linear->UseLinearNormalSearch(true);
    Check(!linear->Load(data, polSize, reinterpret_cast<const char*>(data + polSize),
                        size - polSize, "m\\fuzz.pol", nullptr, nullptr, true));
    Check(teskengine::TakeQueuedErrors() == errors);
    linear->Release();
  }
  poly->Release();
  teskengine::TakeQueuedErrors();
  return 0;
}

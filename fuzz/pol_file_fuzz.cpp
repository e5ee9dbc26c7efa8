// Feeds arbitrary files to the POL reader and walks what it accepted through its face and vertex
// accessors. Seeds: models from the tests' POL writer in several versions.
#include <cstdint>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/pol_writer.h"

// Each seed is the same small model written under a different version number, so the fuzzer starts
// with a valid file for several versions of the layout instead of having to find each one by
// mutation.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<std::vector<uint8_t>> seeds;
  for (int32_t version : {0, 1, 3, 5}) {
    testsupport::PolDesc d;
    d.version = version;
    d.materials = {{"m", true, {{"a.png"}}, {{"c", false, {{"b.png", 7}}, {}}}}};
    testsupport::PolObjectDesc o;
    // The 4 and 5 in these vertices match the numbers given in d.bones below; change them
    // together, or the seeds name bones they don't have.
    o.vertices = {{0, 1, 0, {{4, 0.5f}}}, {1, 2, 0, {{4, 1}}}, {0, 3, 0, {{5, 1}}}};
    o.uv1 = o.uv2 = o.uv3 = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}};
    o.colours = {1};
    o.realColours = {{1, 0.5f, 0}};
    o.alphas = {2};
    o.cornerBytes = {3};
    o.faces.resize(2);
    d.objects = {o};
    d.bones = {{"b", 4}, {"c", 5, 4}};
    seeds.push_back(testsupport::WritePol(d));
  }
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  teskengine::CPOLData pol;
  if (pol.Load(data, size)) {
    for (size_t o = 0; o < pol.objects.size(); ++o) {
      for (size_t f = 0; f < pol.objects[o].faces.size(); ++f) {
        teskengine::POLCorner corners[3];
        uint32_t sub = 0;
        pol.GetFace(o, f, corners, sub);
      }
      float p[3];
      // Declared outside the vertex loop, so GetVertex is also handed vectors that still hold the
      // previous vertex's result.
      std::vector<int32_t> bones;
      std::vector<float> weights;
      for (size_t v = 0; v < pol.objects[o].vertices.size(); ++v) {
        pol.GetVertex(o, v, p, bones, weights);
      }
    }
  }
  // Runs for refused input as well: the fuzzer calls this function repeatedly in one process, and
  // messages left queued would pile up from run to run.
  teskengine::TakeQueuedErrors();
  return 0;
}

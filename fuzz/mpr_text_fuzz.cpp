// Feeds arbitrary text to the material-animation parser and evaluates every track it filled.
#include <cstdint>
#include <string>

#include "engine3d/core/error_log.h"
#include "engine3d/motion_render/motion_data.h"
#include "fuzz/fuzz_support.h"

using namespace std::string_view_literals;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The first seed gives its alpha key at 10 before the one at 0, so keys out of order are tried
  // from the start.
  fuzzsupport::InitializeWithTextSeeds({
      "ObjectMulAlpha = (10, 0.5)\nObjectMulAlpha = (0, 1)\nObjectMulDiffuse = (0, 1, 0.5, 0)\n"sv,
      "Mesh = \"body\"\nMeshTextureAnime = (0, 0)\nMeshTextureAnime = (10, 3)\n"
      "MeshAddAmbient = (2, 0.1, 0.2, 0.3)\nMeshMulAlpha = (1, 1.5)\n"sv,
      "Foo = 1\n"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* motion = new teskengine::CMotionData("fuzz", nullptr);
  // The result is not looked at, so the tracks are evaluated even when the text was bad, and they
  // may be empty or partly filled.
  motion->ParseMPR(reinterpret_cast<const char*>(data), size);
  // With the seeds' keys at 0 and 10, these frames fall before, on, between and far past them.
  for (float f : {-1.0f, 0.0f, 5.5f, 1e9f}) {
    teskengine::EvaluateMulColorKeys(motion->objectDiffuse, f);
    teskengine::EvaluateAddColorKeys(motion->objectAmbient, f);
    teskengine::EvaluateMulAlphaKeys(motion->objectAlpha, f);
    for (const auto& [mesh, keys] : motion->meshTexture) teskengine::EvaluateIndexKeys(keys, f);
    for (const auto& [mesh, keys] : motion->meshAlpha) teskengine::EvaluateMulAlphaKeys(keys, f);
  }
  motion->Release();
  // One process runs many inputs, so queued errors are taken out here instead of piling up.
  teskengine::TakeQueuedErrors();
  return 0;
}

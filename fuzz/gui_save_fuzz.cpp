// Feeds arbitrary bytes as a whole GUI save image (version word first) to the engine's scene load,
// the way a save file hands it over: packed into a script array, then LoadScene. A refused image
// must leave the running scene's image unchanged; an image that loads must save, load again and
// save the same bytes, and a frame must run on it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/script_int_array.h"
#include "vm/vm_interfaces.h"

namespace {

using FuzzIntArray = testsupport::ScriptIntArray;

std::vector<uint8_t> ImageOf(FuzzIntArray& array) {
  std::vector<uint8_t> image;
  if (!partsengine::CGUIEngine::DecompressFromArray(image, &array)) std::abort();
  return image;
}

std::vector<uint8_t> SaveMain(partsengine::CGUIEngine* engine) {
  FuzzIntArray array;
  if (!engine->SaveScene(&array)) std::abort();
  return ImageOf(array);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  partsengine::CreatePartsEngine();
  partsengine::CGUIEngine* engine = partsengine::CGUIEngine::Get();
  std::vector<std::vector<uint8_t>> seeds{SaveMain(engine)};
  partsengine::CGUIScene& scene = engine->GetMainScene();
  scene.controllers().PushController(-1, -1, -1);
  scene.GetComponent(3)->SetPartsType(12, 1);
  scene.GetComponent(4)->tree().AddChild(5);
  scene.GetComponent(4)->model().children.push_back(5);
  scene.motion().AddMotionSound("se", 40);
  scene.PushMotionState(true);
  seeds.push_back(SaveMain(engine));
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  partsengine::CGUIEngine* engine = partsengine::CGUIEngine::Get();
  if (engine == nullptr || size == 0) return 0;
  FuzzIntArray array;
  if (!partsengine::CGUIEngine::CompressToArray(std::vector<uint8_t>(data, data + size), &array)) {
    return 0;
  }
  const std::vector<uint8_t> before = SaveMain(engine);
  if (!engine->LoadScene(&array)) {
    if (SaveMain(engine) != before) __builtin_trap();
    return 0;
  }
  engine->GetMainScene().Update(16, false, false);
  const std::vector<uint8_t> first = SaveMain(engine);
  FuzzIntArray again;
  if (!partsengine::CGUIEngine::CompressToArray(first, &again)) std::abort();
  if (!engine->LoadScene(&again)) __builtin_trap();
  if (SaveMain(engine) != first) __builtin_trap();
  return 0;
}

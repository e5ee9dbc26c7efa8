// Functions 547 to 557: the sub scene (recreated, and four edits of parts it already has) and the
// save images of the main scene, of its save-target parts and of one part, handed to the script
// in int arrays. The images, their packing and the staged loads are the GUI engine's
// (gui_save.cpp): a short, lying or hostile array answers false and leaves the scene as it was.
#include <cstdint>

#include "parts/api/parts_api_common.h"
#include "parts/gui/gui_engine.h"

// A named namespace: the library's files share unity batches.
namespace partsapi::scene_save_family {

void RecreateSubScene(uint64_t*, uint64_t*) {
  Engine().RecreateSubScene();
}

// 548 to 551 look the part up in the sub scene without making it: an unknown number is ignored.
void SetSubSceneTextColor(uint64_t* args, uint64_t*) {
  Engine().SetSubSceneTextColor(ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3),
                                ArgInt(args, 4));
}

void SetSubSceneMulColor(uint64_t* args, uint64_t*) {
  Engine().SetSubSceneMulColor(ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
}

void SetSubSceneAlpha(uint64_t* args, uint64_t*) {
  Engine().SetSubSceneAlpha(ArgInt(args, 0), ArgInt(args, 1));
}

void SetSubSceneShow(uint64_t* args, uint64_t*) {
  Engine().SetSubSceneShow(ArgInt(args, 0), ArgBool(args, 1));
}

// The saves: the array becomes ceil(length / 4) + 1 elements, element 0 the unpacked length.
// A null array answers false.
void SaveScene(uint64_t* args, uint64_t* result) {
  IVMArray* array = ArgArray(args, 0);
  ResultBool(result, array != nullptr && Engine().SaveScene(array));
}

// Only the parts whose save-target flag is set and that do not show a 3D layer.
void SaveSelectedScene(uint64_t* args, uint64_t* result) {
  IVMArray* array = ArgArray(args, 0);
  ResultBool(result, array != nullptr && Engine().SaveSceneB(array));
}

void LoadScene(uint64_t* args, uint64_t* result) {
  IVMArray* array = ArgArray(args, 0);
  ResultBool(result, array != nullptr && Engine().LoadScene(array));
}

// Either kind of scene image restores the sub scene.
void LoadSubScene(uint64_t* args, uint64_t* result) {
  IVMArray* array = ArgArray(args, 0);
  ResultBool(result, array != nullptr && Engine().LoadSceneB(array));
}

// The part is made when new; a number below 1 answers false.
void SaveParts(uint64_t* args, uint64_t* result) {
  const int32_t number = ArgInt(args, 0);
  IVMArray* array = ArgArray(args, 1);
  ResultBool(result, number >= 1 && array != nullptr && Engine().SaveParts(number, array));
}

void LoadParts(uint64_t* args, uint64_t* result) {
  const int32_t number = ArgInt(args, 0);
  IVMArray* array = ArgArray(args, 1);
  ResultBool(result, number >= 1 && array != nullptr && Engine().LoadParts(number, array));
}

}  // namespace partsapi::scene_save_family

namespace partsapi {

void AddSceneSaveFunctions(FunctionTable& table) {
  using namespace scene_save_family;
  table.Set(kRecreateSubScene, RecreateSubScene);
  table.Set(kSetSubSceneTextColor, SetSubSceneTextColor);
  table.Set(kSetSubSceneMulColor, SetSubSceneMulColor);
  table.Set(kSetSubSceneAlpha, SetSubSceneAlpha);
  table.Set(kSetSubSceneShow, SetSubSceneShow);
  table.Set(kSaveScene, SaveScene);
  table.Set(kSaveSelectedScene, SaveSelectedScene);
  table.Set(kLoadScene, LoadScene);
  table.Set(kLoadSubScene, LoadSubScene);
  table.Set(kSaveParts, SaveParts);
  table.Set(kLoadParts, LoadParts);
}

}  // namespace partsapi

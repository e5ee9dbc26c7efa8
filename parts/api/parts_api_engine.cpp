// PartsEngine functions 0 to 29 and 65 to 77: parts, controllers, input reset, motion, screen
// shake, the screen thumbnail, the controller string, messages and part values.
#include <string>
#include <vector>

#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_engine.h"
#include "parts/api/parts_api_common.h"
#include "parts/core/part_sound.h"
#include "parts/core/parts_list.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_scene.h"
#include "render/sprites/sprite_engine.h"

namespace partsapi {

// Each family keeps its entries in its own namespace: the library builds in unity batches.
namespace engine_family {

using partsengine::CGUIController;
using partsengine::CGUIControllerStack;
using partsengine::CGUIMessage;
using partsengine::CGUIMessageVariable;

CGUIControllerStack& Controllers() {
  return MainScene().controllers();
}

// --- Parts and controllers --------------------------------------------------------------------

void RemoveParts(uint64_t* args, uint64_t*) {
  const int32_t number = ArgInt(args, 0);
  if (number < 1 || IsLockedBySystem(number)) return;
  if (partsengine::CPartsList* block = MainScene().components().FindBlock(number)) {
    block->RemoveParts(number);
  }
}

// Removes every part numbered below the system range and hands back their part values.
void GetPartsNumberList(uint64_t* args, uint64_t*) {
  IVMArray* array = ArgArray(args, 0);
  if (array == nullptr) return;
  Engine().RemoveAllParts(array);
}

void CreatePartsNumber(uint64_t*, uint64_t* result) {
  ResultInt(result, MainScene().components().GetNumberAllocator().CreateID());
}

void ExistsParts(uint64_t* args, uint64_t* result) {
  ResultBool(result, PartExists(ArgInt(args, 0)));
}

// The input part takes the first new number, the owner the second; the owner's number is the
// answer even when a full stack refused the push.
void CreateController(uint64_t* args, uint64_t* result) {
  CGUIControllerStack& stack = Controllers();
  common::CIDManager& numbers = stack.list().GetNumberAllocator();
  const int32_t input = numbers.CreateID();
  const int32_t owner = numbers.CreateID();
  const int32_t below = stack.FindControllerIndex(ArgInt(args, 0));
  stack.PushController(input, owner, below >= 0 ? below + 1 : -1);
  ResultInt(result, owner);
}

// Pops the controller with the ID (the current one when no stacked controller has it) and hands
// back the part values of the parts under it.
void GetControllerPartsNumberList(uint64_t* args, uint64_t*) {
  IVMArray* array = ArgArray(args, 1);
  if (array == nullptr) return;
  Engine().PopControllerByID(array, ArgInt(args, 0));
}

void ActivateController(uint64_t* args, uint64_t*) {
  Controllers().SetCurrent(Controllers().FindController(ArgInt(args, 0)));
}

void GetActiveControllerID(uint64_t*, uint64_t* result) {
  ResultInt(result, Controllers().GetTopController());
}

void FindControllerIndex(uint64_t* args, uint64_t* result) {
  ResultInt(result, Controllers().FindControllerIndex(ArgInt(args, 0)));
}

void GetControllerID(uint64_t* args, uint64_t* result) {
  ResultInt(result, Controllers().GetControllerID(ArgInt(args, 0)));
}

void GetControllerCount(uint64_t*, uint64_t* result) {
  ResultInt(result, int32_t(Controllers().size()));
}

void GetBaseControllerID(uint64_t*, uint64_t* result) {
  const CGUIController* base = Controllers().base();
  ResultInt(result, base != nullptr ? base->GetID() : 0);
}

// One frame of input: the sprite list starts empty, then the second scene and the main scene
// update their controllers.
void UpdateControllers(uint64_t* args, uint64_t*) {
  if (pirrow::CClassicStageEngine* sprites = pirrow::GetSpriteEngine()) {
    if (sprites->scene != nullptr) sprites->scene->ClearSprites();
  }
  const int32_t elapsed = ArgInt(args, 0);
  const bool skipScaled = ArgBool(args, 1);
  const bool projection = ArgBool(args, 2);
  Engine().GetSubScene().Update(elapsed, skipScaled, projection);
  MainScene().Update(elapsed, skipScaled, projection);
}

void UpdateComponents(uint64_t* args, uint64_t*) {
  Controllers().UpdateTrees(ArgBool(args, 0));
}

void BeginInputReset(uint64_t*, uint64_t*) {
  Controllers().StartInput();
}

void EndInputReset(uint64_t*, uint64_t*) {
  Controllers().StopInput();
}

void GetFirstActivePartsNumber(uint64_t*, uint64_t* result) {
  CGUIController* controller = Controllers().CurrentOrTop();
  ResultInt(result, controller != nullptr ? controller->FindFirstActiveParts() : 0);
}

// The part the left button clicked in the last frame step of the current (or top) controller.
void GetOnCursorPartsNumber(uint64_t*, uint64_t* result) {
  CGUIController* controller = Controllers().CurrentOrTop();
  ResultInt(result, controller != nullptr ? controller->input().GetClickedNumber() : 0);
}

void SetControllerString(uint64_t* args, uint64_t*) {
  std::string text;
  if (ArgString(args, 0, text)) Controllers().backgroundClickSound() = std::move(text);
}

void GetControllerString(uint64_t* args, uint64_t*) {
  WriteRefString(args, 0, Controllers().backgroundClickSound());
}

// --- Motion -----------------------------------------------------------------------------------

void BeginMotion(uint64_t*, uint64_t*) {
  Engine().BeginMotionAll();
}

void EndMotion(uint64_t*, uint64_t*) {
  Engine().EndMotionAll();
}

void IsMotion(uint64_t*, uint64_t* result) {
  ResultBool(result, MainScene().IsMotionRunning());
}

// Every part's motion jumps to its end; the scene's shakes and sounds are dropped.
void StopMotion(uint64_t*, uint64_t*) {
  MainScene().FinishMotion();
}

void SetMotionTimeStep(uint64_t* args, uint64_t*) {
  Engine().SetMotionStep(ArgInt(args, 0), ArgBool(args, 1));
}

void StackMotionState(uint64_t* args, uint64_t*) {
  Engine().PushMotionState(ArgBool(args, 0));
}

void AddScreenShakeMotion(uint64_t* args, uint64_t*) {
  MainScene().motion().AddMotion(ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2),
                                 ArgInt(args, 3));
}

void AddMotionSound(uint64_t* args, uint64_t*) {
  std::string name;
  if (ArgString(args, 0, name)) MainScene().motion().AddMotionSound(name, ArgInt(args, 1));
}

// --- Screen, sounds ---------------------------------------------------------------------------

// The result is the writer's: false also when the file could not be written.
void SaveScreenThumbnail(uint64_t* args, uint64_t* result) {
  std::string path;
  if (!ArgString(args, 0, path)) {
    ResultBool(result, false);
    return;
  }
  ResultBool(result, partsengine::SaveSceneThumbnail(path, ArgInt(args, 1)));
}

// Stops and removes every channel of the set the part sounds play in.
void StopPartsSounds(uint64_t*, uint64_t*) {
  vosk::CVoskSoundEngine* engine = vosk::GetSoundEngine();
  vosk::CClassicStageSound* layer = engine != nullptr ? engine->GetClassicStageSound() : nullptr;
  if (layer != nullptr) layer->sets().ClearSet(partsengine::kMemorySoundSet);
}

// --- Messages and part values -----------------------------------------------------------------

const CGUIMessage* FrontMessage() {
  return MainScene().messages().Front();
}

void ClearMessages(uint64_t*, uint64_t*) {
  Engine().GetSubScene().messages().Clear();
  MainScene().messages().Clear();
}

void PopMessage(uint64_t*, uint64_t*) {
  MainScene().messages().PopFront();
}

void GetMessagePartsNumber(uint64_t*, uint64_t* result) {
  const CGUIMessage* message = FrontMessage();
  ResultInt(result, message != nullptr ? message->senderNumber : 0);
}

void GetMessagePartsValue(uint64_t*, uint64_t* result) {
  const CGUIMessage* message = FrontMessage();
  ResultInt(result, message != nullptr ? message->senderValue : -1);
}

void GetPartsValue(uint64_t* args, uint64_t* result) {
  ResultInt(result, MainScene().GetPartsValue(ArgInt(args, 0)));
}

void GetMessageType(uint64_t*, uint64_t* result) {
  const CGUIMessage* message = FrontMessage();
  ResultInt(result, message != nullptr ? message->type : 0);
}

void GetMessageVariableCount(uint64_t*, uint64_t* result) {
  const CGUIMessage* message = FrontMessage();
  ResultInt(result, message != nullptr ? int32_t(message->variables.size()) : 0);
}

void GetMessageVariableType(uint64_t* args, uint64_t* result) {
  ResultInt(result, Engine().GetMessageValue1(ArgInt(args, 0)));
}

void GetMessageVariableInt(uint64_t* args, uint64_t* result) {
  ResultInt(result, Engine().GetMessageValue2(ArgInt(args, 0)));
}

void GetMessageVariableFloat(uint64_t* args, uint64_t* result) {
  ResultFloat(result, Engine().GetMessageValue3(ArgInt(args, 0)));
}

void GetMessageVariableBool(uint64_t* args, uint64_t* result) {
  ResultBool(result, Engine().GetMessageFlag(ArgInt(args, 0)));
}

// The empty string without a message or for an index outside it.
void GetMessageVariableString(uint64_t* args, uint64_t*) {
  const CGUIMessageVariable* variable = MainScene().messages().FrontVariable(ArgInt(args, 0));
  WriteRefString(args, 1, variable != nullptr ? variable->stringValue : std::string());
}

void SetPartsValue(uint64_t* args, uint64_t*) {
  MainScene().SetPartsValue(ArgInt(args, 0), ArgInt(args, 1));
}

}  // namespace engine_family

void AddEngineFunctions(FunctionTable& table) {
  using namespace engine_family;
  table.Set(kRemoveParts, RemoveParts);
  table.Set(kGetPartsNumberList, GetPartsNumberList);
  table.Set(kCreatePartsNumber, CreatePartsNumber);
  table.Set(kExistsParts, ExistsParts);
  table.Set(kCreateController, CreateController);
  table.Set(kGetControllerPartsNumberList, GetControllerPartsNumberList);
  table.Set(kActivateController, ActivateController);
  table.Set(kGetActiveControllerID, GetActiveControllerID);
  table.Set(kFindControllerIndex, FindControllerIndex);
  table.Set(kGetControllerID, GetControllerID);
  table.Set(kGetControllerCount, GetControllerCount);
  table.Set(kGetBaseControllerID, GetBaseControllerID);
  table.Set(kUpdateControllers, UpdateControllers);
  table.Set(kUpdateComponents, UpdateComponents);
  table.Set(kBeginInputReset, BeginInputReset);
  table.Set(kEndInputReset, EndInputReset);
  table.Set(kGetFirstActivePartsNumber, GetFirstActivePartsNumber);
  table.Set(kBeginMotion, BeginMotion);
  table.Set(kEndMotion, EndMotion);
  table.Set(kIsMotion, IsMotion);
  table.Set(kStopMotion, StopMotion);
  table.Set(kSetMotionTimeStep, SetMotionTimeStep);
  table.Set(kStackMotionState, StackMotionState);
  table.Set(kSaveScreenThumbnail, SaveScreenThumbnail);
  table.Set(kSetControllerString, SetControllerString);
  table.Set(kGetControllerString, GetControllerString);
  table.Set(kGetOnCursorPartsNumber, GetOnCursorPartsNumber);
  table.Set(kStopPartsSounds, StopPartsSounds);
  table.Set(kAddScreenShakeMotion, AddScreenShakeMotion);
  table.Set(kAddMotionSound, AddMotionSound);
  table.Set(kClearMessages, ClearMessages);
  table.Set(kPopMessage, PopMessage);
  table.Set(kGetMessagePartsNumber, GetMessagePartsNumber);
  table.Set(kGetMessagePartsValue, GetMessagePartsValue);
  table.Set(kGetPartsValue, GetPartsValue);
  table.Set(kGetMessageType, GetMessageType);
  table.Set(kGetMessageVariableCount, GetMessageVariableCount);
  table.Set(kGetMessageVariableType, GetMessageVariableType);
  table.Set(kGetMessageVariableInt, GetMessageVariableInt);
  table.Set(kGetMessageVariableFloat, GetMessageVariableFloat);
  table.Set(kGetMessageVariableBool, GetMessageVariableBool);
  table.Set(kGetMessageVariableString, GetMessageVariableString);
  table.Set(kSetPartsValue, SetPartsValue);
}

}  // namespace partsapi

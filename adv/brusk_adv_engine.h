// The BruskADVEngine script library: the ADV message log and the scene history for the game
// script, in every mode. One engine object per process, made by the component start-up and
// made anew by every reset.
#pragma once

#include <cstdint>

#include "adv/message_log.h"
#include "adv/scene_history.h"

namespace brusk {

class CBruskADVEngine {
 public:
  virtual ~CBruskADVEngine() = default;

  CADVLogList log;
  CADVSceneKeeper scenes;
};

// Replaces the engine by a new one (an empty log with recording on, no scenes). False, with no
// engine left, when the engine cannot be allocated; the library then refuses every call.
bool CreateBruskADVEngine();
void DestroyBruskADVEngine();
// The engine, or null outside start-up and teardown.
CBruskADVEngine* GetBruskADVEngine();

// Installs BruskADVEngine_Dispatch and its function table as the built-in "BruskADVEngine".
bool RegisterBruskADVEngineLibrary();

}  // namespace brusk

// Functions 0 to 19 answer true while the engine exists; any other number, or any call without
// an engine, answers false and touches nothing.
bool BruskADVEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

// Entries of the TeskEngine families that read or write one member of the instance addressed by
// slots 0 and 1: the value in slot 2, true when the instance exists (setters and the ref-cell
// getter); the value itself, or its neutral value for a missing instance (plain getters).
#pragma once

#include <cstdint>

#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/particles/tesk_engine_common.h"

namespace teskapi {

inline teskengine::CSceneInstance* Instance(const uint64_t* args) {
  return InstanceAt(args, 0, 1);
}

template <float teskengine::CSceneInstance::*kValue>
void SetFloat(uint64_t* args, uint64_t* result) {
  teskengine::CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->*kValue = ArgFloat(args, 2);
  ResultBool(result, instance != nullptr);
}

template <float teskengine::CSceneInstance::*kValue>
void GetFloat(uint64_t* args, uint64_t* result) {
  teskengine::CSceneInstance* instance = Instance(args);
  ResultFloat(result, instance != nullptr ? instance->*kValue : 0.0f);
}

template <float teskengine::CSceneInstance::*kValue>
void GetFloatInto(uint64_t* args, uint64_t* result) {
  teskengine::CSceneInstance* instance = Instance(args);
  if (instance != nullptr) WriteRefFloat(ArgFloatRef(args, 2), instance->*kValue);
  ResultBool(result, instance != nullptr);
}

template <bool teskengine::CSceneInstance::*kValue>
void SetFlag(uint64_t* args, uint64_t* result) {
  teskengine::CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->*kValue = ArgBool(args, 2);
  ResultBool(result, instance != nullptr);
}

template <bool teskengine::CSceneInstance::*kValue>
void GetFlag(uint64_t* args, uint64_t* result) {
  teskengine::CSceneInstance* instance = Instance(args);
  ResultBool(result, instance != nullptr && instance->*kValue);
}

}  // namespace teskapi

// Drives random sequences of the TeskEngine effect and mesh edits against the live application
// object's type-8 instance (engine 1, slot 1, its effect loaded) and a separate-mesh copy of the
// model (slot 2). After every edit the instance views are built and updated on the calling thread
// at a moving frame (one view list for the run), so each edit is seen by a view that rebuilds
// when the edit counter moves.
// After the sequence the effect is written as ".3de" text: when the write succeeds the text must
// read back, and the read effect must write the same text again.
//
// One input is a list of calls: a byte choosing the edit, then per int slot a byte (engine and
// instance slots: mostly the live ones, else a raw int) or an int (1 or 5 bytes), per float slot a
// byte below 0xC0 giving a quarter step (the byte less 0x60, over 4) or else a raw 4-byte word,
// per string slot a length byte and the bytes; out slots are real cells and strings. Every input
// starts from the loaded effect.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/scene/instance_view.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "foundation/thread.h"
#include "fuzz/tesk_app_setup.h"

namespace {

using teskengine::CParticleEffect;
using teskengine::CSceneInstance;

// The edit family: effect information to emitter remove, then the key pick and the mesh settings.
constexpr int32_t kEdits[] = {313, 314, 315, 316, 317, 318, 319, 320, 321,
                              322, 323, 324, 325, 327, 328, 329, 330, 331};
constexpr size_t kEditCount = sizeof kEdits / sizeof kEdits[0];

// The numbers whose engine and instance come first (the others take a property number first).
bool AddressFirst(int32_t function) {
  return function == 323 || function == 324 || function == 325 || function == 327;
}

// The effect as loaded, put back before every input.
std::vector<teskengine::CEmitter> g_emitters;
int32_t g_loopStart = -1;
int32_t g_loopEnd = -1;

CParticleEffect* LiveEffect() {
  teskengine::COrvelEngine* engine = teskengine::GetApp()->GetEngine(1);
  CSceneInstance* instance = engine != nullptr ? engine->model.instances.Get(1) : nullptr;
  if (instance == nullptr) std::abort();
  auto* effect = dynamic_cast<CParticleEffect*>(instance->GetParticleEffect());
  if (effect == nullptr) std::abort();
  return effect;
}

int32_t AddressPart(teskfuzz::Reader& in, int32_t live) {
  const uint8_t b = in.Byte();
  if (b < 0xC0) return live;
  if (b < 0xF0) return int32_t(b & 3u);
  return int32_t(in.Word());
}

uint32_t FloatBits(teskfuzz::Reader& in) {
  const uint8_t b = in.Byte();
  if (b >= 0xC0) return in.Word();
  const float v = float(int32_t(b) - 0x60) / 4.0f;
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  teskfuzz::StartApp();
  // Slot 2: the model again, with its meshes kept apart so the mesh settings have a target.
  teskengine::COrvelEngine* engine = teskengine::GetApp()->GetEngine(1);
  CSceneInstance* meshes = engine->model.instances.Get(2);
  meshes->type = CSceneInstance::kSkinnedSeparate;
  if (!meshes->Load("hero") || meshes->GetPolyData() == nullptr) std::abort();
  CParticleEffect* effect = LiveEffect();
  g_emitters = effect->emitters;
  g_loopStart = effect->loopStart;
  g_loopEnd = effect->loopEnd;
  // Set emitter 0's particle count, add a position key at frame 10 and read the count back.
  const std::vector<uint8_t> seed = {
      3, 0x20, 0, 0, 0, 0, 0x10,        // SetEmitterInt count of emitter 0 to 8
      3, 0x3D, 0, 0, 0, 0, 0x12,        // SetEmitterInt position add at frame 10
      2, 0x20, 0, 0, 0, 0,              // GetEmitterInt count
      10, 0, 0, 1,                      // InsertEmitter at 1
      8, 0x28, 0, 0, 1, 0, 0x70,        // SetEmitterFloat
  };
  fuzzsupport::WriteSeeds({seed});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  teskengine::CApp* app = teskengine::GetApp();
  teskengine::COrvelEngine* engine = app->GetEngine(1);
  CParticleEffect* effect = LiveEffect();
  {
    thread::CCriticalLock lock(effect->EditLock());
    effect->emitters = g_emitters;
    effect->loopStart = g_loopStart;
    effect->loopEnd = g_loopEnd;
    ++effect->editCounter;
  }
  CSceneInstance* sparks = engine->model.instances.Get(1);
  IGraphEngine* renderer = &teskfuzz::g_supplier->system.renderer;
  const std::vector<int32_t> options{0, 0, 0};
  teskengine::CViewFrame frame;
  // One view list for the run: the model's views are made once, the effect's when it changes.
  static teskengine::CInstanceViewList* views = [&] {
    auto* list = new teskengine::CInstanceViewList(&app->GetWorker());
    list->SetManagers(engine->GetResourceManager(), nullptr);
    list->SetUseWorker(false);
    return list;
  }();

  teskfuzz::Reader in(data, size);
  for (int calls = 0; calls < 48 && !in.Done(); ++calls) {
    const int32_t function = kEdits[in.Byte() % kEditCount];
    const hll::Signature& row = teskapi::kTeskEngineFunctions[size_t(function)].signature;
    const int engineSlot = AddressFirst(function) ? 0 : 1;
    std::vector<uint64_t> slots(16, 0);
    std::vector<teskfuzz::Text> texts(16);
    std::vector<uint32_t> cells(16, 0);
    for (int i = 0; i < row.count; ++i) {
      const int32_t type = row.parameters[i];
      if (type == hll::type::kInt) {
        int32_t v;
        if (i == engineSlot) {
          v = AddressPart(in, 1);
        } else if (i == engineSlot + 1) {
          v = AddressPart(in, function >= 328 ? 2 : 1);
        } else {
          v = in.Int();
        }
        slots[size_t(i)] = uint32_t(v);
      } else if (type == hll::type::kFloat) {
        slots[size_t(i)] = FloatBits(in);
      } else if (type == hll::type::kString) {
        const uint8_t length = in.Byte();
        for (uint8_t k = 0; k < length && !in.Done(); ++k) {
          const char c = char(in.Byte());
          if (c != '\0') texts[size_t(i)].text.push_back(c);
        }
        slots[size_t(i)] = uint64_t(reinterpret_cast<uintptr_t>(&texts[size_t(i)]));
      } else if (type == hll::type::kRefInt || type == hll::type::kRefFloat) {
        slots[size_t(i)] = uint64_t(reinterpret_cast<uintptr_t>(&cells[size_t(i)]));
      }
    }
    uint64_t result = 0;
    if (!TeskEngine_Dispatch(function, slots.data(), &result)) __builtin_trap();
    // The view sees the edit: a build (made again when the counter moved) and a frame's update.
    sparks->motionState.frame = float(calls % 40);
    views->Build(engine->model.instances, options, nullptr, renderer);
    views->UpdateAll(engine->model.instances, frame, options, renderer);
  }

  std::string text;
  bool saved;
  {
    thread::CCriticalLock lock(effect->EditLock());
    saved = effect->SaveToText(text);
  }
  if (saved) {
    const auto back = common::AdoptRef(new CParticleEffect("back", ""));
    std::string again;
    if (!back->Load(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr) ||
        !back->SaveToText(again) || again != text) {
      __builtin_trap();
    }
  }
  teskengine::TakeQueuedErrors();
  return 0;
}

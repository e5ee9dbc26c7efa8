// The TeskEngine functions that edit a particle effect and the draw settings of a model's meshes:
// effect information and loop frames, the emitter property table (int, float, string and range
// accessors by property number), key add, move and remove, emitter insert, copy and remove, the
// pick of a position-key handle under the mouse, and the mesh settings of polygon data.
//
// Every read and write of an effect holds its edit lock: a view's build on the worker copies the
// effect under the same lock. A change that alters what a view builds raises the edit counter so
// that the views rebuild; the display switches (visible, outline, path, key link) do not.
#include <cmath>
#include <optional>
#include <string>

#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/model/poly_mesh.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/motion_data.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/tesk_engine_common.h"
#include "foundation/thread.h"

namespace teskapi {

namespace effect_edit_family {

using teskengine::CEmitter;
using teskengine::CEmitterPos;
using teskengine::CEmitterRotate;
using teskengine::CEmitterSize;
using teskengine::CFrameAddColor;
using teskengine::CFrameMulAlpha;
using teskengine::CFrameMulColor;
using teskengine::CKeyFrame;
using teskengine::CParamWithRandRange;
using teskengine::CParticleEffect;
using teskengine::CPolyData;
using teskengine::CPolyMesh;
using teskengine::CSceneInstance;
using teskengine::KeyTrack;

// The instance's effect once its load has finished; null without one.
CParticleEffect* EffectOf(CSceneInstance* instance) {
  // While the load is pending the instance counts as having no effect, and the callers fail
  // without touching it. The cast gives null both for a null pointer and for an object of another
  // class, so these cases end the same way.
  if (instance == nullptr || instance->IsParticlePending()) return nullptr;
  return dynamic_cast<CParticleEffect*>(instance->GetParticleEffect());
}

// ---- the property table ----------------------------------------------------------------------

// What a successful set changed: whether the views must rebuild.
enum class Change { kNone, kBuild, kDisplay };

// One component of a key value, by its place in the property layout.
float* Component(CEmitterPos& v, int32_t c) {
  // The order of this array is the order of the property numbers: component 0 is property 51 and
  // component 4 is property 55. Moving an entry would make scripts write to a different field.
  float* parts[] = {&v.x, &v.y, &v.z, &v.distance, &v.angle};
  return c >= 0 && c < 5 ? parts[c] : nullptr;
}
float* Component(CEmitterSize& v, int32_t c) {
  return c == 0 ? &v.size : nullptr;
}
float* Component(CEmitterRotate& v, int32_t c) {
  float* parts[] = {&v.x, &v.y, &v.z};
  return c >= 0 && c < 3 ? parts[c] : nullptr;
}
float* Component(CFrameMulAlpha& v, int32_t c) {
  return c == 0 ? &v.alpha : nullptr;
}
// CFrameMulColor and CFrameAddColor both reach this overload through their common base, from which
// the compiler deduces `Self`.
template <class Self>
float* Component(teskengine::CFrameColor<Self>& v, int32_t c) {
  float* parts[] = {&v.r, &v.g, &v.b};
  return c >= 0 && c < 3 ? parts[c] : nullptr;
}

// A key list's block of property numbers: count, frame, mode, the value components, add at a
// frame, remove at a frame and (position keys only) the link.
template <class Value>
struct KeyBlock {
  // The block holds a reference to the emitter's own list. The visitors take the block by value,
  // yet what they change through `keys` is changed in the emitter.
  KeyTrack<Value>& keys;
  int32_t offset;      // property - first number of the block
  int32_t components;  // value components addressed
  Value fresh;         // the value of a key added to an empty list or before the first key
  bool hasLink;

  // The add and remove numbers follow the value components, so they move with the component count.
  // Position keys have five: add is 48 + 8 = 56, remove 57 and link 58. Size keys have one: add is
  // 59 + 4 = 63 and remove 64.
  int32_t AddOffset() const { return 3 + components; }
  int32_t RemoveOffset() const { return 4 + components; }
  // The -1 cannot equal a block offset, which is zero or more, so a list without links has no
  // property that reaches the link branch of SetInt.
  int32_t LinkOffset() const { return hasLink ? 5 + components : -1; }
};

// Calls `visit` with the key block that serves `property`; false when none does.
template <class Visit>
bool WithKeyBlock(CEmitter& e, int32_t property, Visit&& visit) {
  // Both ends are included, and each range is as long as its block: six numbers for one component,
  // eight for three, and eleven for position keys with five and a link. A range that disagreed
  // with the component count would shift the add and remove numbers.
  auto in = [property](int32_t first, int32_t last) {
    return property >= first && property <= last;
  };
  if (in(48, 58)) return visit(KeyBlock<CEmitterPos>{e.positionKeys, property - 48, 5, {}, true});
  if (in(59, 64)) {
    // Size, like alpha below, gives a fresh key the value 1.0, while position and rotation use
    // their default value.
    return visit(KeyBlock<CEmitterSize>{e.sizeKeys, property - 59, 1, CEmitterSize(1.0f), false});
  }
  if (in(65, 70)) {
    return visit(KeyBlock<CEmitterSize>{e.xSizeKeys, property - 65, 1, CEmitterSize(1.0f), false});
  }
  if (in(71, 76)) {
    return visit(KeyBlock<CEmitterSize>{e.ySizeKeys, property - 71, 1, CEmitterSize(1.0f), false});
  }
  if (in(77, 84)) return visit(KeyBlock<CEmitterRotate>{e.rotationKeys, property - 77, 3, {}, false});
  if (in(85, 90)) {
    return visit(KeyBlock<CFrameMulAlpha>{e.alphaKeys, property - 85, 1, CFrameMulAlpha(1.0f), false});
  }
  if (in(91, 98)) {
    return visit(KeyBlock<CFrameMulColor>{e.mulColorKeys, property - 91, 3, CFrameMulColor(), false});
  }
  if (in(99, 106)) {
    return visit(KeyBlock<CFrameAddColor>{e.addColorKeys, property - 99, 3, CFrameAddColor(), false});
  }
  return false;
}

template <class Value>
bool KeyInRange(const KeyTrack<Value>& keys, int32_t key) {
  return key >= 0 && size_t(key) < keys.size();
}

// A key at frame `frame` among the sorted keys: before the first, between two (the value blended
// by the frame), or after the last; a key of an equal frame goes after the existing ones.
template <class Value>
void AddKey(KeyTrack<Value>& keys, int32_t frame, const Value& fresh) {
  // The walk below depends on keys in ascending frame order, which SetInt restores after it
  // changes a frame. An empty list is handled first because front() and back() need an element.
  if (keys.empty()) {
    keys.emplace_back(frame, teskengine::kModeLinear, fresh);
    return;
  }
  if (frame < keys.front().frame) {
    keys.insert(keys.begin(), CKeyFrame<Value>(frame, teskengine::kModeLinear, fresh));
    return;
  }
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const CKeyFrame<Value>& k = keys[i];
    const CKeyFrame<Value>& next = keys[i + 1];
    // The upper bound is exclusive, so a frame equal to the next key's moves on to the following
    // pair and the new key lands after the existing one. The new key takes the mode of the key
    // before it.
    if (k.frame <= frame && frame < next.frame) {
      Value value = k.value;
      if (k.frame < next.frame) {
        // The subtraction is done in double because the difference of two 32-bit frames can
        // overflow an int32. With keys at frames 10 and 20 holding 0 and 4, adding frame 15 gives
        // t = 0.5 and the value 2.
        const float t = float(double(frame) - double(k.frame)) /
                        float(double(next.frame) - double(k.frame));
        value = k.value.Add(next.value.Subtract(k.value).Scale(t));
      }
      CKeyFrame<Value> added(frame, k.mode, value);
      keys.insert(keys.begin() + std::ptrdiff_t(i + 1), std::move(added));
      return;
    }
  }
  // Reaching this point means that the frame is at or after the last key's, so the new key repeats
  // that key's mode and value. The copy is taken before the list grows, because growing can move
  // its elements.
  const CKeyFrame<Value> last = keys.back();
  keys.emplace_back(frame, last.mode, last.value);
}

template <class Value>
bool RemoveKey(KeyTrack<Value>& keys, int32_t frame) {
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    // One key goes per call, the first with that frame. Since AddKey puts a key of equal frame
    // behind the others, the older of two equals is removed first.
    if (it->frame == frame) {
      keys.erase(it);
      return true;
    }
  }
  return false;
}

// These properties carry a value and a random range. FloatTarget hands out the value and the range
// accessors use `range`, so the same number works through both pairs of functions.
CParamWithRandRange* Param(CEmitter& e, int32_t property) {
  switch (property) {
    case 13: return &e.startSize;
    case 14: return &e.endSize;
    case 15: return &e.startXSize;
    case 16: return &e.endXSize;
    case 17: return &e.startYSize;
    case 18: return &e.endYSize;
    case 19: return &e.offsetX;
    case 20: return &e.offsetY;
    case 21: return &e.offsetZ;
    case 29: return &e.speed;
    case 30: return &e.acceleration;
    case 31: return &e.moveDistance;
    case 32: return &e.moveCurve;
    case 36: return &e.startXAngle;
    case 37: return &e.endXAngle;
    case 38: return &e.startYAngle;
    case 39: return &e.endYAngle;
    case 40: return &e.startZAngle;
    case 41: return &e.endZAngle;
    case 42: return &e.fadeInFrames;
    case 43: return &e.fadeOutFrames;
    default: return nullptr;
  }
}

// The plain float fields (not parameters).
float* FloatField(CEmitter& e, int32_t property) {
  switch (property) {
    case 10: return &e.spawnDistance;
    case 23: return &e.direction.x;
    case 24: return &e.direction.y;
    case 25: return &e.direction.z;
    case 26: return &e.directionAngle;
    case 34: return &e.mass;
    case 35: return &e.airResistance;
    default: return nullptr;
  }
}

// The field tables do not overlap with each other or with the key blocks, so the order in which
// GetInt and SetInt try them does not change the outcome. A number that belongs to another kind of
// accessor gives null here and the call fails.
int32_t* IntField(CEmitter& e, int32_t property) {
  switch (property) {
    case 4: return &e.kind;
    case 6: return &e.moveType;
    case 9: return &e.spawnPosType;
    case 11: return &e.particleCount;
    case 12: return &e.particleLife;
    case 22: return &e.directionType;
    case 27: return &e.postureType;
    case 28: return &e.emitterLinkType;
    case 44: return &e.blendType;
    case 108: return &e.randomSeed;
    default: return nullptr;
  }
}

bool* BoolField(CEmitter& e, int32_t property) {
  switch (property) {
    case 33: return &e.freeFall;
    case 107: return &e.softFogEdge;
    case 109: return &e.visible;
    case 110: return &e.showOutline;
    case 111: return &e.showPath;
    default: return nullptr;
  }
}

bool IsDisplayOnly(int32_t property) {
  return property == 109 || property == 110 || property == 111;
}

std::optional<int32_t> GetInt(CEmitter& e, int32_t property, int32_t key) {
  if (int32_t* field = IntField(e, property)) return *field;
  if (bool* flag = BoolField(e, property)) return *flag ? 1 : 0;
  // The start and end frames are computed by the emitter and not stored as an int field. SetInt
  // has no case for 7 and 8, so setting them fails.
  if (property == 7 || property == 8) {
    int32_t start = 0, end = 0;
    e.GetFrameRange(start, end);
    return property == 7 ? start : end;
  }
  std::optional<int32_t> out;
  // The return value of WithKeyBlock is not needed: `out` stays empty when no block serves the
  // property, the key is out of range, or the number is a component, add, remove or link number.
  // An empty `out` makes the script's call fail.
  WithKeyBlock(e, property, [&](auto block) {
    if (block.offset == 0) {
      out = int32_t(block.keys.size());
    } else if (block.offset == 1 || block.offset == 2) {
      if (!KeyInRange(block.keys, key)) return false;
      const auto& k = block.keys[size_t(key)];
      out = block.offset == 1 ? k.frame : k.mode;
    }
    return out.has_value();
  });
  return out;
}

// The result carries two answers: kNone tells the caller that the set failed, and the other two
// tell Commit whether the edit counter must rise. The count number of a key block matches no
// branch, so it cannot be set.
Change SetInt(CEmitter& e, int32_t property, int32_t key, int32_t value) {
  if (int32_t* field = IntField(e, property)) {
    *field = value;
    return Change::kBuild;
  }
  if (bool* flag = BoolField(e, property)) {
    *flag = value != 0;
    return IsDisplayOnly(property) ? Change::kDisplay : Change::kBuild;
  }
  Change change = Change::kNone;
  WithKeyBlock(e, property, [&](auto block) {
    if (block.offset == 1 || block.offset == 2) {
      if (!KeyInRange(block.keys, key)) return false;
      if (block.offset == 1) {
        block.keys[size_t(key)].frame = value;
        // AddKey needs ascending frames, so the list is sorted again after a frame changes. The
        // key may end up at another position, and the script's key number may then name a
        // different key.
        teskengine::SortKeys(block.keys);
      } else {
        block.keys[size_t(key)].mode = value;
      }
      change = Change::kBuild;
    } else if (block.offset == block.AddOffset()) {
      // For the add and remove numbers `value` is the frame, and the key slot is not used. A full
      // list refuses the key and stays as it was, which the script sees as a failed call.
      if (block.keys.size() >= CParticleEffect::kMaxListEntries) return false;
      AddKey(block.keys, value, block.fresh);
      change = Change::kBuild;
    } else if (block.offset == block.RemoveOffset()) {
      if (RemoveKey(block.keys, value)) change = Change::kBuild;
    } else if (block.offset == block.LinkOffset()) {
      // Unlike add and remove, the link addresses an existing key by its number and takes the new
      // link from `value`. It counts as a display change, so the call succeeds without a rebuild.
      if (!KeyInRange(block.keys, key)) return false;
      block.keys[size_t(key)].link = value;
      change = Change::kDisplay;
    }
    return change != Change::kNone;
  });
  return change;
}

// The float a value property names: a field, a parameter's value or a key component.
float* FloatTarget(CEmitter& e, int32_t property, int32_t key) {
  if (float* field = FloatField(e, property)) return field;
  if (CParamWithRandRange* param = Param(e, property)) return &param->value;
  float* out = nullptr;
  WithKeyBlock(e, property, [&](auto block) {
    // Components start three numbers into the block, after count, frame and mode. Property 81 is
    // offset 4 in the rotation block that starts at 77, so c is 1 and the target is y. Negative
    // results and the add, remove and link numbers are turned away here.
    const int32_t c = block.offset - 3;
    if (c < 0 || c >= block.components || !KeyInRange(block.keys, key)) return false;
    out = Component(block.keys[size_t(key)].value, c);
    return out != nullptr;
  });
  return out;
}

// The range runs from the first position number to the last add-colour number. It also takes in
// counts, frames and modes, but FloatTarget gives no float for those, so within it the finite
// check meets value components.
bool IsKeyProperty(int32_t property) {
  return property >= 48 && property <= 106;
}

std::string* StringField(CEmitter& e, int32_t property) {
  switch (property) {
    case 5: return &e.name;
    case 46: return &e.polygonName;
    case 47: return &e.targetName;
    default: return nullptr;
  }
}

// ---- lookups ---------------------------------------------------------------------------------

// The emitter addressed by the property accessors (engine 1, instance 2, emitter 3), with the
// effect's lock held for as long as the target lives.
class EmitterTarget {
 public:
  explicit EmitterTarget(const uint64_t* args) {
    instance = InstanceAt(args, 1, 2);
    effect = EffectOf(instance);
    if (effect == nullptr) return;
    // The lock is taken before the emitter is looked up, because the pointer leads into a list
    // that insert and remove can change. It is optional because there is nothing to lock without
    // an effect. `emitter` is valid while this object lives and must not outlast it.
    lock_.emplace(effect->EditLock());
    emitter = effect->GetEmitter(ArgInt(args, 3));
  }
  explicit operator bool() const { return emitter != nullptr; }
  // This uses `effect` without a test, so call it on a target that converts to true.
  void Commit(Change change) {
    if (change == Change::kBuild) ++effect->editCounter;
  }

  CSceneInstance* instance = nullptr;
  CParticleEffect* effect = nullptr;
  CEmitter* emitter = nullptr;

 private:
  std::optional<thread::CCriticalLock> lock_;
};

// The effect of the instance in slots 0 and 1 (emitter insert, copy, remove, pick), locked.
class EffectTarget {
 public:
  EffectTarget(const uint64_t* args, int engineSlot, int instanceSlot) {
    instance = InstanceAt(args, engineSlot, instanceSlot);
    effect = EffectOf(instance);
    // This target holds the lock and no emitter, for calls that work on the whole list. An emitter
    // pointer fetched through it goes stale once the list is changed, even under the lock.
    if (effect != nullptr) lock_.emplace(effect->EditLock());
  }
  explicit operator bool() const { return effect != nullptr; }

  CSceneInstance* instance = nullptr;
  CParticleEffect* effect = nullptr;

 private:
  std::optional<thread::CCriticalLock> lock_;
};

// ---- the functions ---------------------------------------------------------------------------

void GetEffectInfo(uint64_t* args, uint64_t* result) {
  const int32_t what = ArgInt(args, 0);
  CSceneInstance* instance = InstanceAt(args, 1, 2);
  bool ok = false;
  int32_t value = 0;
  if (instance != nullptr && what == 0) {
    auto* motion = dynamic_cast<teskengine::CMotion*>(instance->GetMotion());
    // Selector 0 asks about the instance's motion, not its effect, so it works without an effect
    // and takes no edit lock. A loaded motion without data counts as success with a frame count of
    // 0, while a pending one fails.
    if (!instance->IsMotionPending() && motion != nullptr) {
      const teskengine::CMotionData* data = motion->GetData();
      value = data != nullptr ? data->GetFrameCount() : 0;
      ok = true;
    }
  } else if (instance != nullptr && what >= 1 && what <= 3) {
    if (CParticleEffect* effect = EffectOf(instance)) {
      thread::CCriticalLock lock(effect->EditLock());
      if (what == 1) {
        value = effect->GetEmitterCount();
      } else {
        int32_t start = 0, end = 0;
        effect->GetFrameRange(start, end);
        value = what == 2 ? start : end;
      }
      ok = true;
    }
  }
  if (ok) WriteRefInt(ArgIntRef(args, 3), value);
  ResultBool(result, ok);
}

// Loop frames change no build: the counter stays.
void SetEffectLoopFrame(uint64_t* args, uint64_t* result) {
  const int32_t what = ArgInt(args, 0);
  EffectTarget target(args, 1, 2);
  const bool ok = target && (what == 2 || what == 3);
  if (ok) {
    CParticleEffect& effect = *target.effect;
    (what == 2 ? effect.loopStart : effect.loopEnd) = ArgInt(args, 3);
    // The value -1 marks a loop end as unset. The running motion state is changed once both are
    // set: with both at -1, setting the start to 10 is merely stored, and setting the end to 50
    // then puts the loop at 10 to 50.
    if (effect.loopStart != -1 && effect.loopEnd != -1) {
      target.instance->motionState.loopBegin = float(effect.loopStart);
      target.instance->motionState.loopEnd = float(effect.loopEnd);
    }
  }
  ResultBool(result, ok);
}

void GetEmitterInt(uint64_t* args, uint64_t* result) {
  EmitterTarget target(args);
  std::optional<int32_t> value;
  // Slot 0 is the property and slot 4 the key number, which matters for key blocks alone. The
  // value is read and written out while `target` still holds the lock.
  if (target) value = GetInt(*target.emitter, ArgInt(args, 0), ArgInt(args, 4));
  if (value) WriteRefInt(ArgIntRef(args, 5), *value);
  ResultBool(result, value.has_value());
}

void SetEmitterInt(uint64_t* args, uint64_t* result) {
  EmitterTarget target(args);
  Change change = Change::kNone;
  if (target) change = SetInt(*target.emitter, ArgInt(args, 0), ArgInt(args, 4), ArgInt(args, 5));
  if (target) target.Commit(change);
  ResultBool(result, change != Change::kNone);
}

void GetEmitterFloat(uint64_t* args, uint64_t* result) {
  EmitterTarget target(args);
  float* value = target ? FloatTarget(*target.emitter, ArgInt(args, 0), ArgInt(args, 4)) : nullptr;
  if (value != nullptr) WriteRefFloat(ArgFloatRef(args, 5), *value);
  ResultBool(result, value != nullptr);
}

// A key value that is not finite is refused: every evaluation blends key values.
void SetEmitterFloat(uint64_t* args, uint64_t* result) {
  EmitterTarget target(args);
  const int32_t property = ArgInt(args, 0);
  const float given = ArgFloat(args, 5);
  float* value = target ? FloatTarget(*target.emitter, property, ArgInt(args, 4)) : nullptr;
  // Outside the key range the float is stored as given. The check comes before the store, so a
  // refused value leaves the old key value and the edit counter as they were.
  const bool ok = value != nullptr && (!IsKeyProperty(property) || std::isfinite(given));
  if (ok) {
    *value = given;
    target.Commit(Change::kBuild);
  }
  ResultBool(result, ok);
}

void GetEmitterString(uint64_t* args, uint64_t* result) {
  EmitterTarget target(args);
  const int32_t property = ArgInt(args, 0);
  std::optional<std::string> text;
  if (target) {
    // The texture has no plain string field, so its name is asked from the emitter, and
    // SetEmitterString likewise goes through SetTexture. For this reason 45 is absent from
    // StringField.
    if (property == 45) {
      text = target.emitter->GetTextureName(0);
    } else if (std::string* field = StringField(*target.emitter, property)) {
      text = *field;
    }
  }
  if (text) WriteString(args, 5, *text);
  ResultBool(result, text.has_value());
}

void SetEmitterString(uint64_t* args, uint64_t* result) {
  const int32_t property = ArgInt(args, 0);
  std::string text;
  // The text is fetched before the target is built, so a null string ends the call without the
  // effect's lock being taken.
  if (!ArgString(args, 5, text)) {
    ResultBool(result, false);
    return;
  }
  EmitterTarget target(args);
  bool ok = false;
  // Setting a texture needs the instance's data name and resource manager as well as the text,
  // which is why the target keeps `instance`. The branch reports success once SetTexture returns,
  // without looking at an outcome.
  if (target && property == 45) {
    target.emitter->SetTexture(text, target.instance->GetDataName(),
                               target.instance->GetResourceManager());
    ok = true;
  } else if (std::string* field = target ? StringField(*target.emitter, property) : nullptr) {
    *field = text;
    ok = true;
  }
  if (ok) target.Commit(Change::kBuild);
  ResultBool(result, ok);
}

void GetEmitterRange(uint64_t* args, uint64_t* result) {
  EmitterTarget target(args);
  CParamWithRandRange* param = target ? Param(*target.emitter, ArgInt(args, 0)) : nullptr;
  if (param != nullptr) WriteRefFloat(ArgFloatRef(args, 5), param->range);
  ResultBool(result, param != nullptr);
}

void SetEmitterRange(uint64_t* args, uint64_t* result) {
  EmitterTarget target(args);
  CParamWithRandRange* param = target ? Param(*target.emitter, ArgInt(args, 0)) : nullptr;
  if (param != nullptr) {
    param->range = ArgFloat(args, 5);
    target.Commit(Change::kBuild);
  }
  ResultBool(result, param != nullptr);
}

void InsertEmitter(uint64_t* args, uint64_t* result) {
  EffectTarget target(args, 0, 1);
  // The index is handed on unchecked, and the effect's own answer decides. The counter rises after
  // a successful insert, so a refused one causes no rebuild.
  const bool ok = target && target.effect->InsertEmitter(ArgInt(args, 2));
  if (ok) ++target.effect->editCounter;
  ResultBool(result, ok);
}

void CopyEmitter(uint64_t* args, uint64_t* result) {
  EffectTarget target(args, 0, 1);
  CEmitter* destination = target ? target.effect->GetEmitter(ArgInt(args, 2)) : nullptr;
  CEmitter* source = target ? target.effect->GetEmitter(ArgInt(args, 3)) : nullptr;
  const bool ok = destination != nullptr && source != nullptr;
  if (ok) {
    // Slot 2 is the destination and slot 3 the source. Copying an emitter onto itself skips the
    // assignment but still succeeds and raises the counter.
    if (destination != source) *destination = *source;
    ++target.effect->editCounter;
  }
  ResultBool(result, ok);
}

void RemoveEmitter(uint64_t* args, uint64_t* result) {
  EffectTarget target(args, 0, 1);
  const int32_t index = ArgInt(args, 2);
  // The lookup stands in for a range check, so that the erase below gets an index that names an
  // emitter. Emitters behind the removed one move down by one: after removing 1 of 0, 1, 2, the
  // former 2 answers to 1.
  const bool ok = target && target.effect->GetEmitter(index) != nullptr;
  if (ok) {
    std::vector<CEmitter>& emitters = target.effect->emitters;
    emitters.erase(emitters.begin() + index);
    target.effect->editCounter += 2;
  }
  ResultBool(result, ok);
}

// Whether the ray from `origin` along the unit `direction` meets the sphere in front of the
// origin.
bool RayHitsSphere(const math::Vector3& origin, const math::Vector3& direction,
                   const math::Vector3& centre, float radius) {
  const double cx = double(centre.x) - origin.x;
  const double cy = double(centre.y) - origin.y;
  const double cz = double(centre.z) - origin.z;
  // `along` is the distance along the ray to the point nearest the centre, and `apart` is the
  // squared distance from that point to the centre. Both are right only for a unit direction, so
  // the caller must normalise it first.
  const double along = cx * direction.x + cy * direction.y + cz * direction.z;
  const double apart = cx * cx + cy * cy + cz * cz - along * along;
  const double r2 = double(radius) * radius;
  // Written in this negated form, the test also rejects a NaN, and it keeps the square root below
  // from getting a negative number.
  if (!(apart <= r2)) return false;
  // The far crossing decides, so an origin inside the sphere counts as a hit. With radius 1 and
  // the centre 5 behind the origin, -5 + 1 = -4 is a miss; with the centre 0.5 behind, -0.5 + 1 =
  // 0.5 is a hit.
  return along + std::sqrt(r2 - apart) >= 0.0;
}

void PickEmitterKey(uint64_t* args, uint64_t* result) {
  teskengine::COrvelEngine* engine = EngineAt(args, 0);
  EffectTarget target(args, 0, 1);
  math::Vector3 nearPoint{}, farPoint{};
  // The tests run from left to right, so the ray is asked for once the engine and the effect are
  // known to exist. The engine is looked up separately because its model supplies the ray, while
  // the target keeps just the instance and the effect.
  if (engine == nullptr || !target ||
      !engine->model.GetPickRay(ArgInt(args, 2), ArgInt(args, 3), nearPoint, farPoint)) {
    ResultBool(result, false);
    return;
  }
  math::Vector3 direction{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y,
                          farPoint.z - nearPoint.z};
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                 direction.z * direction.z);
  // Near and far points that coincide give no direction, and dividing by their zero length would
  // fill it with NaN. The negated comparison catches a NaN length too.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    ResultBool(result, false);
    return;
  }
  direction = {direction.x / length, direction.y / length, direction.z / length};
  const float frameNow = target.instance->motionState.frame;
  // Converting a float outside the int32 range is undefined, so the frame is bounded below
  // 2,147,483,647 first. A NaN fails the comparison and is refused as well.
  if (!(std::fabs(frameNow) < 2.0e9f)) {
    ResultBool(result, false);
    return;
  }
  const int32_t frame = int32_t(frameNow);
  const std::vector<CEmitter>& emitters = target.effect->emitters;
  for (size_t e = 0; e < emitters.size(); ++e) {
    if (!emitters[e].showPath) continue;
    const KeyTrack<CEmitterPos>& keys = emitters[e].positionKeys;
    // Keys are tried from last to first, so of several keys on the same frame the last wins. The
    // match is on the whole frame: at 12.9 the frame is cut to 12, and keys at frame 12 can be
    // picked.
    for (size_t k = keys.size(); k-- > 0;) {
      if (keys[k].frame != frame) continue;
      const CEmitterPos& at = keys[k].value;
      // Handle 0 sits on the key itself, and 1, 2 and 3 sit 0.75 along x, y and z. With the radius
      // of 0.25 used below, the spheres around the axis handles stay clear of the centre one.
      const math::Vector3 handles[] = {{at.x, at.y, at.z},
                                       {at.x + 0.75f, at.y, at.z},
                                       {at.x, at.y + 0.75f, at.z},
                                       {at.x, at.y, at.z + 0.75f}};
      for (int32_t h = 0; h < 4; ++h) {
        // The search ends at the first hit in the order emitter, key, handle, not at the hit
        // nearest the viewer. The three ref cells are written together here, so a failed pick
        // leaves them as they were.
        if (!RayHitsSphere(nearPoint, direction, handles[h], 0.25f)) continue;
        WriteRefInt(ArgIntRef(args, 4), int32_t(e));
        WriteRefInt(ArgIntRef(args, 5), int32_t(k));
        WriteRefInt(ArgIntRef(args, 6), h);
        ResultBool(result, true);
        return;
      }
    }
  }
  ResultBool(result, false);
}

// ---- mesh settings ---------------------------------------------------------------------------

// The mesh in slot 3 of a separate-mesh model (type 10 or 11) whose polygon data has loaded.
CPolyMesh* MeshAt(const uint64_t* args) {
  CSceneInstance* instance = InstanceAt(args, 1, 2);
  // Polygon data that is still loading is treated as a missing mesh, and callers see null for this
  // as for a wrong type or index.
  if (instance == nullptr || instance->IsPolyDataPending()) return nullptr;
  if (instance->type != CSceneInstance::kStaticSeparate &&
      instance->type != CSceneInstance::kSkinnedSeparate) {
    return nullptr;
  }
  auto* data = dynamic_cast<CPolyData*>(instance->GetPolyData());
  const int32_t index = ArgInt(args, 3);
  if (data == nullptr || index < 0 || size_t(index) >= data->meshes.size()) return nullptr;
  return data->meshes[size_t(index)].get();
}

// Mesh properties continue the numbering after the emitter ones, from 112 to 125, with flags and
// floats interleaved. A float's number gives null here, so using the int accessor on it fails.
bool* MeshFlag(CPolyMesh& mesh, int32_t property) {
  switch (property) {
    case 115: return &mesh.drawShadow;
    case 116: return &mesh.zWrite;
    case 123: return &mesh.heightDetection;
    case 124: return &mesh.meshCombinable;
    case 125: return &mesh.skyDome;
    default: return nullptr;
  }
}

float* MeshFloat(CPolyMesh& mesh, int32_t property) {
  switch (property) {
    case 112: return &mesh.uvScroll[0];
    case 113: return &mesh.uvScroll[1];
    case 117: return &mesh.specularColor[0];
    case 118: return &mesh.specularColor[1];
    case 119: return &mesh.specularColor[2];
    case 120: return &mesh.specularPower;
    case 121: return &mesh.parallaxScale;
    case 122: return &mesh.reliefScale;
    default: return nullptr;
  }
}

void GetMeshInt(uint64_t* args, uint64_t* result) {
  CPolyMesh* mesh = MeshAt(args);
  const int32_t property = ArgInt(args, 0);
  std::optional<int32_t> value;
  // The blend mode is an int and not a flag, so it is handled apart from MeshFlag, which has no
  // case for 114. The two tests therefore cannot both supply a value.
  if (mesh != nullptr && property == 114) value = mesh->blendMode;
  if (bool* flag = mesh != nullptr ? MeshFlag(*mesh, property) : nullptr) value = *flag ? 1 : 0;
  if (value) WriteRefInt(ArgIntRef(args, 4), *value);
  ResultBool(result, value.has_value());
}

void SetMeshInt(uint64_t* args, uint64_t* result) {
  CPolyMesh* mesh = MeshAt(args);
  const int32_t property = ArgInt(args, 0);
  const int32_t value = ArgInt(args, 4);
  bool ok = false;
  if (mesh != nullptr && property == 114) {
    mesh->blendMode = value;
    ok = true;
  } else if (bool* flag = mesh != nullptr ? MeshFlag(*mesh, property) : nullptr) {
    *flag = value != 0;
    ok = true;
  }
  ResultBool(result, ok);
}

void GetMeshFloat(uint64_t* args, uint64_t* result) {
  CPolyMesh* mesh = MeshAt(args);
  float* value = mesh != nullptr ? MeshFloat(*mesh, ArgInt(args, 0)) : nullptr;
  if (value != nullptr) WriteRefFloat(ArgFloatRef(args, 4), *value);
  ResultBool(result, value != nullptr);
}

void SetMeshFloat(uint64_t* args, uint64_t* result) {
  CPolyMesh* mesh = MeshAt(args);
  float* value = mesh != nullptr ? MeshFloat(*mesh, ArgInt(args, 0)) : nullptr;
  // The float is stored as given, and no edit counter is involved: the mesh belongs to the polygon
  // data and not to an effect.
  if (value != nullptr) *value = ArgFloat(args, 4);
  ResultBool(result, value != nullptr);
}

}  // namespace effect_edit_family

// The entries differ in slot layout. The emitter property functions take property, engine,
// instance, emitter, key and value in slots 0 to 5, and the mesh functions take the mesh in slot 3
// and the value in slot 4. Insert, copy, remove and pick start with the engine in slot 0.
void AddEffectEditFunctions(FunctionTable& table) {
  using namespace effect_edit_family;
  table.Set(kGetEffectInfo, GetEffectInfo);
  table.Set(kSetEffectLoopFrame, SetEffectLoopFrame);
  table.Set(kGetEmitterInt, GetEmitterInt);
  table.Set(kSetEmitterInt, SetEmitterInt);
  table.Set(kGetEmitterFloat, GetEmitterFloat);
  table.Set(kSetEmitterFloat, SetEmitterFloat);
  table.Set(kGetEmitterString, GetEmitterString);
  table.Set(kSetEmitterString, SetEmitterString);
  table.Set(kGetEmitterRange, GetEmitterRange);
  table.Set(kSetEmitterRange, SetEmitterRange);
  table.Set(kInsertEmitter, InsertEmitter);
  table.Set(kCopyEmitter, CopyEmitter);
  table.Set(kRemoveEmitter, RemoveEmitter);
  table.Set(kPickEmitterKey, PickEmitterKey);
  table.Set(kGetMeshInt, GetMeshInt);
  table.Set(kSetMeshInt, SetMeshInt);
  table.Set(kGetMeshFloat, GetMeshFloat);
  table.Set(kSetMeshFloat, SetMeshFloat);
}

}  // namespace teskapi

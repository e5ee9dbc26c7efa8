// Particle effects: an effect is a list of emitters, each of which says how many particles it
// releases, along which path and at which frames, how they fly, grow, turn, fade and change colour
// and what they look like. An effect comes from its ".3de" text (effect_text.cpp), is shared by
// reference between the instance that loaded it and the views that show it, and is edited in
// place by the script's particle functions, which bump its edit counter so that the views rebuild.
//
// Key lists keep the order in which keys were read or appended; the editing functions keep them
// sorted by frame (SortKeys keeps equal frames in their order). Every evaluation walks the keys
// front to back and assumes ascending frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/motion_render/key_frame.h"
#include "foundation/math_kit.h"
#include "foundation/ref.h"
#include "foundation/thread.h"

class IMemory;

namespace teskengine {

class CResourceManager;

// A value and the width of the range a particle's actual number is drawn from.
class CParamWithRandRange {
 public:
  CParamWithRandRange() = default;
  CParamWithRandRange(float value, float range) : value(value), range(range) {}
  virtual ~CParamWithRandRange() = default;

  // value + (u - 0.5) x range with u the generator's next uniform number; the value itself, and
  // nothing drawn, when the range is 0.
  float Draw(math::CRand521& generator) const;

  float value = 0.0f;
  float range = 0.0f;
};

// A point of an emitter's path; distance and angle place each new particle around it.
class CEmitterPos {
 public:
  CEmitterPos() = default;
  CEmitterPos(float x, float y, float z, float distance, float angle)
      : x(x), y(y), z(z), distance(distance), angle(angle) {}
  virtual ~CEmitterPos() = default;

  CEmitterPos Add(const CEmitterPos& o) const;
  CEmitterPos Subtract(const CEmitterPos& o) const;
  CEmitterPos Scale(float f) const;
  // Modes 1 and 2: this + (o - this) x t; any other mode: this.
  CEmitterPos Interpolate(const CEmitterPos& o, int32_t mode, float t) const;

  float x = 0.0f, y = 0.0f, z = 0.0f, distance = 0.0f, angle = 0.0f;
};

class CEmitterSize {
 public:
  CEmitterSize() = default;
  explicit CEmitterSize(float size) : size(size) {}
  virtual ~CEmitterSize() = default;

  CEmitterSize Add(const CEmitterSize& o) const { return CEmitterSize(size + o.size); }
  CEmitterSize Subtract(const CEmitterSize& o) const { return CEmitterSize(size - o.size); }
  CEmitterSize Scale(float f) const { return CEmitterSize(size * f); }
  CEmitterSize Interpolate(const CEmitterSize& o, int32_t mode, float t) const {
    if (mode != 1 && mode != 2) return *this;
    return Add(o.Subtract(*this).Scale(t));
  }

  float size = 0.0f;
};

// Angles about X, Y and Z in degrees. Every particle rotation turns them into RotY(y) x RotX(x) x
// RotZ(z) (row vectors: Y applies first, Z last).
class CEmitterRotate {
 public:
  CEmitterRotate() = default;
  CEmitterRotate(float x, float y, float z) : x(x), y(y), z(z) {}
  virtual ~CEmitterRotate() = default;

  CEmitterRotate Add(const CEmitterRotate& o) const;
  CEmitterRotate Subtract(const CEmitterRotate& o) const;
  CEmitterRotate Scale(float f) const;
  math::Matrix ToMatrix() const;
  math::Quaternion ToQuaternion() const;
  // Mode 1: the blended angles' rotation; mode 2: the spherical blend of the two rotations; any
  // other mode: this rotation.
  math::Quaternion Interpolate(const CEmitterRotate& o, int32_t mode, float t) const;

  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The interpolation words of the key lists.
enum KeyMode : int32_t { kModeNone = 0, kModeLinear = 1, kModeSpherical = 2 };

class CEmitter {
 public:
  static constexpr int32_t kTextureCount = 32;

  CEmitter() = default;
  CEmitter(const CEmitter&) = default;
  CEmitter& operator=(const CEmitter&) = default;
  virtual ~CEmitter() = default;

  // Entry 0 becomes `base`; entries 1 on are the numbered pictures "base_NN" found beside the
  // effect (folder\base_NN.png, .bmp or .tga, loose or in the archive), up to the first missing
  // number. Without a manager only entry 0 is set.
  void SetTexture(const std::string& base, const std::string& folder, CResourceManager* manager);
  // Empty out of range.
  std::string GetTextureName(int32_t index) const;
  void SetTargetName(const std::string& text) { targetName = text; }
  // The path point at the frame by the move type (0 straight, 1 Bezier; zeros for any other).
  CEmitterPos GetPosition(float frame) const;
  // The frame of the last position key; 0 without keys.
  int32_t GetLastKeyFrame() const;
  // From the first position key's frame to where the last particle ends.
  void GetFrameRange(int32_t& start, int32_t& end) const;

  int32_t kind = 0;  // 0 billboard, 1 polygon model, 2 camera, 3 camera shake
  std::string name;
  int32_t moveType = 0;       // 0 straight, 1 Bezier
  int32_t spawnPosType = 0;   // 0 at the path point, 1 sphere, 2 horizontal disc
  float spawnDistance = 0.0f;
  int32_t particleCount = 1;
  int32_t particleLife = 0;
  CParamWithRandRange startSize{1.0f, 0.0f}, endSize{1.0f, 0.0f};
  CParamWithRandRange startXSize{1.0f, 0.0f}, endXSize{1.0f, 0.0f};
  CParamWithRandRange startYSize{1.0f, 0.0f}, endYSize{1.0f, 0.0f};
  CParamWithRandRange offsetX, offsetY, offsetZ;
  int32_t directionType = 0;
  math::Vector3 direction{0.0f, 0.0f, 0.0f};
  float directionAngle = 0.0f;
  int32_t postureType = 1;
  std::string targetName;
  int32_t emitterLinkType = 0;
  CParamWithRandRange speed, acceleration, moveDistance;
  CParamWithRandRange moveCurve{1.0f, 0.0f};
  bool freeFall = false;
  float mass = 0.0f;
  float airResistance = 0.0f;
  CParamWithRandRange startXAngle, endXAngle, startYAngle, endYAngle, startZAngle, endZAngle;
  CParamWithRandRange fadeInFrames, fadeOutFrames;
  int32_t blendType = 1;  // 0 normal, 1 add, 2 multiply, 3 screen
  std::array<std::string, kTextureCount> textures;
  float textureAnimeFrames = 1.0f;
  std::string polygonName;
  KeyTrack<CEmitterPos> positionKeys;
  KeyTrack<CEmitterSize> sizeKeys, xSizeKeys, ySizeKeys;
  KeyTrack<CEmitterRotate> rotationKeys;
  KeyTrack<CFrameMulAlpha> alphaKeys;
  KeyTrack<CFrameMulColor> mulColorKeys;
  KeyTrack<CFrameAddColor> addColorKeys;
  bool softFogEdge = true;
  int32_t randomSeed = 0;
  bool visible = true;
  bool showOutline = false;
  bool showPath = false;
  std::vector<int32_t> damage{0, 0};
  int32_t frameReference = 0;  // 0 the effect's own frame, 1 another instance's
  std::vector<int32_t> frameReferenceTarget{0};
  std::vector<float> xRevolutionAngle{0.0f, 0.0f}, xRevolutionDistance{0.0f, 0.0f};
  std::vector<float> yRevolutionAngle{0.0f, 0.0f}, yRevolutionDistance{0.0f, 0.0f};
  std::vector<float> zRevolutionAngle{0.0f, 0.0f}, zRevolutionDistance{0.0f, 0.0f};
};

// The curve point of `count` position keys from `first` at parameter s: the Bernstein blend of
// their frames (as floats) and values.
void BezierPoint(const KeyTrack<CEmitterPos>& keys, size_t first, int32_t count, float s,
                 float& frame, CEmitterPos& value);
// The point of that curve at frame f, found by eight halvings of the parameter.
CEmitterPos EvaluateBezierSegment(const KeyTrack<CEmitterPos>& keys, size_t first, int32_t count,
                                  float f);

class CTokenFile;

class CParticleEffect final : public common::RefCounted<IParticleEffect> {
 public:
  // Caps of what one text may make: past them the load fails (the object being read is dropped).
  static constexpr size_t kMaxEmitters = 4096;
  static constexpr size_t kMaxListEntries = 1 << 16;

  CParticleEffect(const std::string& name, const std::string& path);

  // IParticleEffect
  void SetSound(IMemory* sound) override;
  void GetFrameRange(int32_t& start, int32_t& end) override;

  // Reads a ".3de" text (effect_text.cpp); clears the effect first. False, with the causes in the
  // 3D error log, when the text does not read; the emitters read whole before the fault stay.
  bool Load(const uint8_t* text, size_t size, CResourceManager* manager);
  // Writes the effect as ".3de" text, whole or not at all. False, and the file untouched, when an
  // emitter holds a value the text cannot carry back (a word outside its table, a number that is
  // not finite, a double quote in a quoted name) or when the write fails.
  bool Save(const std::string& path) const;
  // The text Save writes; false when an emitter cannot be written.
  bool SaveToText(std::string& out) const;
  void Clear();

  bool GetLoopFrames(int32_t& start, int32_t& end) const override;
  int32_t GetEditCounter() const override { return editCounter; }
  // Guards the effect's content against a view's build on the worker thread: the build copies
  // what it needs under it, and every edit of the emitters, their keys or the counter holds it.
  thread::CCriticalSection& EditLock() const { return editLock_; }
  CEmitter* GetEmitter(int32_t index);
  int32_t FindEmitter(const std::string& emitterName) const;
  bool InsertEmitter(int32_t index);
  int32_t GetEmitterCount() const { return int32_t(emitters.size()); }

  IMemory* GetSound() const { return sound_.get(); }
  const std::string& GetName() const { return name_; }
  const std::string& GetPath() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }

  int32_t editCounter = 0;
  std::vector<CEmitter> emitters;
  int32_t loopStart = -1;
  int32_t loopEnd = -1;

 private:
  ~CParticleEffect() override = default;

  bool ReadObject(CTokenFile& tokens, CResourceManager* manager);
  void WriteHeader(std::string& out) const;
  bool WriteObject(const CEmitter& emitter, std::string& out) const;

  mutable thread::CCriticalSection editLock_;
  common::Ref<IMemory> sound_;
  std::string name_;
  std::string path_;
};

// The core's particle-effect loader: an effect read from its text, or null (the causes in the 3D
// error log). Registered with the core's loaders when the 3D engine starts.
IResourceLoaders* GetParticleEffectLoader();

// The core's particle services: real effect views for type-8 instances (particle_effect_view).
IParticleServices* GetParticleViewServices();

// This library's part of the 3D engine's start and end: the particle slot of the core's loader
// set, the other slots kept, and the particle views. The end withdraws each only while it is
// still this library's.
void StartParticles();
void EndParticles();

}  // namespace teskengine

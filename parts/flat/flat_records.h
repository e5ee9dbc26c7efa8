// The records inside a flat animation: the time line with its layers, the keys of the layers, the
// stop motion and the particle emitter definition. They are plain data, read once and never
// changed; the flat views give them their behaviour.
//
// Every record is read from a bounded reader. Counts and lengths in the file are checked against
// the bytes left before anything is sized by them, so a lying count fails the record instead of
// asking for memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/projection.h"

namespace fileimage {
class CFileImageAnalyser;
}

namespace partsengine {

// A string in a field of its length rounded up to a multiple of 4: u32 n, then the field. The
// text is the field's bytes up to the first zero byte.
bool ReadFlatPaddedString(fileimage::CFileImageAnalyser& in, std::string& out);

class CFlatKeyData : public common::RefCounted<> {
 public:
  // 0 graphic, 1 sound, 2 script.
  virtual int32_t GetKeyType() const = 0;
};

class CFlatKeyDataGraphic : public CFlatKeyData {
 public:
  int32_t GetKeyType() const override { return 0; }
  // Integer positions below data version 5, no FilterType below 9, no OriginPosMode below 8.
  // A key that reads builds its projection.
  bool Load(fileimage::CFileImageAnalyser& in, int32_t version);
  // The key's values as a part of the projection tree (shown, no alpha clipper).
  PartValues ToPartValues() const;

  float PosX = 0, PosY = 0;
  float MagX = 1.0f, MagY = 1.0f;
  float RotateX = 0, RotateY = 0, RotateZ = 0;
  int32_t AddColorR = 0, AddColorG = 0, AddColorB = 0;
  int32_t MulColorR = 255, MulColorG = 255, MulColorB = 255;
  int32_t Alpha = 255;
  int32_t SrcX = 0, SrcY = 0, SrcWidth = 0, SrcHeight = 0;
  int32_t DrawFilter = 0;
  int32_t FilterType = 1;
  int32_t OriginX = 0, OriginY = 0;
  int32_t OriginPosMode = 1;
  bool FlipX = false, FlipY = false;
  // The key as a child of a default (whole-screen) projection.
  CPartsProjection Projection;
};

class CFlatKeyDataSound : public CFlatKeyData {
 public:
  int32_t GetKeyType() const override { return 1; }
};

class CFlatKeyDataScript : public CFlatKeyData {
 public:
  int32_t GetKeyType() const override { return 2; }
  // Tagged fields up to tag 0: 1 JumpFrame, 2 Stop, 3 Label; other tags carry nothing.
  bool Load(fileimage::CFileImageAnalyser& in);

  int32_t JumpFrame = -1;
  bool Stop = false;
  std::string Label;
};

class CFlatLayerData : public common::RefCounted<> {
 public:
  static constexpr int32_t kKindGraphic = 3;
  static constexpr int32_t kKindSound = 4;
  static constexpr int32_t kKindScript = 5;

  bool Load(fileimage::CFileImageAnalyser& in, int32_t version);
  // The frame's graphic key, or null outside the layer (no reference added).
  CFlatKeyDataGraphic* GetGraphicKey(int32_t frame) const;

  int32_t Kind = 0;
  std::string Name;
  std::string SourceName;
  int32_t StartFrame = 0;
  int32_t FrameCount = 0;
  std::vector<common::Ref<CFlatKeyDataGraphic>> GraphicKeys;      // index = frame - StartFrame
  std::map<int32_t, common::Ref<CFlatKeyDataSound>> SoundKeys;    // by frame
  std::map<int32_t, common::Ref<CFlatKeyDataScript>> ScriptKeys;  // by frame

 protected:
  ~CFlatLayerData() override;
};

class CFlatTimeLineData : public common::RefCounted<> {
 public:
  // A layer count below 1 gives an empty time line.
  bool Load(fileimage::CFileImageAnalyser& in, int32_t version);
  // Takes over the caller's reference; raises EndFrame to the layer's last frame.
  void AddLayer(CFlatLayerData* layer);
  // The layer that plays the flat's own sound (stored under the empty name) from frame 0.
  void AddRootSoundLayer();

  std::vector<common::Ref<CFlatLayerData>> Layers;
  int32_t EndFrame = -1;

 protected:
  ~CFlatTimeLineData() override;
};

class CFlatStopMotionData : public common::RefCounted<> {
 public:
  // False when FramesPerPicture is below 1.
  bool Load(fileimage::CFileImageAnalyser& in);

  std::string PictureName;
  int32_t FramesPerPicture = 1;
  int32_t PlayMode = 0;  // 0 once, 1 loop, 2 back and forth, 3 first picture only
};

class CFlatEmitterData : public common::RefCounted<> {
 public:
  // Ranges from data version 1, inherit switches from 2 (10 for the origin, 3 for the position),
  // link flags from 6. The reciprocals are 0 where the value is 0 or below.
  bool Load(fileimage::CFileImageAnalyser& in, int32_t version);

  std::string PictureName;
  int32_t OriginPosMode = 5;
  int32_t Shape = 0;
  float ShapeSizeA = 0, ShapeSizeB = 0;
  int32_t ParticleCount = 0;
  int32_t Life = 0;
  float MagStart = 0, MagStartRange = 0, MagEnd = 0, MagEndRange = 0;
  float MagXStart = 0, MagXStartRange = 0, MagXEnd = 0, MagXEndRange = 0;
  float MagYStart = 0, MagYStartRange = 0, MagYEnd = 0, MagYEndRange = 0;
  bool MagLinkRandom = false;
  int32_t DirectionMode = 0;
  float DirectionX = 0, DirectionY = 0, DirectionZ = 0;
  float Spread = 0;
  int32_t TrailMode = 0;
  int32_t InheritPosition = 2;
  int32_t InheritOrigin = 2;
  int32_t InheritAlpha = 0, InheritRotate = 0, InheritMag = 0, InheritAddColor = 0,
          InheritMulColor = 0, InheritDrawFilter = 0, InheritFlipX = 0, InheritFlipY = 0;
  float Speed = 0, Acceleration = 0, CurveAmount = 0, CurveExponent = 0;
  float SpeedRandom = 0;
  bool Gravity = false;
  float Mass = 0, AirResistance = 0;
  bool OrientToDirection = false;
  float RotateXStart = 0, RotateXStartRange = 0, RotateXEnd = 0, RotateXEndRange = 0;
  float RotateYStart = 0, RotateYStartRange = 0, RotateYEnd = 0, RotateYEndRange = 0;
  float RotateZStart = 0, RotateZStartRange = 0, RotateZEnd = 0, RotateZEndRange = 0;
  bool RotateLinkRandom = false;
  int32_t FadeInFrames = 0, FadeOutFrames = 0;
  int32_t DrawFilter = 0;
  int32_t RandomSeed = 0;
  int32_t MotionMode = 0;
  float TargetX = 0, TargetY = 0, TargetZ = 0;
  std::string TargetPictureName;

  // 1 / value, or 0 when the value is 0 or below.
  float InvLife = 0, InvMass = 0, InvAirResistance = 0, InvFadeInFrames = 0, InvFadeOutFrames = 0;
};

}  // namespace partsengine

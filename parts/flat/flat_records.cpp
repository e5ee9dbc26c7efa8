// Reading the records inside a flat animation: time lines, layers, keys, stop motions and emitter
// definitions.
#include "parts/flat/flat_records.h"

#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"

namespace partsengine {

namespace {

// The fewest bytes one record of each kind can take, for checking counts against the bytes left.
constexpr uint64_t kMinLayerBytes = 4 + 4 + 3 * 4;  // two empty strings, kind, start, count
// That is 23 fields of 4 bytes: position 2, magnification 2, rotation 3, the twelve integers from
// AddColorR to DrawFilter, origin 2 and the two flips. FilterType and OriginPosMode are left out
// because older versions lack them. A field added for all versions must raise this.
constexpr uint64_t kMinGraphicKeyBytes = 92;        // the fields every version has
// A sound key is stored as its frame number alone.
constexpr uint64_t kMinSoundKeyBytes = 4;
constexpr uint64_t kMinScriptKeyBytes = 8;  // frame and the closing tag

// True when `count` records of at least `minBytes` each can still fit in what is left.
bool CountFits(const fileimage::CFileImageAnalyser& in, int32_t count, uint64_t minBytes) {
  // The sign is tested first, since a negative count would turn into a huge unsigned one. With 200
  // bytes left, 2 graphic keys (184 bytes) fit and 3 (276) don't.
  return count >= 0 && uint64_t(count) * minBytes <= uint64_t(in.GetRemaining());
}

// The order of the list is the order in the file. Reading stops at the first failure, and the
// fields before it keep their new values.
bool ReadFlatFloats(fileimage::CFileImageAnalyser& in, std::initializer_list<float*> fields) {
  for (float* f : fields) {
    if (!in.ReadFloat(*f)) return false;
  }
  return true;
}

bool ReadFlatInts(fileimage::CFileImageAnalyser& in, std::initializer_list<int32_t*> fields) {
  for (int32_t* v : fields) {
    if (!in.ReadInt(*v)) return false;
  }
  return true;
}

// A switch takes four bytes and only the value 1 turns it on; 2 or 0xFFFFFFFF reads as false.
bool ReadFlatSwitch(fileimage::CFileImageAnalyser& in, bool& out) {
  uint32_t v = 0;
  if (!in.ReadUInt(v)) return false;
  out = v == 1;
  return true;
}

// Zero and negative values give 0 instead of a division by zero or a negative factor; 20 gives
// 0.05.
float Reciprocal(float value) {
  return value > 0 ? 1.0f / value : 0.0f;
}

}  // namespace

// The field is a u32 length and that many bytes, padded to a multiple of 4. The text ends at the
// first NUL inside the length, or fills it when there is none. A length of 5 takes 8 bytes after
// the count, a length of 0 none.
bool ReadFlatPaddedString(fileimage::CFileImageAnalyser& in, std::string& out) {
  uint32_t n = 0;
  if (!in.ReadUInt(n)) return false;
  // Rounded up in 64 bits: in 32 bits a length such as 0xFFFFFFFE would wrap to 0 and pass the
  // check against the bytes left.
  const uint64_t padded = (uint64_t(n) + 3) & ~uint64_t(3);
  if (padded > in.GetRemaining()) return false;
  const char* field = reinterpret_cast<const char*>(in.GetPosition());
  const void* zero = std::memchr(field, 0, n);
  out.assign(field, zero != nullptr ? static_cast<const char*>(zero) - field : n);
  return in.Skip(uint32_t(padded));
}

bool CFlatKeyDataGraphic::Load(fileimage::CFileImageAnalyser& in, int32_t version) {
  // Before version 5 the position is two integers. They take the same 8 bytes as the floats, so
  // the minimum key size holds for both forms.
  if (version >= 5) {
    if (!ReadFlatFloats(in, {&PosX, &PosY})) return false;
  } else {
    int32_t x = 0, y = 0;
    if (!ReadFlatInts(in, {&x, &y})) return false;
    PosX = float(x);
    PosY = float(y);
  }
  if (!ReadFlatFloats(in, {&MagX, &MagY, &RotateX, &RotateY, &RotateZ})) return false;
  if (!ReadFlatInts(in, {&AddColorR, &AddColorG, &AddColorB, &MulColorR, &MulColorG, &MulColorB,
                         &Alpha, &SrcX, &SrcY, &SrcWidth, &SrcHeight, &DrawFilter})) {
    return false;
  }
  // Fields of later versions sit in the middle of the record, so each test must stay at its place
  // in the order. A field the version lacks keeps its default.
  if (version >= 9 && !in.ReadInt(FilterType)) return false;
  if (!ReadFlatInts(in, {&OriginX, &OriginY})) return false;
  if (version >= 8 && !in.ReadInt(OriginPosMode)) return false;
  // FlipY comes before FlipX in the file.
  if (!ReadFlatSwitch(in, FlipY) || !ReadFlatSwitch(in, FlipX)) return false;
  // Worked out once, from the finished fields and a default parent, so it must follow every read.
  // Changing a field later does not update it.
  Projection = CPartsProjection::MakeChild(CPartsProjection(), ToPartValues());
  return true;
}

PartValues CFlatKeyDataGraphic::ToPartValues() const {
  PartValues v;
  v.posX = PosX;
  v.posY = PosY;
  v.magX = MagX;
  v.magY = MagY;
  v.sourceRect[0] = SrcX;
  v.sourceRect[1] = SrcY;
  v.sourceRect[2] = SrcWidth;
  v.sourceRect[3] = SrcHeight;
  v.rotX = RotateX;
  v.rotY = RotateY;
  v.rotZ = RotateZ;
  v.originX = OriginX;
  v.originY = OriginY;
  v.originPosMode = OriginPosMode;
  v.flipX = FlipX;
  v.flipY = FlipY;
  v.addR = AddColorR;
  v.addG = AddColorG;
  v.addB = AddColorB;
  v.mulR = MulColorR;
  v.mulG = MulColorG;
  v.mulB = MulColorB;
  v.drawFilter = DrawFilter;
  v.textureFiltering = FilterType;
  v.alpha = Alpha;
  v.show = true;
  v.alphaClipper = nullptr;
  return v;
}

// A key is a run of u32 tags closed by 0: 1 is followed by a jump frame, 2 by nothing, 3 by a
// padded string. The words 1, 30, 0 set JumpFrame to 30. A repeated tag overwrites the earlier
// value. Another tag is passed over as four bytes, and the next word is taken as a tag. Each turn
// uses up input, so the loop ends at the latest when the data does.
bool CFlatKeyDataScript::Load(fileimage::CFileImageAnalyser& in) {
  for (;;) {
    uint32_t tag = 0;
    if (!in.ReadUInt(tag)) return false;
    switch (tag) {
      case 0:
        return true;
      case 1:
        if (!in.ReadInt(JumpFrame)) return false;
        break;
      case 2:
        Stop = true;
        break;
      case 3:
        if (!ReadFlatPaddedString(in, Label)) return false;
        break;
      default:
        break;
    }
  }
}

CFlatLayerData::~CFlatLayerData() = default;

// Graphic keys carry no frame number; their place in the list counts from StartFrame. With
// StartFrame 10 and 5 keys, frame 12 gives key 2 and frame 15 gives null. The 64-bit difference
// can't overflow for extreme start frames.
CFlatKeyDataGraphic* CFlatLayerData::GetGraphicKey(int32_t frame) const {
  const int64_t index = int64_t(frame) - StartFrame;
  if (index < 0 || index >= int64_t(GraphicKeys.size())) return nullptr;
  return GraphicKeys[size_t(index)].get();
}

bool CFlatLayerData::Load(fileimage::CFileImageAnalyser& in, int32_t version) {
  if (!ReadFlatPaddedString(in, Name) || !ReadFlatPaddedString(in, SourceName)) return false;
  if (!ReadFlatInts(in, {&Kind, &StartFrame, &FrameCount})) return false;
  if (Kind == kKindGraphic) {
    // A negative frame count cannot size the key list: the layer is refused.
    if (!CountFits(in, FrameCount, kMinGraphicKeyBytes)) return false;
    // The check above bounds this by the bytes left, so a damaged count can't ask for a huge
    // allocation.
    GraphicKeys.reserve(size_t(FrameCount));
    for (int32_t i = 0; i < FrameCount; ++i) {
      auto* key = new CFlatKeyDataGraphic;
      // The list owns the key before it is loaded, so an early return on failure doesn't leak it.
      GraphicKeys.push_back(common::AdoptRef(key));
      if (!key->Load(in, version)) return false;
    }
    return true;
  }
  if (Kind == kKindSound || Kind == kKindScript) {
    int32_t count = 0;
    if (!in.ReadInt(count)) return false;
    // A zero or negative count is a valid layer without keys, unlike a negative FrameCount in a
    // graphic layer.
    if (count < 1) return true;
    if (!CountFits(in, count, Kind == kKindSound ? kMinSoundKeyBytes : kMinScriptKeyBytes)) {
      return false;
    }
    for (int32_t i = 0; i < count; ++i) {
      int32_t frame = 0;
      if (!in.ReadInt(frame)) return false;
      if (Kind == kKindSound) {
        // One key per frame: a frame listed twice refuses the whole layer.
        if (SoundKeys.count(frame) != 0) return false;
        SoundKeys[frame] = common::AdoptRef(new CFlatKeyDataSound);
      } else {
        if (ScriptKeys.count(frame) != 0) return false;
        auto* key = new CFlatKeyDataScript;
        ScriptKeys[frame] = common::AdoptRef(key);
        if (!key->Load(in)) return false;
      }
    }
  }
  return true;
}

CFlatTimeLineData::~CFlatTimeLineData() = default;

// Takes over the caller's reference. EndFrame only ever grows, to the last frame of the longest
// layer: StartFrame 5 with FrameCount 10 gives 14.
void CFlatTimeLineData::AddLayer(CFlatLayerData* layer) {
  Layers.push_back(common::AdoptRef(layer));
  const int64_t last = int64_t(layer->StartFrame) + layer->FrameCount - 1;
  // Sound and script layers load with an unchecked FrameCount, so the sum can exceed 32 bits and
  // is clamped.
  if (last > EndFrame) EndFrame = last > INT32_MAX ? INT32_MAX : int32_t(last);
}

bool CFlatTimeLineData::Load(fileimage::CFileImageAnalyser& in, int32_t version) {
  int32_t count = 0;
  if (!in.ReadInt(count)) return false;
  if (count < 1) return true;
  if (!CountFits(in, count, kMinLayerBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto layer = common::AdoptRef(new CFlatLayerData);
    if (!layer->Load(in, version)) return false;
    // Detach passes on the one reference that AddLayer adopts; passing get() would release the
    // layer twice.
    AddLayer(layer.Detach());
  }
  return true;
}

// Adds a layer of one frame with a sound key at frame 0, which also makes EndFrame at least 0.
void CFlatTimeLineData::AddRootSoundLayer() {
  auto* layer = new CFlatLayerData;
  layer->Kind = CFlatLayerData::kKindSound;
  layer->Name = ENGINE_TEXT("ルートサウンドレイヤ");
  layer->StartFrame = 0;
  layer->FrameCount = 1;
  layer->SoundKeys[0] = common::AdoptRef(new CFlatKeyDataSound);
  AddLayer(layer);
  if (EndFrame < 0) EndFrame = 0;
}

bool CFlatStopMotionData::Load(fileimage::CFileImageAnalyser& in) {
  // The chain reads in file order and stops at the first failure; a FramesPerPicture below 1
  // refuses the record before PlayMode is read.
  return ReadFlatPaddedString(in, PictureName) && in.ReadInt(FramesPerPicture) &&
         FramesPerPicture >= 1 && in.ReadInt(PlayMode);
}

bool CFlatEmitterData::Load(fileimage::CFileImageAnalyser& in, int32_t version) {
  const bool ranges = version >= 1;
  if (!ReadFlatPaddedString(in, PictureName)) return false;
  if (ranges && !in.ReadInt(OriginPosMode)) return false;
  if (!in.ReadInt(Shape) || !ReadFlatFloats(in, {&ShapeSizeA, &ShapeSizeB}) ||
      !ReadFlatInts(in, {&ParticleCount, &Life})) {
    return false;
  }
  // Value, range, value, range from version 1; the two values alone before.
  auto readPairs = [&](std::initializer_list<float*> fields) {
    int index = 0;
    for (float* f : fields) {
      // Odd places are ranges. The index also moves on for skipped fields, so the lists must keep
      // alternating value and range. The twelve fields below take 24 bytes in version 0 and 48
      // from version 1.
      const bool isRange = index++ % 2 == 1;
      if (isRange && !ranges) continue;
      if (!in.ReadFloat(*f)) return false;
    }
    return true;
  };
  if (!readPairs({&MagStart, &MagStartRange, &MagEnd, &MagEndRange, &MagXStart, &MagXStartRange,
                  &MagXEnd, &MagXEndRange, &MagYStart, &MagYStartRange, &MagYEnd, &MagYEndRange})) {
    return false;
  }
  if (version >= 6 && !ReadFlatSwitch(in, MagLinkRandom)) return false;
  if (!in.ReadInt(DirectionMode) ||
      !ReadFlatFloats(in, {&DirectionX, &DirectionY, &DirectionZ, &Spread}) ||
      !in.ReadInt(TrailMode)) {
    return false;
  }
  // The tests follow the order in the file, not the version numbers: a version 2 record skips both
  // fields here and goes straight to the eight integers below.
  if (version >= 3 && !in.ReadInt(InheritPosition)) return false;
  if (version >= 10 && !in.ReadInt(InheritOrigin)) return false;
  if (version >= 2 &&
      !ReadFlatInts(in, {&InheritAlpha, &InheritRotate, &InheritMag, &InheritAddColor,
                         &InheritMulColor, &InheritDrawFilter, &InheritFlipX, &InheritFlipY})) {
    return false;
  }
  if (!ReadFlatFloats(in, {&Speed, &Acceleration, &CurveAmount, &CurveExponent})) return false;
  if (version >= 2 && !in.ReadFloat(SpeedRandom)) return false;
  if (!ReadFlatSwitch(in, Gravity) || !ReadFlatFloats(in, {&Mass, &AirResistance})) return false;
  if (version >= 2 && !ReadFlatSwitch(in, OrientToDirection)) return false;
  if (!readPairs({&RotateXStart, &RotateXStartRange, &RotateXEnd, &RotateXEndRange, &RotateYStart,
                  &RotateYStartRange, &RotateYEnd, &RotateYEndRange, &RotateZStart,
                  &RotateZStartRange, &RotateZEnd, &RotateZEndRange})) {
    return false;
  }
  if (version >= 6 && !ReadFlatSwitch(in, RotateLinkRandom)) return false;
  if (!ReadFlatInts(in, {&FadeInFrames, &FadeOutFrames, &DrawFilter, &RandomSeed, &MotionMode}) ||
      !ReadFlatFloats(in, {&TargetX, &TargetY, &TargetZ}) ||
      !ReadFlatPaddedString(in, TargetPictureName)) {
    return false;
  }
  // The reciprocals are derived, not stored in the file, and must be set again if their source
  // fields change. A Life of 40 gives 0.025, and a fade of 0 frames gives 0.
  InvLife = Reciprocal(float(Life));
  InvMass = Reciprocal(Mass);
  InvAirResistance = Reciprocal(AirResistance);
  InvFadeInFrames = Reciprocal(float(FadeInFrames));
  InvFadeOutFrames = Reciprocal(float(FadeOutFrames));
  return true;
}

}  // namespace partsengine

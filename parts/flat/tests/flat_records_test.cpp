// The time-line, key, stop-motion and emitter records, read from bytes laid down by hand after
// the format's tables, and the writer's records for the version-dependent ones.
#include <gtest/gtest.h>

#include "foundation/fileimage.h"
#include "parts/flat/flat_records.h"
#include "tests/support/flat_writer.h"
#include "tests/support/le_bytes.h"

namespace partsengine {
namespace {

using testsupport::LeBytes;

// A new record, held for the length of a test.
template <class T>
common::Ref<T> NewRecord() {
  // The new object already carries one reference; adopting it means the record is freed when the
  // Ref goes out of scope.
  return common::AdoptRef(new T);
}

// Whether a new record of type T loads from the bytes at that data version.
template <class T>
bool LoadsFrom(const std::vector<uint8_t>& bytes, int32_t version) {
  // Each call has its own reader and record, so a damaged input leaves nothing behind for the next
  // case. Only the result comes back, which is enough for the failure tests.
  fileimage::CFileImageAnalyser in(bytes);
  auto record = NewRecord<T>();
  return record->Load(in, version);
}

// A padded string is a 32-bit length and a field rounded up to a multiple of four. The text ends
// at the first zero in the field, but the reader moves past the whole field.
TEST(FlatRecordsTest, PaddedStringsTakeTheirRoundedFieldAndStopAtAZero) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    std::string text;
    size_t left;  // bytes left after the read
  };
  // Length 5 takes 8 bytes: the text is "ab", "de" is skipped and the 4 bytes of the next number
  // are left. Length 4 takes 4, with no closing zero. Length 0xFFFFFFFF would wrap to 0 if rounded
  // up in 32 bits, so it has to be caught as too long. When the field is cut short only the length
  // has been consumed; when the length itself is cut, nothing has.
  const std::vector<Case> cases = {
      {LeBytes().U32(5).Chars("ab").Raw({0}).Chars("de").Raw({0, 0, 0}).U32(7).bytes, true, "ab",
       4},
      {LeBytes().U32(3).Chars("abc").Raw({0}).bytes, true, "abc", 0},
      {LeBytes().U32(4).Chars("wxyz").bytes, true, "wxyz", 0},
      {LeBytes().U32(0).bytes, true, "", 0},
      {LeBytes().U32(3).Chars("abc").bytes, false, "", 3},  // padding missing
      {LeBytes().U32(0xFFFFFFFF).Chars("abcd").bytes, false, "", 4},
      {{1, 0}, false, "", 2},
  };
  for (const Case& c : cases) {
    fileimage::CFileImageAnalyser in(c.bytes);
    std::string text;
    EXPECT_EQ(ReadFlatPaddedString(in, text), c.ok) << c.text;
    // The text is compared only after a success, while the reader's position is checked after
    // failures as well.
    if (c.ok) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(in.GetRemaining(), c.left) << c.text;
  }
}

// One graphic key at the given version laid down by hand, with recognisable values.
std::vector<uint8_t> HandGraphicKey(int32_t version) {
  // The fields are written in file order with nearly all values different, so a reader that swaps
  // two of them or misses one is noticed.
  LeBytes b;
  // Before version 5 the position is a pair of whole numbers; the values also differ between the
  // branches, so reading the wrong form cannot pass.
  if (version >= 5) {
    b.F32(1.5f).F32(-2.25f);
  } else {
    b.I32(3).I32(-4);
  }
  b.F32(2.0f).F32(0.5f).F32(10).F32(20).F32(30);
  // Three added colours, three multiplied colours, then alpha 77.
  b.I32(1).I32(2).I32(3).I32(100).I32(110).I32(120).I32(77);
  // The source rectangle as 5, 6, 7, 8, then the draw filter 9.
  b.I32(5).I32(6).I32(7).I32(8).I32(9);
  // The filter type is written as 0 because a record without the field gets 1, so the two can be
  // told apart.
  if (version >= 9) b.I32(0);
  b.I32(11).I32(12);
  // The origin mode sits after the origin point and is 5 here, against the 1 that older records
  // get.
  if (version >= 8) b.I32(5);
  b.U32(1).U32(0);  // FlipY, then FlipX
  return b.bytes;
}

TEST(FlatRecordsTest, GraphicKeyFieldsFollowTheDataVersion) {
  struct Case {
    int32_t version;
    size_t size;
    float posX, posY;
    int32_t filterType, originPosMode;
  };
  // The versions lie around the changes in the layout. The base is 23 fields of 4 bytes, 92 in
  // all; version 8 adds the origin mode for 96 and version 9 the filter type for 100.
  const Case cases[] = {
      {4, 92, 3, -4, 1, 1},
      {7, 92, 1.5f, -2.25f, 1, 1},
      {8, 96, 1.5f, -2.25f, 1, 5},
      {9, 100, 1.5f, -2.25f, 0, 5},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = HandGraphicKey(c.version);
    ASSERT_EQ(bytes.size(), c.size);
    fileimage::CFileImageAnalyser in(bytes);
    auto key = NewRecord<CFlatKeyDataGraphic>();
    ASSERT_TRUE(key->Load(in, c.version)) << c.version;
    // Reading to the exact end matters because keys follow each other without a separator; one
    // field too few or too many would shift every later key.
    EXPECT_TRUE(in.IsEnd()) << c.version;
    EXPECT_EQ(key->PosX, c.posX);
    EXPECT_EQ(key->PosY, c.posY);
    EXPECT_EQ(key->FilterType, c.filterType) << c.version;
    EXPECT_EQ(key->OriginPosMode, c.originPosMode) << c.version;
    EXPECT_EQ(key->MagX, 2.0f);
    EXPECT_EQ(key->RotateZ, 30.0f);
    EXPECT_EQ(key->MulColorB, 120);
    EXPECT_EQ(key->Alpha, 77);
    EXPECT_EQ(key->SrcHeight, 8);
    EXPECT_EQ(key->DrawFilter, 9);
    EXPECT_EQ(key->OriginY, 12);
    EXPECT_TRUE(key->FlipY);
    EXPECT_FALSE(key->FlipX);
    // One byte short fails.
    EXPECT_FALSE(LoadsFrom<CFlatKeyDataGraphic>({bytes.begin(), bytes.end() - 1}, c.version))
        << c.version;
  }
}

TEST(FlatRecordsTest, GraphicKeyProjectionIsAChildOfTheScreenWithTheKeyValues) {
  // The screen size is global, so it is saved here and put back at the end for the tests that run
  // after this one.
  int32_t oldWidth = 0, oldHeight = 0;
  GetProjectionScreenSize(oldWidth, oldHeight);
  // Set before the key is loaded, since Load builds the projection and its camera takes the size
  // from here.
  SetProjectionScreenSize(640, 480);
  struct Case {
    int32_t version;
    int32_t textureFiltering, originPosMode;
  };
  const Case cases[] = {{4, 1, 1}, {9, 0, 5}};  // FilterType 0 from version 9 turns smoothing off
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::vector<uint8_t> bytes = HandGraphicKey(c.version);
    fileimage::CFileImageAnalyser in(bytes);
    auto key = NewRecord<CFlatKeyDataGraphic>();
    ASSERT_TRUE(key->Load(in, c.version));
    const CPartsProjection& p = key->Projection;
    EXPECT_EQ(p.camera.width, 640);
    EXPECT_EQ(p.camera.height, 480);
    EXPECT_EQ(p.alpha, 77);
    EXPECT_EQ(p.addColor[0], 1);
    EXPECT_EQ(p.addColor[2], 3);
    EXPECT_EQ(p.mulColor[0], 100);
    EXPECT_EQ(p.mulColor[2], 120);
    EXPECT_EQ(p.drawFilter, 9);
    EXPECT_EQ(p.textureFiltering, c.textureFiltering);
    EXPECT_EQ(p.originPosMode, c.originPosMode);
    EXPECT_EQ(std::vector<int32_t>(p.sourceRect, p.sourceRect + 4),
              (std::vector<int32_t>{5, 6, 7, 8}));
    EXPECT_TRUE(p.flipY);
    EXPECT_FALSE(p.flipX);
    EXPECT_TRUE(p.show);
    EXPECT_EQ(p.GetAlphaClipper(), nullptr);
    // One record means the key has a single transform of its own, with no parent's transform in
    // front of it.
    ASSERT_EQ(p.records.size(), 1u);
    const TransformRecord& r = p.records[0];
    EXPECT_EQ(r.posX, key->PosX);
    EXPECT_EQ(r.posY, key->PosY);
    EXPECT_EQ(r.magX, 2.0f);
    EXPECT_EQ(r.magY, 0.5f);
    EXPECT_EQ(r.rotX, 10.0f);
    EXPECT_EQ(r.rotY, 20.0f);
    EXPECT_EQ(r.rotZ, 30.0f);
    // The origin is stored negated: a key origin of (11, 12) becomes an offset of (-11, -12),
    // which moves that point of the picture onto the position.
    EXPECT_EQ(r.originOffsetX, -11.0f);
    EXPECT_EQ(r.originOffsetY, -12.0f);
    // A flip appears twice, as the flag above and as a factor of -1 on its axis; this key flips
    // only vertically.
    EXPECT_EQ(r.mirrorX, 1.0f);
    EXPECT_EQ(r.mirrorY, -1.0f);
  }
  SetProjectionScreenSize(oldWidth, oldHeight);
}

// A script key is a run of tags closed by 0. Tag 1 is followed by a jump frame, tag 2 sets the
// stop and has no data, and tag 3 is followed by a padded label.
TEST(FlatRecordsTest, ScriptKeyTagsSetJumpStopAndLabel) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    int32_t jump;
    bool stop;
    std::string label;
  };
  // The unknown tag 9 is passed over as a single word, and the jump to 12 after it is still read.
  // Without a jump tag the frame stays -1. Data that runs out before the closing 0 makes the load
  // fail, even when the tags before it were complete.
  const std::vector<Case> cases = {
      {LeBytes().U32(9).U32(1).I32(12).U32(0).bytes, true, 12, false, ""},
      {LeBytes().U32(2).U32(0).bytes, true, -1, true, ""},
      {LeBytes().U32(3).Raw(testsupport::FlatPaddedString("go")).U32(0).bytes, true, -1, false,
       "go"},
      {LeBytes().U32(0).U32(1).I32(5).bytes, true, -1, false, ""},  // tag 0 ends the record
      {LeBytes().U32(1).I32(5).bytes, false, 5, false, ""},         // no closing tag
      {LeBytes().U32(1).bytes, false, -1, false, ""},
  };
  for (const Case& c : cases) {
    fileimage::CFileImageAnalyser in(c.bytes);
    auto key = NewRecord<CFlatKeyDataScript>();
    EXPECT_EQ(key->Load(in), c.ok);
    // The fields of a failed record are not compared, so the values in those rows carry no
    // promise.
    if (!c.ok) continue;
    EXPECT_EQ(key->JumpFrame, c.jump);
    EXPECT_EQ(key->Stop, c.stop);
    EXPECT_EQ(key->Label, c.label);
  }
}

// The part common to all layers: two padded strings, then kind, start frame and frame count. What
// follows depends on the kind, so callers append it themselves.
LeBytes HandLayerHead(int32_t kind, int32_t start, int32_t count) {
  LeBytes b;
  b.Raw(testsupport::FlatPaddedString("layer")).Raw(testsupport::FlatPaddedString("pic"));
  b.I32(kind).I32(start).I32(count);
  return b;
}

TEST(FlatRecordsTest, LayersReadTheKeysOfTheirKind) {
  // Kind 7: nothing after FrameCount (the 4 trailing bytes stay).
  {
    // The extra word stands for the next record; it must still be unread after the load.
    const auto bytes = HandLayerHead(7, 2, 9).U32(0xDEADBEEF).bytes;
    fileimage::CFileImageAnalyser in(bytes);
    auto layer = NewRecord<CFlatLayerData>();
    ASSERT_TRUE(layer->Load(in, 5));
    EXPECT_EQ(in.GetRemaining(), 4u);
    EXPECT_EQ(layer->Name, "layer");
    EXPECT_EQ(layer->SourceName, "pic");
  }
  // Kind 3 with FrameCount 3 reads exactly three keys.
  {
    LeBytes b = HandLayerHead(3, 10, 3);
    // The keys are built for version 5, the same version passed to Load below; otherwise the key
    // sizes would not agree.
    for (int i = 0; i < 3; ++i) b.Raw(HandGraphicKey(5));
    b.U32(0xDEADBEEF);
    fileimage::CFileImageAnalyser in(b.bytes);
    auto layer = NewRecord<CFlatLayerData>();
    ASSERT_TRUE(layer->Load(in, 5));
    EXPECT_EQ(in.GetRemaining(), 4u);
    ASSERT_EQ(layer->GraphicKeys.size(), 3u);
    // The layer covers frames 10 to 12, and a key's index is the frame minus the start: 12 - 10 =
    // 2. Frames 9 and 13 lie just outside and give null.
    EXPECT_EQ(layer->GetGraphicKey(12), layer->GraphicKeys[2]);
    EXPECT_EQ(layer->GetGraphicKey(9), nullptr);
    EXPECT_EQ(layer->GetGraphicKey(13), nullptr);
  }
  // Kind 4 and 5: keys by frame.
  {
    // Sound layers carry their own key count, here 2, independent of the frame count 5. The frames
    // 4 and 1 are out of order, which is accepted since keys are found by frame.
    const auto bytes = HandLayerHead(4, 0, 5).I32(2).I32(4).I32(1).bytes;
    fileimage::CFileImageAnalyser in(bytes);
    auto layer = NewRecord<CFlatLayerData>();
    ASSERT_TRUE(layer->Load(in, 5));
    EXPECT_EQ(layer->SoundKeys.size(), 2u);
    EXPECT_EQ(layer->SoundKeys.count(4), 1u);
    EXPECT_EQ(layer->SoundKeys.at(1)->GetKeyType(), 1);
  }
  {
    const auto bytes = HandLayerHead(5, 0, 5).I32(-3).bytes;  // count below 1: no keys
    fileimage::CFileImageAnalyser in(bytes);
    auto layer = NewRecord<CFlatLayerData>();
    ASSERT_TRUE(layer->Load(in, 5));
    EXPECT_TRUE(layer->ScriptKeys.empty());
  }
}

// Takes its own copy, so the caller's bytes stay whole; the input must not be empty.
std::vector<uint8_t> Shortened(std::vector<uint8_t> bytes) {
  bytes.pop_back();
  return bytes;
}

TEST(FlatRecordsTest, DamagedLayersFail) {
  // Counts are tested a little too large and hugely too large, since a huge one must fail without
  // the reader trying to make room for it. A frame may have only one sound or script key: the
  // second key at frame 3, or at frame 1, fails the whole layer and does not replace the first.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"negative frame count", HandLayerHead(3, 0, -1).bytes},
      {"frame count past the bytes", HandLayerHead(3, 0, 0x7FFFFFFF).Raw(HandGraphicKey(5)).bytes},
      {"one key short", HandLayerHead(3, 0, 2).Raw(HandGraphicKey(5)).bytes},
      {"duplicate sound frame", HandLayerHead(4, 0, 5).I32(2).I32(3).I32(3).bytes},
      {"sound count past the bytes", HandLayerHead(4, 0, 5).I32(1000).I32(3).bytes},
      {"duplicate script frame",
       HandLayerHead(5, 0, 5).I32(2).I32(1).U32(0).I32(1).U32(2).U32(0).bytes},
      {"script count past the bytes", HandLayerHead(5, 0, 5).I32(0x10000000).I32(1).U32(0).bytes},
      {"truncated head", Shortened(HandLayerHead(3, 0, 0).bytes)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(LoadsFrom<CFlatLayerData>(bytes, 5)) << name;
}

TEST(FlatRecordsTest, TimeLineEndFrameAndRootSoundLayer) {
  {
    // With no layers the last frame is -1, meaning no frame at all, as 0 would already mean one.
    const auto bytes = LeBytes().I32(0).bytes;
    fileimage::CFileImageAnalyser in(bytes);
    auto timeLine = NewRecord<CFlatTimeLineData>();
    ASSERT_TRUE(timeLine->Load(in, 5));
    EXPECT_EQ(timeLine->EndFrame, -1);
    // The added layer has one frame starting at 0, so it ends at 0 + 1 - 1 = 0 and raises the end
    // from -1 to 0.
    timeLine->AddRootSoundLayer();
    EXPECT_EQ(timeLine->EndFrame, 0);
    ASSERT_EQ(timeLine->Layers.size(), 1u);
    const CFlatLayerData* root = timeLine->Layers[0].get();
    EXPECT_EQ(root->Kind, 4);
    EXPECT_EQ(root->Name,
              "\xa5\xeb\xa9\x60\xa5\xc8\xa5\xb5\xa5\xa6\xa5\xf3\xa5\xc9\xa5\xec\xa5\xa4\xa5\xe4");
    EXPECT_EQ(root->SourceName, "");
    EXPECT_EQ(root->FrameCount, 1);
    // The key sits at frame 0, so a sound on this layer belongs to the very start of the time
    // line.
    EXPECT_EQ(root->SoundKeys.count(0), 1u);
  }
  {
    // Layers ending at frames 4 and 11: EndFrame is the larger.
    const auto bytes =
        LeBytes().I32(2).Raw(HandLayerHead(7, 0, 5).bytes).Raw(HandLayerHead(7, 10, 2).bytes).bytes;
    // A layer ends at start + count - 1: 0 + 5 - 1 = 4 and 10 + 2 - 1 = 11.
    fileimage::CFileImageAnalyser in(bytes);
    auto timeLine = NewRecord<CFlatTimeLineData>();
    ASSERT_TRUE(timeLine->Load(in, 5));
    EXPECT_EQ(timeLine->EndFrame, 11);
    // The added layer ends at 0, and this must not pull the end back from 11.
    timeLine->AddRootSoundLayer();
    EXPECT_EQ(timeLine->EndFrame, 11);
  }
  // A single layer follows either count, so the load has to fail once the bytes run out or the
  // count is seen to be impossible.
  for (int32_t count : {3, 0x7FFFFFFF}) {  // more layers than the bytes hold
    const auto bytes = LeBytes().I32(count).Raw(HandLayerHead(7, 0, 5).bytes).bytes;
    EXPECT_FALSE(LoadsFrom<CFlatTimeLineData>(bytes, 5)) << count;
  }
}

TEST(FlatRecordsTest, StopMotionNeedsAtLeastOneFramePerPicture) {
  // 1 is the smallest count accepted; zero and negative counts fail the load, so a loaded record
  // always has a positive frame count to divide by.
  const struct {
    int32_t frames;
    bool ok;
  } cases[] = {{1, true}, {4, true}, {0, false}, {-2, false}};
  for (const auto& c : cases) {
    const auto bytes =
        LeBytes().Raw(testsupport::FlatPaddedString("walk\\01")).I32(c.frames).I32(2).bytes;
    fileimage::CFileImageAnalyser in(bytes);
    auto stopMotion = NewRecord<CFlatStopMotionData>();
    EXPECT_EQ(stopMotion->Load(in), c.ok) << c.frames;
    if (!c.ok) continue;
    EXPECT_EQ(stopMotion->PictureName, "walk\\01");
    EXPECT_EQ(stopMotion->PlayMode, 2);
  }
}

TEST(FlatRecordsTest, EmitterVersionZeroKeepsTheDefaultsOfLaterFields) {
  // Laid down by hand: picture, shape, sizes, count, life, six magnifications, direction mode
  // and vector, spread, trail, speed x4, gravity, mass, air, six rotations, fades, filter, seed,
  // motion mode, target, target picture.
  LeBytes b;
  b.Raw(testsupport::FlatPaddedString("spark")).I32(3).F32(1).F32(2).I32(40).I32(20);
  // Version 0 has only six magnifications, a start and an end for each of three axes, so 2 is the
  // first end and 6 belongs to a later axis.
  for (int i = 0; i < 6; ++i) b.F32(float(i + 1));
  b.I32(1).F32(0).F32(1).F32(0).F32(15).I32(2);
  // Four speeds, the gravity flag, a mass of 0 and an air resistance of 0.5; the zero mass is
  // there for the reciprocal check at the end.
  b.F32(3).F32(4).F32(5).F32(6).U32(1).F32(0).F32(0.5f);
  for (int i = 0; i < 6; ++i) b.F32(float(10 * (i + 1)));
  // Fade-in 4 and fade-out 0 give one reciprocal that exists and one that does not. Filter, seed,
  // motion mode and the target point follow.
  b.I32(4).I32(0).I32(2).I32(99).I32(1).F32(7).F32(8).F32(9);
  b.Raw(testsupport::FlatPaddedString("dots"));
  fileimage::CFileImageAnalyser in(b.bytes);
  auto e = NewRecord<CFlatEmitterData>();
  ASSERT_TRUE(e->Load(in, 0));
  EXPECT_TRUE(in.IsEnd());
  // The origin mode is not in a version 0 record, so 5 is the default of the new object.
  EXPECT_EQ(e->OriginPosMode, 5);
  EXPECT_EQ(e->Shape, 3);
  EXPECT_EQ(e->MagStart, 1);
  EXPECT_EQ(e->MagEnd, 2);
  EXPECT_EQ(e->MagYEnd, 6);
  // The ranges came with a later layout and stay 0, which leaves the start and end values exact.
  EXPECT_EQ(e->MagStartRange, 0);
  // The defaults are not all alike: position and origin start at 2, alpha at 0.
  EXPECT_EQ(e->InheritPosition, 2);
  EXPECT_EQ(e->InheritOrigin, 2);
  EXPECT_EQ(e->InheritAlpha, 0);
  EXPECT_EQ(e->SpeedRandom, 0);
  EXPECT_TRUE(e->Gravity);
  EXPECT_EQ(e->RotateXEnd, 20);
  EXPECT_EQ(e->RotateZEnd, 60);
  EXPECT_EQ(e->FadeInFrames, 4);
  EXPECT_EQ(e->RandomSeed, 99);
  EXPECT_EQ(e->TargetZ, 9);
  EXPECT_EQ(e->TargetPictureName, "dots");
  // Reciprocals: life 20 and air 0.5 have them; mass 0 and fade-out 0 give 0, not infinity.
  EXPECT_FLOAT_EQ(e->InvLife, 0.05f);
  EXPECT_FLOAT_EQ(e->InvAirResistance, 2.0f);
  EXPECT_FLOAT_EQ(e->InvFadeInFrames, 0.25f);
  EXPECT_EQ(e->InvMass, 0.0f);
  EXPECT_EQ(e->InvFadeOutFrames, 0.0f);
}

TEST(FlatRecordsTest, EmitterFieldsArriveAtEveryVersion) {
  testsupport::FlatEmitter w;
  w.pictureName = "p";
  w.originPosMode = 7;
  w.life = -5;
  // Every slot gets its own value, so a result names the slot it came from: magnification slot i
  // holds i + 1 and rotation slot i holds 100 + i.
  for (int i = 0; i < 12; ++i) {
    w.mag[i] = float(i + 1);
    w.rotate[i] = float(100 + i);
  }
  // The flags are true and the modes below differ from their defaults, so a field that was read
  // can be told from one that was left out.
  w.magLinkRandom = w.rotateLinkRandom = w.orientToDirection = true;
  w.inheritPosition = 1;
  w.inheritOrigin = 0;
  // The values alternate between 1 and 2, so neighbouring slots differ and neither equals the
  // default 0.
  for (int i = 0; i < 8; ++i) w.inherit[i] = 1 + i % 2;
  w.speedRandom = 25;
  w.targetPictureName = "t";
  for (int32_t v = 0; v <= 12; ++v) {
    const std::vector<uint8_t> bytes = testsupport::FlatEmitterRecord(w, v);
    fileimage::CFileImageAnalyser in(bytes);
    // A new record for each version; a reused one would still hold values from the version before
    // and hide a missing default.
    auto e = NewRecord<CFlatEmitterData>();
    ASSERT_TRUE(e->Load(in, v)) << v;
    // Catches any version where the reader and the test writer disagree about which fields are
    // present.
    EXPECT_TRUE(in.IsEnd()) << v;
    EXPECT_EQ(e->OriginPosMode, v >= 1 ? 7 : 5) << v;
    // The full layout runs start, start range, end, end range for each axis, so the first end is
    // slot 2 with the value 3 and its range is slot 3 with 4. Version 0 leaves the ranges out, yet
    // the end is still 3.
    EXPECT_EQ(e->MagEnd, 3) << v;
    EXPECT_EQ(e->MagEndRange, v >= 1 ? 4 : 0) << v;
    // The Z end is slot 10 of the twelve: 100 + 10 = 110.
    EXPECT_EQ(e->RotateZEnd, 110) << v;
    EXPECT_EQ(e->InheritFlipY, v >= 2 ? 2 : 0) << v;
    // Position arrives at version 3 but origin only at version 10; until then each keeps its
    // default of 2.
    EXPECT_EQ(e->InheritPosition, v >= 3 ? 1 : 2) << v;
    EXPECT_EQ(e->InheritOrigin, v >= 10 ? 0 : 2) << v;
    EXPECT_EQ(e->SpeedRandom, v >= 2 ? 25 : 0) << v;
    EXPECT_EQ(e->OrientToDirection, v >= 2) << v;
    EXPECT_EQ(e->MagLinkRandom, v >= 6) << v;
    EXPECT_EQ(e->RotateLinkRandom, v >= 6) << v;
    EXPECT_EQ(e->TargetPictureName, "t") << v;
    EXPECT_EQ(e->InvLife, 0.0f) << v;  // negative life
    // Cut anywhere, the record fails.
    EXPECT_FALSE(LoadsFrom<CFlatEmitterData>({bytes.begin(), bytes.end() - 4}, v)) << v;
  }
}

}  // namespace
}  // namespace partsengine

// The flat container: chunks, both headers, the library, atlases, scrambling, packed time lines
// and the queries, against bytes laid down by hand after the format's tables and against the
// test writer; then a table of hostile files.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/codec.h"
#include "foundation/common.h"
#include "foundation/format_constants.h"
#include "image/canvas_maker.h"
#include "image/image_reader.h"
#include "parts/flat/flat_data.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/flat_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/png_writer.h"

namespace partsengine {
namespace {

using testsupport::FlatBytes;
using testsupport::LeBytes;

// Checks the flat loader by feeding it byte strings and asking the loaded object what it found.
// Some inputs are laid down field by field, so that they pin the layout independently of the test
// writer; others come from the writer, which makes long or versioned files practical. The tests
// work on the fixture's single flat, and many load several files into it in turn, so a later
// expectation can also catch state left by an earlier file. The canvas maker and image reader are
// created before the flat and outlive it.
FlatBytes FlatTestPng(int32_t width, int32_t height, bool alpha) {
  testsupport::PngDesc d;
  d.width = width;
  d.height = height;
  // PNG colour type 6 is RGBA and 2 is RGB, which is why a pixel takes 4 or 3 bytes below. A 16 x
  // 8 picture with alpha thus has 512 bytes of pixels.
  d.colourType = alpha ? 6 : 2;
  d.rows.assign(size_t(width) * height * (alpha ? 4 : 3), 0x80);
  return testsupport::PngFile(d);
}

// Hand-laid chunk: tag, u32 size, payload.
FlatBytes HandChunk(const char* tag, const FlatBytes& payload) {
  // The size counts the payload alone, and nothing is added to round it up: the next chunk starts
  // directly after the last byte, even after a 3-byte payload.
  return LeBytes().Tag(tag).U32(uint32_t(payload.size())).Raw(payload).bytes;
}

// Fills up to a multiple of four with zero bytes: five bytes become eight, while four or none stay
// as they are. Callers write length fields from the size before padding.
FlatBytes HandPadded(const FlatBytes& bytes) {
  FlatBytes out = bytes;
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

// Callers scramble first and pad afterwards, so the padding stays plain zeros.
FlatBytes Scramble(const std::string& text) {
  return testsupport::FlatScrambled(FlatBytes(text.begin(), text.end()));
}

class FlatDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    flat_ = common::AdoptRef(new CFlatData);
  }
  void TearDown() override {
    // The flat goes first, while the services its pictures were loaded with still exist; the order
    // mirrors SetUp.
    flat_.reset();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }
  bool Load(const FlatBytes& bytes) { return flat_->Load(bytes.data(), int64_t(bytes.size())); }

  common::Ref<CFlatData> flat_;
};

// The derived values follow from the header: 1 / 25 gives the frame time 0.04, 800 pixels over 4
// metres give 200 pixels per metre, and the inverse is 0.005. A zero divisor must give 0 rather
// than infinity.
TEST_F(FlatDataTest, HeaderFormsAndTheirDerivedValues) {
  // First form: FPS, view width, view height, camera, width in metres, parts size, version.
  const FlatBytes first = HandChunk(
      "FLAT",
      LeBytes().U32(25).U32(800).I32(600).F32(12.5f).F32(4).I32(200).I32(100).I32(11).bytes);
  ASSERT_TRUE(Load(first));
  EXPECT_EQ(flat_->FPS, 25u);
  EXPECT_FLOAT_EQ(flat_->FrameTime, 0.04f);
  EXPECT_EQ(flat_->ViewWidth, 800u);
  EXPECT_EQ(flat_->ViewHeight, 600u);
  EXPECT_EQ(flat_->CameraDistance, 12.5f);
  EXPECT_EQ(flat_->PixelsPerMetre, 200.0f);
  EXPECT_FLOAT_EQ(flat_->MetresPerPixel, 0.005f);
  EXPECT_EQ(flat_->PartsWidth, 200u);
  EXPECT_EQ(flat_->PartsHeight, 100u);
  EXPECT_EQ(flat_->Version, 11u);
  EXPECT_FALSE(flat_->NamesScrambled);
  EXPECT_EQ(flat_->TimeLine, nullptr);

  // Second form: version first; a field read and not used; 28 reserved bytes.
  LeBytes second;
  second.U32(12).U32(60).I32(1280).I32(720).F32(3).F32(0).I32(64).I32(32).I32(-1);
  // Nine fields of 4 bytes make 36, and the resize adds the 28 reserved ones. They are filled with
  // 0xEE, not zero, so that using them by mistake has a chance to show.
  second.bytes.resize(64, 0xEE);
  ASSERT_TRUE(Load(HandChunk("FLAT", second.bytes)));
  EXPECT_EQ(flat_->Version, 12u);
  EXPECT_EQ(flat_->FPS, 60u);
  EXPECT_EQ(flat_->ViewWidth, 1280u);
  EXPECT_EQ(flat_->PartsHeight, 32u);
  EXPECT_TRUE(flat_->NamesScrambled);
  // Width in metres 0: no infinite pixels per metre.
  EXPECT_EQ(flat_->PixelsPerMetre, 0.0f);
  EXPECT_EQ(flat_->MetresPerPixel, 0.0f);

  // FPS 0: frame time 0.
  ASSERT_TRUE(Load(
      HandChunk("FLAT", LeBytes().U32(0).U32(8).I32(8).F32(1).F32(1).I32(1).I32(1).I32(0).bytes)));
  EXPECT_EQ(flat_->FrameTime, 0.0f);
}

// The scrambling flag has two sources: the header version and the presence of an "ELNA" chunk. The
// loads below take them apart, with "ELNA" alone first, then version 11 without and with it.
TEST_F(FlatDataTest, ChunkEdges) {
  // Only "ELNA" and an unlisted chunk: loads, no header, no time line, version 0.
  ASSERT_TRUE(Load(testsupport::FlatJoin({HandChunk("ELNA", {1, 2, 3}), HandChunk("XYZW", {9})})));
  EXPECT_EQ(flat_->Version, 0u);
  EXPECT_TRUE(flat_->NamesScrambled);
  EXPECT_EQ(flat_->TimeLine, nullptr);

  // A "FLAT" of size 48 is skipped; the earlier header stays.
  testsupport::FlatHeader h;
  h.fps = 24;
  ASSERT_TRUE(Load(testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk32(h), HandChunk("FLAT", FlatBytes(48, 0x11))})));
  EXPECT_EQ(flat_->FPS, 24u);

  // Version 11 in the second form scrambles nothing; "ELNA" ahead of "LIBL" does.
  h.version = 11;
  const testsupport::FlatLibraryEntry sound{"se\\a", 4, {1, 2, 3}};
  ASSERT_TRUE(Load(testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk64(h), testsupport::FlatLibraryChunk({sound}, false)})));
  // The first load left this flag set, so a false here also shows that a new file clears it.
  EXPECT_FALSE(flat_->NamesScrambled);
  EXPECT_TRUE(flat_->ExistsSound("se\\a"));
  ASSERT_TRUE(Load(testsupport::FlatJoin({testsupport::FlatHeaderChunk64(h), HandChunk("ELNA", {}),
                                          testsupport::FlatLibraryChunk({sound}, true)})));
  EXPECT_TRUE(flat_->NamesScrambled);
  EXPECT_TRUE(flat_->ExistsSound("se/a"));
}

// The loader keeps library names as written; every lookup normalises '/' to '\\'. So an entry
// written with '/' is listed under that name and found by no spelling, and one written with '\\'
// is found by both.
TEST_F(FlatDataTest, LibraryNamesStayAsWrittenAndOnlyLookupsAreNormalised) {
  testsupport::FlatHeader h;
  h.version = 11;
  const testsupport::FlatLibraryEntry slash{"se/a", 4, {1, 2, 3}};
  const testsupport::FlatLibraryEntry backslash{"se\\b", 4, {4, 5}};
  ASSERT_TRUE(
      Load(testsupport::FlatJoin({testsupport::FlatHeaderChunk64(h),
                                  testsupport::FlatLibraryChunk({slash, backslash}, false)})));
  std::vector<std::string> names;
  flat_->GetSoundNames(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"se/a", "se\\b"}));
  EXPECT_EQ(flat_->GetSound("se/a"), nullptr);
  EXPECT_EQ(flat_->GetSound("se\\a"), nullptr);
  EXPECT_NE(flat_->GetSound("se/b"), nullptr);
  EXPECT_EQ(flat_->GetSound("se/b"), flat_->GetSound("se\\b"));
}

// Each entry is a name length, the padded name, a type, a data length and the padded data. Both
// lengths leave the padding out, so the loader has to round up by itself to find the next entry.
// The odd-sized names and data make a mistake there shift everything after it.
TEST_F(FlatDataTest, LibraryEntriesLaidDownByHand) {
  const FlatBytes png = FlatTestPng(3, 2, true);
  LeBytes lib;
  lib.U32(4);
  // Type 3 with 5 bytes of data: skipped, padding included.
  lib.U32(3).Raw(HandPadded({'o', 'd', 'd'})).I32(3).I32(5).Raw(HandPadded({1, 2, 3, 4, 5}));
  // Type 2 at version 1: mipmap flag, then the picture.
  lib.U32(5).Raw(HandPadded({'b', 'g', '\\', 'a', 'b'})).I32(2).I32(int32_t(png.size() + 4));
  lib.U32(1).Raw(HandPadded(png));
  // Type 4: a sound's bytes.
  lib.U32(2).Raw(HandPadded({'s', 'e'})).I32(4).I32(6).Raw(HandPadded({'R', 'I', 'F', 'F', 0, 7}));
  // A name with a trailing zero byte is another name.
  lib.U32(3).Raw(HandPadded({'s', 'e', 0})).I32(4).I32(1).Raw(HandPadded({9}));
  const FlatBytes header = HandChunk(
      "FLAT", LeBytes().U32(30).U32(64).I32(64).F32(1).F32(1).I32(64).I32(64).I32(1).bytes);
  ASSERT_TRUE(Load(testsupport::FlatJoin({header, HandChunk("LIBL", lib.bytes)})));
  EXPECT_FALSE(flat_->ExistsImage("odd"));
  EXPECT_FALSE(flat_->ExistsSound("odd"));
  ASSERT_TRUE(flat_->ExistsImage("bg/ab"));
  ICGSurface* picture = flat_->GetSurface("bg/ab");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetWidth(), 3);
  EXPECT_TRUE(flat_->IsMipmapped(picture));
  IMemory* se = flat_->GetSound("se");
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(FlatBytes(se->GetData(), se->GetData() + se->GetSize()),
            FlatBytes({'R', 'I', 'F', 'F', 0, 7}));
  // The explicit length keeps the trailing zero; built from the literal alone, the string would be
  // "se" and find the other sound.
  EXPECT_TRUE(flat_->ExistsSound(std::string("se\0", 3)));
  std::vector<std::string> names;
  flat_->GetSoundNames(names);
  EXPECT_EQ(names.size(), 2u);

  // Below version 1 the whole data is the picture (no flag).
  LeBytes lib0;
  lib0.U32(1).U32(1).Raw(HandPadded({'p'})).I32(2).I32(int32_t(png.size())).Raw(HandPadded(png));
  ASSERT_TRUE(Load(HandChunk("LIBL", lib0.bytes)));
  ASSERT_NE(flat_->GetSurface("p"), nullptr);
  EXPECT_FALSE(flat_->IsMipmapped(flat_->GetSurface("p")));
}

// Scrambling covers an entry's name and, for a stop motion or an emitter, the whole record. The
// entry's own length and type fields stay plain, so an entry can be stepped over without
// descrambling it.
TEST_F(FlatDataTest, ScrambledNamesAndPayloads) {
  // Version 12 second-form header: names and the stop motion's record are scrambled.
  LeBytes header;
  header.U32(12).U32(30).I32(64).I32(64).F32(1).F32(1).I32(64).I32(64).I32(0);
  header.bytes.resize(64, 0);
  const FlatBytes record = testsupport::FlatStopMotionRecord({"anim\\walk01", 3, 1});
  LeBytes lib;
  lib.U32(1).U32(9).Raw(HandPadded(Scramble("anim\\walk"))).I32(6).I32(int32_t(record.size()));
  lib.Raw(HandPadded(testsupport::FlatScrambled(record)));
  ASSERT_TRUE(
      Load(testsupport::FlatJoin({HandChunk("FLAT", header.bytes), HandChunk("LIBL", lib.bytes)})));
  CFlatStopMotionData* stopMotion = flat_->GetStopMotion("anim/walk");
  ASSERT_NE(stopMotion, nullptr);
  EXPECT_EQ(stopMotion->PictureName, "anim\\walk01");
  EXPECT_EQ(stopMotion->FramesPerPicture, 3);

  // An emitter record through the writer, scrambled, at version 12.
  testsupport::FlatHeader h;
  h.version = 12;
  testsupport::FlatEmitter e;
  e.pictureName = "spark";
  e.life = 30;
  ASSERT_TRUE(Load(testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk64(h),
       testsupport::FlatLibraryChunk({{"fx", 7, testsupport::FlatEmitterRecord(e, 12)}}, true)})));
  ASSERT_NE(flat_->GetEmitter("fx"), nullptr);
  EXPECT_EQ(flat_->GetEmitter("fx")->PictureName, "spark");
  EXPECT_EQ(flat_->GetEmitter("fx")->Life, 30);
}

// There is no header here, so the version is 0 and the library names are plain, yet the atlas
// names are scrambled: they do not follow the flag.
TEST_F(FlatDataTest, AtlasesGiveSubPicturesOfOneTexture) {
  const FlatBytes png = FlatTestPng(16, 8, true);
  LeBytes atl;
  atl.U32(2);
  // Picture length 0: two sub-pictures read and dropped.
  atl.I32(0).I32(2);
  atl.U32(1).Raw(HandPadded(Scramble("x"))).I32(0).I32(0).I32(1).I32(1);
  atl.U32(1).Raw(HandPadded(Scramble("y"))).I32(0).I32(0).I32(1).I32(1);
  // A 16 x 8 atlas with two sub-pictures; the second "a\b" keeps the first's rectangle.
  atl.I32(int32_t(png.size())).Raw(HandPadded(png)).I32(3);
  // The four numbers are x, y, width and height: "zz" at 8, 0 with size 8 x 8 is the right half of
  // the 16 x 8 atlas.
  atl.U32(3).Raw(HandPadded(Scramble("a\\b"))).I32(2).I32(3).I32(4).I32(5);
  atl.U32(2).Raw(HandPadded(Scramble("zz"))).I32(8).I32(0).I32(8).I32(8);
  atl.U32(3).Raw(HandPadded(Scramble("a\\b"))).I32(9).I32(9).I32(9).I32(9);
  const FlatBytes lib = testsupport::FlatLibraryChunk(
      {{"pic", 2, testsupport::FlatPictureData(FlatTestPng(2, 2, false), 0, 0)}}, false);
  ASSERT_TRUE(Load(testsupport::FlatJoin({HandChunk("TALT", atl.bytes), lib})));
  EXPECT_FALSE(flat_->ExistsImage("x"));
  EXPECT_FALSE(flat_->ExistsImage("y"));
  common::CRect rect;
  ASSERT_TRUE(flat_->GetAtlasRect("a/b", rect));
  EXPECT_TRUE(rect.IsEqual(common::CRect(2, 3, 4, 5)));
  ICGSurface* texture = flat_->GetSurface("zz");
  ASSERT_NE(texture, nullptr);
  // Names on one atlas share the texture, so the surface has the atlas's width of 16, while
  // GetImageSize further down gives the 8 of the sub-picture.
  EXPECT_EQ(texture, flat_->GetSurface("a\\b"));
  EXPECT_EQ(texture->GetWidth(), 16);
  EXPECT_TRUE(flat_->IsMipmapped(texture));
  int32_t width = -1, height = -1;
  flat_->GetImageSize("zz", width, height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 8);
  flat_->GetImageSize("pic", width, height);
  EXPECT_EQ(width, 2);
  flat_->GetImageSize("none", width, height);
  EXPECT_EQ(width, 2);  // untouched
  std::vector<std::string> names;
  flat_->GetImageNames(names);
  // The vector is compared in order: the atlas names come first, and the repeated one is listed
  // once.
  EXPECT_EQ(names, std::vector<std::string>({"a\\b", "zz", "pic"}));

  // A library entry read later under an atlas entry's name fails the load.
  const FlatBytes clash = testsupport::FlatLibraryChunk({{"zz", 4, {1}}}, false);
  EXPECT_FALSE(Load(testsupport::FlatJoin({HandChunk("TALT", atl.bytes), clash})));
}

// The size is looked up through the picture that the record names. The record says "w/01" and the
// library entry is stored with a backslash, so this also passes through the normalised name
// lookup.
TEST_F(FlatDataTest, StopMotionSizeIsItsFirstPicture) {
  const FlatBytes lib = testsupport::FlatLibraryChunk(
      {{"w\\01", 2, testsupport::FlatPictureData(FlatTestPng(5, 7, false), 0, 0)},
       {"w", 6, testsupport::FlatStopMotionRecord({"w/01", 2, 0})}},
      false);
  ASSERT_TRUE(Load(lib));
  int32_t width = 0, height = 0;
  flat_->GetImageSize("w", width, height);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 7);
}

// The label at 20 is laid down before the one at 7, so finding both shows that the search does not
// need keys in frame order. A start of 0 and 30 frames make the last frame 29. Lookups are
// case-sensitive, and an unknown or empty label gives -1.
TEST_F(FlatDataTest, MainTimeLinePackedOrNotGetsTheRootSoundLayer) {
  // Version 3: the record as it stands; one script layer laid down by hand.
  LeBytes record;
  record.I32(1).Raw(testsupport::FlatPaddedString("s")).Raw(testsupport::FlatPaddedString(""));
  record.I32(5).I32(0).I32(30).I32(2);
  record.I32(20).U32(3).Raw(testsupport::FlatPaddedString("end")).U32(0);
  record.I32(7).U32(3).Raw(testsupport::FlatPaddedString("loop")).U32(2).U32(0);
  // Version 3 is the last with a plain record and 4 the first with a packed one; 12 brings
  // scrambled library names, which must leave the labels here alone.
  for (uint32_t version : {3u, 4u, 12u}) {
    FlatBytes payload = record.bytes;
    if (version >= 4) {
      // The packed form starts with the size after inflation, then the deflate stream.
      payload = LeBytes()
                    .U32(uint32_t(record.bytes.size()))
                    .Raw(testsupport::DeflateBest(record.bytes))
                    .bytes;
    }
    const FlatBytes header = HandChunk(
        "FLAT",
        LeBytes().U32(30).U32(8).I32(8).F32(1).F32(1).I32(8).I32(8).I32(int32_t(version)).bytes);
    ASSERT_TRUE(Load(testsupport::FlatJoin({header, HandChunk("MTLC", payload)}))) << version;
    ASSERT_NE(flat_->TimeLine, nullptr);
    ASSERT_EQ(flat_->TimeLine->Layers.size(), 2u);
    EXPECT_EQ(flat_->TimeLine->Layers[1]->Kind, 4);
    EXPECT_EQ(flat_->TimeLine->EndFrame, 29);
    EXPECT_EQ(flat_->FindScriptLabelFrame("loop"), 7);
    EXPECT_EQ(flat_->FindScriptLabelFrame("end"), 20);
    EXPECT_EQ(flat_->FindScriptLabelFrame("End"), -1);
    EXPECT_EQ(flat_->FindScriptLabelFrame(""), -1);
  }
  // An empty main time line ends at frame 0 once the root sound layer is in; a second "MTLC"
  // replaces the first.
  const FlatBytes empty = testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload({}, 0));
  ASSERT_TRUE(Load(testsupport::FlatJoin({HandChunk("MTLC", record.bytes), empty})));
  EXPECT_EQ(flat_->TimeLine->EndFrame, 0);
  EXPECT_EQ(flat_->TimeLine->Layers.size(), 1u);
  EXPECT_EQ(flat_->FindScriptLabelFrame("loop"), -1);
}

// Writes the same layers in each version from 0 to 12, so a field read at the wrong version shifts
// the rest of the record and is likely to fail here. Fields newer than the version must come out
// as their defaults.
TEST_F(FlatDataTest, WriterTimeLinesAtEveryVersion) {
  testsupport::FlatLayer graphic;
  graphic.name = "g";
  graphic.source = "pic";
  graphic.kind = 3;
  graphic.startFrame = 4;
  graphic.frameCount = 2;
  graphic.graphicKeys.resize(2);
  graphic.graphicKeys[1].posX = 12;
  // The 0 here and the 9 below differ from the default of 1 that older versions give, so the
  // checks can tell a value that was read from one that was filled in.
  graphic.graphicKeys[1].filterType = 0;
  graphic.graphicKeys[1].originPosMode = 9;
  testsupport::FlatLayer sound;
  sound.kind = 4;
  sound.frameCount = 1;
  sound.soundFrames = {0};
  for (int32_t v = 0; v <= 12; ++v) {
    testsupport::FlatHeader h;
    h.version = uint32_t(v);
    const FlatBytes file = testsupport::FlatJoin(
        {testsupport::FlatHeaderChunk64(h),
         testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload({graphic, sound}, v)),
         testsupport::FlatLibraryChunk({{"tl", 5, testsupport::FlatTimeLinePayload({graphic}, v)}},
                                       v >= 12)});
    ASSERT_TRUE(Load(file)) << v;
    ASSERT_EQ(flat_->TimeLine->Layers.size(), 3u) << v;
    // The key is asked for by time-line frame: 5 minus the start at 4 is index 1, the key with
    // position 12.
    const CFlatKeyDataGraphic* key = flat_->TimeLine->Layers[0]->GetGraphicKey(5);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->PosX, 12);
    EXPECT_EQ(key->FilterType, v >= 9 ? 0 : 1) << v;
    EXPECT_EQ(key->OriginPosMode, v >= 8 ? 9 : 1) << v;
    EXPECT_EQ(flat_->TimeLine->EndFrame, 5);
    ASSERT_NE(flat_->GetTimeLine("tl"), nullptr) << v;
    EXPECT_EQ(flat_->GetTimeLine("tl")->Layers.size(), 1u) << v;  // no root layer
  }
}

// The sizes fit sides rounded up to a power of two at 4 bytes a pixel. 100 x 60 becomes 128 x 64,
// which is 32 kb, and mipmaps add half to make 48; 1 x 3 becomes 1 x 4, which is 16 bytes or
// 0.015625 kb. The atlas texture is not in the total of 2 pictures.
TEST_F(FlatDataTest, InfoTextIsExactCodePage936) {
  testsupport::FlatHeader h;
  h.version = 1;
  testsupport::FlatAtlas atlas;
  atlas.picture = FlatTestPng(4, 4, true);
  atlas.subPictures = {{"s", 0, 0, 2, 2}};
  const FlatBytes file = testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk32(h),
       testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload({}, 1)),
       testsupport::FlatAtlasChunk({atlas}),
       testsupport::FlatLibraryChunk(
           {{"a\\pic", 2, testsupport::FlatPictureData(FlatTestPng(100, 60, true), 1, 1)},
            {"b", 2, testsupport::FlatPictureData(FlatTestPng(1, 3, false), 0, 1)},
            {"se", 4, {1}}},
           false)});
  ASSERT_TRUE(Load(file));
  const std::string expected =
      "FPS\n > 30\n\n"
      "\xa5\xd3\xa5\xe5\xa9\x60\xa5\xb5\xa5\xa4\xa5\xba (px)\n > [640, 480]\n\n"
      "\xa5\xab\xa5\xe1\xa5\xe9\xa4\xab\xa4\xe9\xa4\xce\xbe\xe0\xeb\x78 (m)\n > 10.000000\n\n"
      "\xa3\xb1\xa3\xed\xa4\xce\xa5\xd4\xa5\xaf\xa5\xbb\xa5\xeb\xca\xfd\n > 320.000000\n\n"
      "\xa5\xd1\xa9\x60\xa5\xc4\xa4\xc8\xa4\xb7\xa4\xc6\xa4\xce\xa5\xb5\xa5\xa4\xa5\xba (px)\n > "
      "[320, 240]\n\n"
      "\xbd\x4b\xc1\xcb\xa5\xd5\xa5\xec\xa9\x60\xa5\xe0\n > 0\n\n"
      "\xa5\xb5\xa5\xa6\xa5\xf3\xa5\xc9\xca\xfd\n > 1\n\n"
      " >> a\\pic [100 x 60]\n >> \xa6\xc1\xa5\xde\xa5\xc3\xa5\xd7\xa4\xa2\xa4\xea "
      "\xa5\xdf\xa5\xc3\xa5\xd7\xa5\xde\xa5\xc3\xa5\xd7\xa4\xa2\xa4\xea\n >> 48.000000 kb\n\n"
      " >> b [1 x 3]\n >> \xa6\xc1\xa5\xde\xa5\xc3\xa5\xd7\xa4\xca\xa4\xb7 "
      "\xa5\xdf\xa5\xc3\xa5\xd7\xa5\xde\xa5\xc3\xa5\xd7\xa4\xca\xa4\xb7\n >> 0.015625 kb\n\n"
      "\xa5\xc6\xa5\xaf\xa5\xb9\xa5\xc1\xa5\xe3\xca\xfd\n > 2\xc3\xb6 48.015625 kb\n\n";
  EXPECT_EQ(flat_->GetInfoText(), expected);
}

// Even an empty library or atlas is refused, so the need for the reader does not depend on there
// being a picture. A main time line holds none and loads without it.
TEST_F(FlatDataTest, LibraryAndAtlasNeedTheImageReader) {
  imagereader::DestroyImageReader();
  EXPECT_FALSE(Load(testsupport::FlatLibraryChunk({}, false)));
  EXPECT_FALSE(Load(testsupport::FlatAtlasChunk({})));
  EXPECT_TRUE(Load(testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload({}, 0))));
}

// The rest of a case is kept valid where that matters: the duplicate name, for one, carries a time
// line that would read on its own, so only the name can refuse it. Counts such as 0x40000000 with
// nothing behind them must be refused for want of bytes.
TEST_F(FlatDataTest, HostileFilesAreRefused) {
  const FlatBytes png = FlatTestPng(2, 2, false);
  // Version 4, the first with packed time lines; without this header the version is 0 and a time
  // line is read as it stands.
  const FlatBytes v4 = testsupport::FlatHeaderChunk32({30, 8, 8, 1, 1, 8, 8, 4});
  const FlatBytes goodRecord = testsupport::FlatTimeLineRecord({}, 4);
  auto packed = [](uint32_t size, const FlatBytes& stream) {
    return LeBytes().U32(size).Raw(stream).bytes;
  };
  testsupport::FlatLayer negative;
  negative.kind = 3;
  negative.frameCount = -1;
  const std::vector<std::pair<const char*, FlatBytes>> cases = {
      {"truncated tag", {'F', 'L'}},
      {"truncated size", {'F', 'L', 'A', 'T', 32, 0}},
      {"payload past the end", LeBytes().Tag("XXXX").U32(3).Raw({1, 2}).bytes},
      {"header cut", LeBytes().Tag("FLAT").U32(32).U32(30).bytes},
      {"library count lies", HandChunk("LIBL", LeBytes().U32(0x40000000).bytes)},
      {"library name length lies", HandChunk("LIBL", LeBytes().U32(1).U32(0xFFFFFFF0).bytes)},
      {"library data length 0",
       HandChunk("LIBL", LeBytes().U32(1).U32(1).Raw({'a', 0, 0, 0}).I32(4).I32(0).bytes)},
      {"library data length negative",
       HandChunk("LIBL", LeBytes().U32(1).U32(1).Raw({'a', 0, 0, 0}).I32(4).I32(-8).bytes)},
      {"library data past the end",
       HandChunk("LIBL", LeBytes().U32(1).U32(1).Raw({'a', 0, 0, 0}).I32(4).I32(100).U32(1).bytes)},
      {"library padding missing",
       HandChunk("LIBL", LeBytes().U32(1).U32(1).Raw({'a', 0, 0, 0}).I32(4).I32(1).Raw({1}).bytes)},
      {"duplicate names",
       testsupport::FlatLibraryChunk({{"a", 4, {1}}, {"a", 5, goodRecord}}, false)},
      {"picture does not decode",
       testsupport::FlatLibraryChunk({{"a", 2, {1, 2, 3, 4, 5}}}, false)},
      {"picture without room for its flag",
       testsupport::FlatJoin({v4, testsupport::FlatLibraryChunk({{"a", 2, {1, 2}}}, false)})},
      {"stop motion does not read", testsupport::FlatLibraryChunk({{"a", 6, {1, 0, 0, 0}}}, false)},
      {"emitter does not read", testsupport::FlatLibraryChunk({{"a", 7, {0, 0, 0, 0}}}, false)},
      {"atlas count lies", HandChunk("TALT", LeBytes().U32(0x20000000).bytes)},
      {"atlas picture length negative", HandChunk("TALT", LeBytes().U32(1).I32(-4).I32(0).bytes)},
      {"atlas picture does not decode",
       HandChunk("TALT", LeBytes().U32(1).I32(4).U32(7).I32(0).bytes)},
      {"sub-picture count negative", HandChunk("TALT", LeBytes().U32(1).I32(0).I32(-1).bytes)},
      {"sub-picture count lies",
       HandChunk("TALT", LeBytes().U32(1).I32(0).I32(0x7FFFFFFF).U32(0).bytes)},
      {"sub-picture name lies",
       HandChunk("TALT",
                 LeBytes().U32(1).I32(0).I32(1).U32(0xFFFFFFFF).I32(0).I32(0).I32(0).I32(0).bytes)},
      {"time line shorter than its size field",
       testsupport::FlatJoin({v4, HandChunk("MTLC", {1, 2})})},
      {"time line does not inflate",
       testsupport::FlatJoin({v4, HandChunk("MTLC", packed(4, {1, 2, 3, 4, 5, 6}))})},
      {"time line inflates short",
       testsupport::FlatJoin(
           {v4, HandChunk("MTLC", packed(8, testsupport::DeflateBest(goodRecord)))})},
      {"time line inflates long",
       testsupport::FlatJoin(
           {v4, HandChunk("MTLC",
                          packed(4, testsupport::DeflateBest(LeBytes().I32(0).I32(0).bytes)))})},
      {"time line size past the cap",
       testsupport::FlatJoin(
           {v4, HandChunk("MTLC", packed(0x7FFFFFFF, testsupport::DeflateBest(goodRecord)))})},
      {"negative frame count",
       testsupport::FlatChunk("MTLC", testsupport::FlatTimeLineRecord({negative}, 0))},
      {"layer count lies", HandChunk("MTLC", LeBytes().I32(0x7FFFFFFF).bytes)},
      {"library time line damaged",
       testsupport::FlatLibraryChunk({{"t", 5, LeBytes().I32(1).bytes}}, false)},
  };
  // One flat takes the whole table in turn, so a refused file must also leave it fit for the next
  // load.
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(Load(bytes)) << name;
  }
  EXPECT_FALSE(flat_->Load(nullptr, 4));
  EXPECT_FALSE(flat_->Load(png.data(), 0));
}

// The outcome alone cannot tell an early refusal from a late one, since both return false. The
// largest allocation seen during the load does: if it is below the stated size, the output buffer
// was never requested.
TEST_F(FlatDataTest, ATimeLineItsPackedBytesCannotGiveIsRefusedBeforeItsBuffer) {
  if (!testsupport::AllocationWatch::Available()) GTEST_SKIP() << "needs a sanitizer runtime";
  const FlatBytes v4 = testsupport::FlatHeaderChunk32({30, 8, 8, 1, 1, 8, 8, 4});
  const FlatBytes stream = testsupport::DeflateBest(testsupport::FlatTimeLineRecord({}, 4));
  struct Case {
    const char* name;
    uint32_t statedSize;
    // The limit itself still counts as possible: stream size times kDeflateMostInflation passes
    // this test and one byte more does not.
    bool fitsTheRatio;
  };
  // 60 MiB is under the time-line cap but far past what a few dozen packed bytes can give.
  const Case cases[] = {
      {"60 MiB from a few bytes", 60u << 20, false},
      {"just past the ratio", uint32_t(stream.size() * kDeflateMostInflation + 1), false},
      {"at the ratio", uint32_t(stream.size() * kDeflateMostInflation), true},
  };
  for (const Case& c : cases) {
    const FlatBytes file = testsupport::FlatJoin(
        {v4, HandChunk("MTLC", LeBytes().U32(c.statedSize).Raw(stream).bytes)});
    bool loaded = true;
    const size_t largest =
        testsupport::AllocationWatch::LargestDuring([&] { loaded = Load(file); });
    // The stream inflates to far fewer bytes than stated: refused either way.
    EXPECT_FALSE(loaded) << c.name;
    // A size that passes the ratio test gets a buffer of at least that size before the inflate
    // finds too little data.
    if (c.fitsTheRatio) {
      EXPECT_GE(largest, c.statedSize) << c.name << ": a plausible size gets its buffer";
    } else {
      EXPECT_LT(largest, c.statedSize) << c.name << ": refused before its buffer";
    }
  }
}

TEST_F(FlatDataTest, NamesAreNormalisedOutsideDoubleByteCharacters) {
  // 0x95 0x2F is one double-byte character whose trail byte is '/'; it stays.
  EXPECT_EQ(CFlatData::NormalizeName("a/b\x95/c/"), "a\\b\x95/c\\");
  // A lead byte at the very end has no trail byte; it is kept as it is.
  EXPECT_EQ(CFlatData::NormalizeName("\x81"), "\x81");
  FlatBytes bytes = {1, 2, 0xFF};
  // Descramble XORs each byte with the key, so it works in place and applying it twice restores
  // the data.
  CFlatData::Descramble(bytes.data(), bytes.size());
  const uint8_t key = formatconst::Get().flatScrambleKey;
  EXPECT_EQ(bytes, FlatBytes({uint8_t(1 ^ key), uint8_t(2 ^ key), uint8_t(0xFF ^ key)}));
  // The key is taken from the format table, so data made with another key reads after Set.
  formatconst::FormatConstants other = formatconst::Get();
  other.flatScrambleKey = 0x3C;
  formatconst::Set(other);
  // Built while the other key is set, because the writer scrambles with the key in force.
  const FlatBytes file = testsupport::FlatJoin(
      {testsupport::FlatChunk("ELNA", {}), testsupport::FlatLibraryChunk({{"k", 4, {1}}}, true)});
  formatconst::Set(formatconst::FormatConstants());
  FlatBytes wrongKey = file;
  // The wrong key does not fail the load: the name merely descrambles to something else, so only
  // the lookup shows it.
  EXPECT_TRUE(Load(wrongKey));
  EXPECT_FALSE(flat_->ExistsSound("k"));
  formatconst::Set(other);
  EXPECT_TRUE(Load(file));
  EXPECT_TRUE(flat_->ExistsSound("k"));
  // The table is global, so the defaults are put back for the tests that follow.
  formatconst::Set(formatconst::FormatConstants());
}

// A null pointer or a length of 0 is refused, but an empty name is a valid key and finds the sound
// again. No file has to be loaded first.
TEST_F(FlatDataTest, AddSoundNeedsBytes) {
  const uint8_t wav[] = {'R', 'I', 'F', 'F'};
  EXPECT_FALSE(flat_->AddSound("", nullptr, 0));
  EXPECT_FALSE(flat_->AddSound("", wav, 0));
  ASSERT_TRUE(flat_->AddSound("", wav, sizeof wav));
  ASSERT_NE(flat_->GetSound(""), nullptr);
  EXPECT_EQ(flat_->GetSound("")->GetSize(), 4u);
}

}  // namespace
}  // namespace partsengine

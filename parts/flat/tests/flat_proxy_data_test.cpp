// The flat proxy's replacement lists, its record (byte-exact, both record versions) and its dump.
#include <gtest/gtest.h>

#include "data/ex_file_reader.h"
#include "data/kpa_factory.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "image/canvas_maker.h"
#include "image/cg_manager.h"
#include "image/image_reader.h"
#include "parts/core/part_sound.h"
#include "parts/flat/flat_proxy_data.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/png_writer.h"
#include "tests/support/vm_harness.h"

namespace partsengine {
namespace {

using testsupport::LeBytes;

// The proxy looks up replacement pictures through the global CG manager, so the fixture gives that
// manager an archive with exactly one picture, "bg". Any other CG name stands for a picture that
// cannot be found.
class FlatProxyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    ASSERT_TRUE(kpafactory::CreateKPAFactory());
    testsupport::PngDesc d;
    d.width = 3;
    d.height = 2;
    // 18 bytes are three for each of the 3 x 2 pixels. The two sides differ so that a swap of
    // width and height would show.
    d.rows.assign(18, 0x20);
    const std::vector<uint8_t> png = testsupport::PngFile(d);
    testsupport::KPAArchiveDesc desc;
    desc.entries.push_back({"bg", std::string(png.begin(), png.end())});
    // The archive has to be on disk before the CG manager is initialised below, as that is where
    // "bg" comes from.
    vm_.dir().WriteFile("codeCG.kpa", testsupport::BuildKPA(desc));
    ASSERT_TRUE(cgmanager::CreateCGManager());
    ASSERT_TRUE(cgmanager::InitCGManager());
  }
  void TearDown() override {
    // Torn down in the reverse order of creation, the manager before the factories it works with.
    cgmanager::DestroyCGManager();
    kpafactory::DestroyKPAFactory();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }

  brelvm::testing::VMHarness vm_;
};

TEST_F(FlatProxyDataTest, PairsAreKeyedByNormalisedNamesAndCarryTheirPictures) {
  CFlatProxyData proxy;
  // Added with a forward slash and read back with a backslash: both spellings normalise to one
  // key.
  proxy.AddCGPair("chara/face", "bg");
  EXPECT_EQ(proxy.GetCGPair("chara\\face"), "bg");
  EXPECT_TRUE(proxy.ExistsCGPair("chara/face"));
  // -1 cannot be a real size, so it shows whether the call wrote anything.
  int32_t width = -1, height = -1;
  proxy.GetCGPairSize("chara\\face", width, height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  // Replaced by a CG the manager does not have: no picture, the size is left alone.
  proxy.AddCGPair("chara\\face", "missing");
  // The replacement name is kept even though no picture was found for it, so a name in the list
  // does not promise a picture.
  EXPECT_EQ(proxy.GetCGPair("chara/face"), "missing");
  EXPECT_EQ(proxy.GetCGPairPicture("chara/face"), nullptr);
  // Reset first, or the 3 and 2 from the earlier call would hide whether this one wrote.
  width = height = -1;
  proxy.GetCGPairSize("chara/face", width, height);
  EXPECT_EQ(width, -1);
  proxy.RemoveCGPair("chara/face");
  EXPECT_FALSE(proxy.ExistsCGPair("chara\\face"));
  // A missing pair gives an empty name and not an error; ExistsCGPair is the call that answers
  // whether the key is there.
  EXPECT_EQ(proxy.GetCGPair("chara\\face"), "");

  proxy.AddSoundPair("se/hit", "se_02");
  EXPECT_EQ(proxy.GetSoundPair("se\\hit"), "se_02");
  EXPECT_EQ(proxy.GetSoundPair("unknown"), "");
  proxy.RemoveSoundPair("se\\hit");
  EXPECT_EQ(proxy.GetSoundPair("se/hit"), "");
}

// Each sound pair holds a part sound that plays the replacement by name in the memory set; a
// new pair of the same key (through either slash) replaces the object, and removal drops it.
TEST_F(FlatProxyDataTest, SoundPairsHoldSoundObjectsOfTheMemorySet) {
  CFlatProxyData proxy;
  EXPECT_EQ(proxy.GetSoundPairSound("se/hit"), nullptr);
  proxy.AddSoundPair("se/hit", "se_02");
  // The proxy keeps ownership of the sound, so the pointer is not adopted. The cast reaches the
  // name and set number, which the ISound interface used here does not need to offer.
  auto* first = dynamic_cast<CSound*>(proxy.GetSoundPairSound("se\\hit"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "se_02");
  // Checked against the number as well as the constant, so changing the constant fails the test
  // too.
  EXPECT_EQ(first->set_number(), 2);
  EXPECT_EQ(first->set_number(), kMemorySoundSet);

  // This replaces the object behind `first`, which is therefore not used again.
  proxy.AddSoundPair("se\\hit", "se_03");
  auto* second = dynamic_cast<CSound*>(proxy.GetSoundPairSound("se/hit"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name(), "se_03");
  EXPECT_EQ(second->set_number(), kMemorySoundSet);
  EXPECT_EQ(proxy.GetSoundPair("se/hit"), "se_03");

  // A loaded version-2 record makes the object for the five-digit name.
  const std::vector<uint8_t> v2 = LeBytes().U32(0).U32(1).Text("bgm").U32(7).F32(1).bytes;
  fileimage::CFileImageAnalyser in(v2);
  ASSERT_TRUE(proxy.Load(2, in));
  // Load replaces the lists instead of adding to them, so the pair made before it is gone.
  EXPECT_EQ(proxy.GetSoundPairSound("se/hit"), nullptr);
  auto* loaded = dynamic_cast<CSound*>(proxy.GetSoundPairSound("bgm"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name(), "00007");

  proxy.RemoveSoundPair("bgm");
  EXPECT_EQ(proxy.GetSoundPairSound("bgm"), nullptr);
}

TEST_F(FlatProxyDataTest, RecordIsByteExactAndReadsBothVersions) {
  // The pairs go in as "b", then "a/x", but the record lists them by normalised key, "a\x" before
  // "b". Its layout is a count and name pairs for the CGs, the same for the sounds, then the speed
  // factor as a float.
  CFlatProxyData proxy;
  proxy.AddCGPair("b", "bg");
  proxy.AddCGPair("a/x", "y");
  proxy.AddSoundPair("s", "t");
  proxy.SetSpeedFactor(0.5f);
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(proxy.Save(maker));
  const std::vector<uint8_t> expected = LeBytes()
                                            .U32(2)
                                            .Text("a\\x")
                                            .Text("y")
                                            .Text("b")
                                            .Text("bg")
                                            .U32(1)
                                            .Text("s")
                                            .Text("t")
                                            .F32(0.5f)
                                            .bytes;
  EXPECT_EQ(maker.GetBytes(), expected);

  CFlatProxyData read;
  // A pair that is not in the record, to show that loading clears what the proxy held.
  read.AddSoundPair("old", "gone");
  fileimage::CFileImageAnalyser in(expected);
  ASSERT_TRUE(read.Load(3, in));
  // The record is used up exactly; bytes left over would put whatever follows it in a larger
  // stream out of step.
  EXPECT_TRUE(in.IsEnd());
  EXPECT_EQ(read.GetCGPair("a/x"), "y");
  // The record stores names only, so a picture here means that Load looked "bg" up again.
  EXPECT_NE(read.GetCGPairPicture("b"), nullptr);
  EXPECT_EQ(read.GetSoundPair("s"), "t");
  EXPECT_EQ(read.GetSoundPair("old"), "");
  EXPECT_EQ(read.GetSpeedFactor(), 0.5f);

  // Version 2: a sound number becomes its five-digit name.
  const std::vector<uint8_t> v2 = LeBytes().U32(0).U32(1).Text("se").U32(12).F32(2).bytes;
  // The same proxy loads a second record, so the old factor 0.5 has to give way to 2.
  fileimage::CFileImageAnalyser in2(v2);
  ASSERT_TRUE(read.Load(2, in2));
  EXPECT_EQ(read.GetSoundPair("se"), "00012");
  EXPECT_EQ(read.GetSpeedFactor(), 2.0f);
}

// Lists are stored as they are read, so a failure after the CG list leaves "a" paired with "b". A
// CG count larger than the bytes can hold is refused before any pair is stored, even though one
// whole pair follows it. In the case with 1000 sounds the CG list is itself empty, so there is
// nothing to keep.
TEST_F(FlatProxyDataTest, DamagedRecordsFailAndKeepWhatWasRead) {
  const struct {
    const char* name;
    int32_t version;
    std::vector<uint8_t> bytes;
    bool keepsCG;
  } cases[] = {
      {"ends inside the sound list", 3, LeBytes().U32(1).Text("a").Text("b").U32(1).Text("s").bytes,
       true},
      {"no speed factor", 3, LeBytes().U32(1).Text("a").Text("b").U32(0).bytes, true},
      {"sound number cut", 2,
       LeBytes().U32(1).Text("a").Text("b").U32(1).Text("s").Raw({1, 0}).bytes, true},
      {"CG count past the bytes", 3, LeBytes().U32(0x7FFFFFFF).Text("a").Text("b").bytes, false},
      {"sound count past the bytes", 3, LeBytes().U32(0).U32(1000).Text("a").Text("b").bytes,
       false},
      {"no count", 3, {1, 2}, false},
  };
  for (const auto& c : cases) {
    // A new proxy for each case, so a pair found afterwards can only come from that record.
    CFlatProxyData proxy;
    fileimage::CFileImageAnalyser in(c.bytes);
    EXPECT_FALSE(proxy.Load(c.version, in)) << c.name;
    EXPECT_EQ(proxy.GetCGPair("a"), c.keepsCG ? "b" : "") << c.name;
  }
}

TEST_F(FlatProxyDataTest, DumpIsByteExact) {
  CFlatProxyData proxy;
  // The key is dumped in its normalised form with the backslash doubled, while the quote and the
  // newline of the value become escapes.
  proxy.AddCGPair("a/b", "q\"\n");
  proxy.AddCGPair("c", "\x95\x5c");  // a double-byte character whose trail byte is '\'
  proxy.AddSoundPair("s", "t");
  proxy.SetSpeedFactor(1.5f);
  // DumpText appends, so text already in the string has to stay in front.
  std::string out = "head";
  ASSERT_TRUE(proxy.DumpText(out, "  "));
  // The indent opens each line, and the pair numbers start again from 0 in the sound list. The
  // trail byte of the double-byte character stays single: escaping byte by byte would take it for
  // a backslash and double it.
  const std::string expected =
      "head"
      "  \xa3\xc3\xa3\xc7\xc3\xfb\xa5\xda\xa5\xa2\xa5\xea\xa5\xb9\xa5\xc8\r\n"
      "  *\t\xa5\xda\xa5\xa2"
      "0 = [\"a\\\\b\", \"q\\\"\\n\"]\r\n"
      "  *\t\xa5\xda\xa5\xa2"
      "1 = [\"c\", \"\x95\x5c\"]\r\n"
      "  \xa5\xb5\xa5\xa6\xa5\xf3\xa5\xc9\xc3\xfb\xa5\xda\xa5\xa2\xa5\xea\xa5\xb9\xa5\xc8\r\n"
      "  *\t\xa5\xda\xa5\xa2"
      "0 = [\"s\", \"t\"]\r\n"
      "  FPS = 1.500000\r\n";
  EXPECT_EQ(out, expected);
}

TEST_F(FlatProxyDataTest, TheDumpReadsBackAsADefinitionTree) {
  CFlatProxyData proxy;
  proxy.AddCGPair("a/b", "bg");
  proxy.AddCGPair("c", "d");
  proxy.AddSoundPair("s", "t");
  proxy.SetSpeedFactor(1.5f);
  // The dump has no head or end of its own, so the test wraps it in a tree called "Sprite".
  std::string text = "#EX\r\nSprite\r\n";
  // The indent doubles as the depth mark: with "*" the list titles get one star and their pairs
  // two, which makes the pairs children of the titles.
  ASSERT_TRUE(proxy.DumpText(text, "*"));
  text += "#EOF\r\n";
  const auto reader = common::AdoptRef(new exfile::CEXReader);
  ASSERT_TRUE(reader->LoadTextMemory(text.data(), text.size())) << text;
  CFlatProxyData read;
  // Loading from a tree clears the old lists too, just as loading a record does.
  read.AddCGPair("stale", "x");
  ASSERT_TRUE(read.LoadFromTree(common::CEXTreeReader(reader->GetTreeReader("Sprite"))));
  EXPECT_EQ(read.GetCGPair("a\\b"), "bg");
  // As with the binary record, the picture is looked up again from the name.
  EXPECT_NE(read.GetCGPairPicture("a/b"), nullptr);
  EXPECT_EQ(read.GetCGPair("c"), "d");
  EXPECT_EQ(read.GetCGPair("stale"), "");
  EXPECT_EQ(read.GetSoundPair("s"), "t");
  EXPECT_EQ(read.GetSpeedFactor(), 1.5f);
}

}  // namespace
}  // namespace partsengine

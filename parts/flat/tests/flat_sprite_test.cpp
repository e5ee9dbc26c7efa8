// The flat sprite of a part state: setting and clearing flats, seeks, time and its speed factor,
// replacement pairs, its record (byte-exact, round trip, a missing flat, cut records, inside a
// part's record with cut and lying ones), its dump, its definition tree and its row in the kind
// factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>

#include "data/ex_file_reader.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_sprite.h"
#include "parts/flat/flat_view.h"
#include "parts/flat/tests/flat_play_support.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace partsengine {
namespace {

using testsupport::LeBytes;

// "フラット名", "サーフェイスエリア", "カレントフレーム" in code page 936.
const std::string kNameKey = "\xa5\xd5\xa5\xe9\xa5\xc3\xa5\xc8\xc3\xfb";
// The keys are spelled as byte escapes, so they stay the same whatever encoding the source is
// compiled in. The dump and the definition trees are compared and built with exactly these bytes.
const std::string kAreaKey =
    "\xa5\xb5\xa9\x60\xa5\xd5\xa5\xa7\xa5\xa4\xa5\xb9\xa5\xa8\xa5\xea\xa5\xa2";
const std::string kFrameKey = "\xa5\xab\xa5\xec\xa5\xf3\xa5\xc8\xa5\xd5\xa5\xec\xa9\x60\xa5\xe0";

// Ten frames at 10 per second of one moving picture, and a sound at frame 3.
flatplaytest::FlatRecipe TenFrames(uint32_t fps, int32_t partsWidth) {
  flatplaytest::FlatRecipe recipe;
  recipe.header.fps = fps;
  // The caller picks the width so that a test can tell two flats apart through GetWidth: the
  // fixture uses 80 for one and 90 for the other, while the height stays 60.
  recipe.header.partsWidth = partsWidth;
  recipe.header.partsHeight = 60;
  recipe.library = {flatplaytest::PictureEntry("pic"), flatplaytest::SoundEntry("se", "beep")};
  // The sound key lies inside the picture's ten frames, which gives the silent load in the
  // round-trip test something it has to keep quiet.
  recipe.layers = {flatplaytest::MovingLayer("pic", 0, 10), flatplaytest::SoundLayer("se", {3})};
  return recipe;
}

// Sends the debugger channel to a file of the test's own.
class FlatDebugLines {
 public:
  // The variable is set for the lifetime of this object, so the object must exist before the call
  // whose output is wanted.
  FlatDebugLines() : env_("PLAYHOST_DEBUG_OUTPUT", dir_.HostPath("debug.txt")) {}
  std::string Read() const {
    std::ifstream in(dir_.HostPath("debug.txt"), std::ios::binary);
    // If nothing was written and the file does not exist, the stream iterator is at its end from
    // the start and the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // Must stay above env_: members are initialised in declaration order and env_ asks dir_ for its
  // path. Destruction runs the other way, so the setting ends before the directory goes.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

using Area = std::array<int32_t, 4>;
// An array has operator== and can be printed by the test library, so one EXPECT_EQ covers all four
// numbers.
Area AreaOf(const common::CRect& r) {
  return {r.x, r.y, r.width, r.height};
}

// Copies by iterator range, so zero bytes inside the flat survive; building the string from a
// plain char pointer would stop at the first one.
std::string AsText(const flatplaytest::FlatBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Fixture with one archive of two flats, the engine that finds them by name, and the sprites made
// from it. Sprites are built on pointers to context_ and engine_, so both have to outlive whatever
// made_ holds.
class FlatSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartCG({}));
    testsupport::KPAArchiveDesc desc;
    desc.entries.push_back({"anim", AsText(flatplaytest::BuildFlat(TenFrames(10, 80)))});
    // This flat runs at 20 frames per second, so the 100 ms per frame that PlayTo assumes fits
    // "anim" but not this one.
    desc.entries.push_back({"other", AsText(flatplaytest::BuildFlat(TenFrames(20, 90)))});
    world_.dir().WriteFile("codeFlat.kpa", testsupport::BuildKPA(desc));
    ASSERT_TRUE(engine_.Initialize());
  }
  void TearDown() override {
    // Sprites and the flat data they show are released while the engine is still up; Finalize
    // comes after the last of them.
    made_.clear();
    engine_.Finalize();
  }
  CFlatSprite* Make(const std::string& flat = "") {
    // The reference in made_ owns the sprite until TearDown. Callers get a borrowed pointer and
    // must not adopt it a second time.
    auto* sprite = new CFlatSprite(&context_, &engine_);
    made_.push_back(common::AdoptRef(sprite));
    // An empty name here means that SetFlatName is not called at all, which leaves a newly built
    // sprite. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    if (!flat.empty()) {
      EXPECT_TRUE(sprite->SetFlatName(flat));
    }
    return sprite;
  }
  // Plays forward to the frame through elapsed time (10 frames per second).
  static void PlayTo(CFlatSprite& sprite, int32_t frame) {
    sprite.ClearChanged();  // the first update shows frame 0 and ends the rewind
    // A frame lasts 1000 / 10 = 100 ms, so frame 4 needs 400 ms. The time is added to what has
    // already passed, so this expects a sprite straight from Make with a speed factor of 1.
    sprite.AdvanceTime(frame * 100);
    sprite.ClearChanged();
  }
  // Reads the frame the layers really stand on, which can differ from GetCurrentFrame while a seek
  // waits for its update. Needs a flat: without one the root layer view is null.
  static int32_t RootFrame(CFlatSprite& sprite) {
    return sprite.View().GetRootLayerView()->GetCurrentFrame();
  }

  testsupport::PartsWorld world_;
  flatplaytest::SoundRecorder sounds_;
  CFlatEngine engine_;
  int32_t context_ = 0;
  std::vector<common::Ref<CFlatSprite>> made_;
};

// Each case gets its own sprite showing "anim" that has not been updated yet, so its first rewind
// is still pending unless the case calls ClearChanged or PlayTo.
TEST_F(FlatSpriteTest, EdgeCases) {
  const struct {
    const char* name;
    std::function<void(CFlatSprite&)> check;
  } cases[] = {
      {"the same name again keeps playing",
       [](CFlatSprite& s) {
         PlayTo(s, 4);
         CFlatData* before = s.View().GetData();
         EXPECT_TRUE(s.SetFlatName("anim"));
         // The same data pointer, the kept frame and the absent rewind together show that the
         // repeated name returned true without loading or restarting anything.
         EXPECT_EQ(s.View().GetData(), before);
         EXPECT_EQ(RootFrame(s), 4);
         EXPECT_FALSE(s.View().RewindPending);
       }},
      {"a missing name keeps the old flat",
       [](CFlatSprite& s) {
         PlayTo(s, 2);
         // A refused name changes nothing: name, data and frame stay. Load behaves differently and
         // takes over a name it cannot find, as the missing-flat record test shows.
         EXPECT_FALSE(s.SetFlatName("nowhere"));
         EXPECT_EQ(s.GetFlatName(), "anim");
         ASSERT_NE(s.View().GetData(), nullptr);
         EXPECT_EQ(s.View().GetData()->FPS, 10u);
         EXPECT_EQ(RootFrame(s), 2);
       }},
      {"another name replaces the flat",
       [](CFlatSprite& s) {
         EXPECT_TRUE(s.SetFlatName("other"));
         EXPECT_EQ(s.GetFlatName(), "other");
         EXPECT_EQ(s.GetWidth(), 90);
       }},
      {"the empty name detaches",
       [](CFlatSprite& s) {
         // Clears the flag first, so that IsChanged below can only come from the detaching itself.
         s.ClearChanged();
         EXPECT_TRUE(s.SetFlatName(""));
         EXPECT_TRUE(s.IsChanged());
         EXPECT_EQ(s.View().GetData(), nullptr);
         EXPECT_EQ(s.View().GetRootLayerView(), nullptr);
         EXPECT_EQ(s.GetWidth(), 0);
         EXPECT_EQ(s.GetHeight(), 0);
         EXPECT_FALSE(s.HasSurface());
         EXPECT_EQ(s.GetCurrentFrame(), 0);
         // With no flat there is no frame range to seek in, so the call is refused and the
         // reported frame stays 0.
         EXPECT_FALSE(s.SetCurrentFrame(2));
         EXPECT_EQ(s.GetDataName(), "");
       }},
      {"a backward seek sets the frame at once",
       [](CFlatSprite& s) {
         PlayTo(s, 6);
         ASSERT_EQ(RootFrame(s), 6);
         // Going back from 6 to 2 does not wait for an update: the layers stand on 2 right after
         // the call, with a rewind left pending.
         EXPECT_TRUE(s.SetCurrentFrame(2));
         EXPECT_EQ(RootFrame(s), 2);
         EXPECT_EQ(s.GetCurrentFrame(), 2);
         EXPECT_TRUE(s.View().RewindPending);
       }},
      {"a forward seek reports the target before the update",
       [](CFlatSprite& s) {
         PlayTo(s, 1);
         EXPECT_TRUE(s.SetCurrentFrame(7));
         // Between the seek and the update the two readings differ: the sprite already reports the
         // target 7 while the layers are still on 1. ClearChanged brings them together.
         EXPECT_EQ(s.GetCurrentFrame(), 7);
         EXPECT_EQ(RootFrame(s), 1);
         s.ClearChanged();
         EXPECT_EQ(RootFrame(s), 7);
         EXPECT_EQ(s.GetCurrentFrame(), 7);
       }},
      {"sizes and frame rate come from the data",
       [](CFlatSprite& s) {
         EXPECT_EQ(s.GetWidth(), 80);
         EXPECT_EQ(s.GetHeight(), 60);
         EXPECT_EQ(s.View().GetData()->FPS, 10u);
         EXPECT_EQ(s.Proxy().GetSpeedFactor(), 1.0f);
         EXPECT_EQ(s.GetType(), 20u);
         EXPECT_EQ(s.GetSurfaceNumber(), -1);
       }},
      {"a speed factor of one half halves the time; a pending rewind adds none",
       [](CFlatSprite& s) {
         s.Proxy().SetSpeedFactor(0.5f);
         ASSERT_TRUE(s.View().RewindPending);
         // The rewind is still pending, so these 16 ms are dropped. After the update the same call
         // counts as 16 * 0.5 = 8.
         s.AdvanceTime(16);
         EXPECT_EQ(s.View().ElapsedMs, 0);
         s.ClearChanged();
         s.AdvanceTime(16);
         EXPECT_EQ(s.View().ElapsedMs, 8);
         s.AdvanceTime(15);  // 7.5 truncates
         // 15 * 0.5 = 7.5 is cut to 7 before it is added, giving 8 + 7 = 15. The lost half is not
         // carried into a later call.
         EXPECT_EQ(s.View().ElapsedMs, 15);
         s.ResetTime();
         // ResetTime only marks the rewind and leaves the old 15 ms in place; since the rewind is
         // pending, the 100 ms are not added either.
         s.AdvanceTime(100);
         EXPECT_EQ(s.View().ElapsedMs, 15);
       }},
      {"a rewind rebuilds the layers and plays from frame 0",
       [](CFlatSprite& s) {
         PlayTo(s, 5);
         // Kept for comparing addresses only. ResetTime replaces the graphic views, so this
         // pointer must not be followed afterwards.
         CFlatLayerGraphicView* before = s.View().GetRootLayerView()->GetGraphicViews().at(0).get();
         const size_t count = s.View().GetRootLayerView()->GetGraphicViews().size();
         s.ResetTime();
         EXPECT_TRUE(s.View().RewindPending);
         ASSERT_EQ(s.View().GetRootLayerView()->GetGraphicViews().size(), count);
         EXPECT_NE(s.View().GetRootLayerView()->GetGraphicViews().at(0).get(), before);
         EXPECT_NE(s.View().GetRootLayerView()->GetData(), nullptr);
         s.ClearChanged();
         EXPECT_EQ(RootFrame(s), 0);
       }},
      {"a negative surface area is ignored",
       [](CFlatSprite& s) {
         s.SetSurfaceArea(1, 2, 3, 4);
         // One negative value rejects the whole call: 5, 6 and 7 are valid by themselves and still
         // are not stored.
         s.SetSurfaceArea(5, -1, 6, 7);
         EXPECT_EQ(AreaOf(s.GetSurfaceArea()), (Area{1, 2, 3, 4}));
       }},
      {"sound pairs read back and clear",
       [](CFlatSprite& s) {
         s.AddSoundPair("se", "boom");
         EXPECT_EQ(s.GetSoundPair("se"), "boom");
         EXPECT_EQ(s.GetSoundPair("none"), "");
         s.ClearSoundPairs();
         EXPECT_EQ(s.GetSoundPair("se"), "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFlatSprite* sprite = Make("anim");
    // An ASSERT that fails inside a check returns from that lambda only, so the remaining cases
    // still run.
    c.check(*sprite);
  }
}

TEST_F(FlatSpriteTest, WithoutAnEngineEveryNameIsRefused) {
  auto* sprite = new CFlatSprite(&context_, nullptr);
  made_.push_back(common::AdoptRef(sprite));
  EXPECT_FALSE(sprite->SetFlatName("anim"));
  // With an engine the empty name is accepted and detaches the flat. Without one even that name
  // returns false.
  EXPECT_FALSE(sprite->SetFlatName(""));
  EXPECT_EQ(sprite->GetWidth(), 0);
}

TEST_F(FlatSpriteTest, RecordMatchesTheBytesAndRoundTrips) {
  CFlatSprite* sprite = Make("anim");
  sprite->SetSurfaceArea(1, 2, 30, 40);
  sprite->Proxy().SetSpeedFactor(2.0f);
  sprite->AddSoundPair("se", "boom");
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(sprite->Save(maker));
  // The record in order: flat name, the four area values, the count of CG pairs, the count of
  // sound pairs with key and replacement for each, and last the speed factor. The playing position
  // is not part of it.
  const std::vector<uint8_t> expected = LeBytes()
                                            .Text("anim")
                                            .U32(1)
                                            .U32(2)
                                            .U32(30)
                                            .U32(40)
                                            .U32(0)
                                            .U32(1)
                                            .Text("se")
                                            .Text("boom")
                                            .F32(2.0f)
                                            .bytes;
  EXPECT_EQ(maker.GetBytes(), expected);

  // Loads into a sprite that has never had a flat, so everything read back below comes from the
  // record.
  CFlatSprite* read = Make();
  fileimage::CFileImageAnalyser in(expected);
  ASSERT_TRUE(read->Load(3, in));
  // Load has to use up the record exactly, because in a part's record the next state follows
  // directly.
  EXPECT_TRUE(in.IsEnd());
  EXPECT_EQ(read->GetFlatName(), "anim");
  EXPECT_EQ(AreaOf(read->GetSurfaceArea()), (Area{1, 2, 30, 40}));
  EXPECT_EQ(read->Proxy().GetSpeedFactor(), 2.0f);
  EXPECT_EQ(read->GetSoundPair("se"), "boom");
  ASSERT_NE(read->View().GetData(), nullptr);
  EXPECT_EQ(read->GetWidth(), 80);
  EXPECT_TRUE(read->IsChanged());
  // The load runs on towards the end frame as a fresh view's SkipToEnd does, without a sound.
  CFlatProxyData peerProxy;
  // The expected frame is taken from a second view on the same data rather than written as a
  // number, so this holds as long as both follow the same skip.
  auto peer = common::AdoptRef(new CFlatView(&context_, &peerProxy));
  peer->SetData(read->View().GetData());
  peer->SkipToEnd();
  EXPECT_GT(RootFrame(*read), 0);
  EXPECT_EQ(RootFrame(*read), peer->GetRootLayerView()->GetCurrentFrame());
  // The peer is built on a pointer to the local peerProxy and has to go before it does.
  peer.reset();
  EXPECT_TRUE(sounds_.Take().empty());
}

TEST_F(FlatSpriteTest, ARecordNamingAMissingFlatLoadsWithoutIt) {
  const std::vector<uint8_t> record =
      LeBytes().Text("gone").U32(3).U32(4).U32(5).U32(6).U32(0).U32(0).F32(1.0f).bytes;
  CFlatSprite* sprite = Make("anim");
  fileimage::CFileImageAnalyser in(record);
  {
    // The redirection lasts for this block only, so the text compared is what this one Load wrote.
    FlatDebugLines lines;
    ASSERT_TRUE(sprite->Load(3, in));
    EXPECT_EQ(lines.Read(), "フラットファイルが存在しませんでした。\n【gone】\n\n");
  }
  EXPECT_TRUE(in.IsEnd());
  EXPECT_EQ(sprite->GetFlatName(), "gone");
  EXPECT_EQ(AreaOf(sprite->GetSurfaceArea()), (Area{3, 4, 5, 6}));
  // The sprite was showing "anim" before. The load drops that flat even though the new one is
  // missing, and still reports success.
  EXPECT_EQ(sprite->View().GetData(), nullptr);
  EXPECT_FALSE(sprite->HasSurface());
  // The name is kept, so a save names the flat again.
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(sprite->Save(maker));
  EXPECT_EQ(maker.GetBytes(), record);
  // Once the flat is back in a later run, the same record shows it.
  EXPECT_TRUE(sprite->SetFlatName("anim"));
  EXPECT_NE(sprite->View().GetData(), nullptr);

  // Cut records still fail, wherever the cut is.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    // Takes each proper prefix, from no bytes up to all but the last. The longest one lacks a
    // single byte of the speed factor and must fail too.
    const std::vector<uint8_t> part(record.begin(), record.begin() + int64_t(cut));
    CFlatSprite* target = Make();
    fileimage::CFileImageAnalyser shortIn(part);
    EXPECT_FALSE(target->Load(3, shortIn)) << "cut at " << cut;
  }
}

TEST_F(FlatSpriteTest, DumpIsExactGBK) {
  CFlatSprite* sprite = Make("anim");
  sprite->SetSurfaceArea(1, 2, 3, 4);
  ASSERT_TRUE(sprite->SetFlatName("anim"));
  sprite->ClearChanged();
  // No update follows, so the dump has to write the seek target 5 and not the frame the layers
  // still stand on.
  sprite->SetCurrentFrame(5);
  sprite->AddSoundPair("se", "a\"b");
  // The existing text must still be there afterwards: DumpText appends to the string and does not
  // replace it.
  std::string out = "head";
  ASSERT_TRUE(sprite->DumpText("  ", out));
  std::string proxyLines;
  ASSERT_TRUE(sprite->Proxy().DumpText(proxyLines, "  "));
  EXPECT_EQ(out, "head  " + kNameKey + " = \"anim\"\r\n  " + kAreaKey + " = [1, 2, 3, 4]\r\n  " +
                     kFrameKey + " = 5\r\n" + proxyLines);
  // The quote inside the replacement name comes out with a backslash before it, so it cannot end
  // the quoted text early.
  EXPECT_NE(proxyLines.find("\"a\\\"b\""), std::string::npos);

  // The name is escaped.
  CFlatSprite* odd = Make();
  // The odd name goes in through a record because Load keeps a name that no flat has, while
  // SetFlatName would refuse it.
  const std::vector<uint8_t> oddRecord =
      LeBytes().Text("a\\b\n\"").U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).F32(1.0f).bytes;
  fileimage::CFileImageAnalyser in(oddRecord);
  ASSERT_TRUE(odd->Load(3, in));
  std::string oddOut;
  ASSERT_TRUE(odd->DumpText("", oddOut));
  // The line break inside the name is written as a backslash and an n, so the first real CR LF is
  // the end of the name's line.
  EXPECT_EQ(oddOut.substr(0, oddOut.find("\r\n")), kNameKey + " = \"a\\\\b\\n\\\"\"");
}

TEST_F(FlatSpriteTest, TreeSetsFlatFrameAndSkipsANegativeArea) {
  const struct {
    const char* name;
    std::string area;
    Area expected;
  } cases[] = {
      {"all four set", "[1, 2, 3, 4]", Area{1, 2, 3, 4}},
      {"one negative", "[1, -2, 3, 4]", Area{9, 9, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "#EX\r\nSprite\r\n*" + kNameKey + " = \"anim\"\r\n*" + kAreaKey +
                             " = " + c.area + "\r\n*" + kFrameKey + " = 6\r\n#EOF\r\n";
    const auto reader = common::AdoptRef(new exfile::CEXReader);
    ASSERT_TRUE(reader->LoadTextMemory(text.data(), text.size())) << text;
    CFlatSprite* sprite = Make();
    // Starting from nines tells an ignored area from one that was stored in part: with -2 in the
    // list all four nines must remain.
    sprite->SetSurfaceArea(9, 9, 9, 9);
    ASSERT_TRUE(sprite->LoadFromTree(0, common::CEXTreeReader(reader->GetTreeReader("Sprite"))));
    EXPECT_EQ(sprite->GetFlatName(), "anim");
    EXPECT_EQ(AreaOf(sprite->GetSurfaceArea()), c.expected);
    // A seek needs a flat, so reading 6 here also shows that the name took effect before the frame
    // was set.
    EXPECT_EQ(sprite->GetCurrentFrame(), 6);
  }
  // A name the engine cannot find fails the tree.
  const std::string missing = "#EX\r\nSprite\r\n*" + kNameKey + " = \"gone\"\r\n#EOF\r\n";
  const auto reader = common::AdoptRef(new exfile::CEXReader);
  ASSERT_TRUE(reader->LoadTextMemory(missing.data(), missing.size()));
  EXPECT_FALSE(Make()->LoadFromTree(0, common::CEXTreeReader(reader->GetTreeReader("Sprite"))));
}

TEST_F(FlatSpriteTest, TheKindFactoryMakesFlatSprites) {
  // Empties the slot first, so the check below proves that RegisterFlatSpriteKind filled it. The
  // old creator is kept, since the registry outlives this test.
  const SpriteCreator previous = RegisterSpriteKind(kSpriteFlat, nullptr);
  RegisterFlatSpriteKind();
  ASSERT_TRUE(IsSpriteKindBuilt(kSpriteFlat));
  SpriteMakeContext context;
  context.flatEngine = &engine_;
  auto made = common::AdoptRef(CreateSpriteOfType(kSpriteFlat, context));
  ASSERT_EQ(made->GetType(), 20u);
  // The cast is unchecked; the type compared just above is what makes it valid.
  auto* flat = static_cast<CFlatSprite*>(made.get());
  EXPECT_TRUE(flat->SetFlatName("anim"));
  EXPECT_EQ(flat->GetWidth(), 80);
  made.reset();
  RegisterSpriteKind(kSpriteFlat, previous);
}

// A part's record whose state 1 is a flat sprite, laid down by hand: it loads and saves back to
// the same bytes; cut anywhere, or with a pair count the bytes cannot hold, the part refuses it.
TEST_F(FlatSpriteTest, APartRecordWithAFlatStateLoadsAndRefusesCutAndLyingRecords) {
  // The part's Load creates its states through the registry, so the flat kind must be registered
  // before the first record is read.
  const SpriteCreator previous = RegisterSpriteKind(kSpriteFlat, nullptr);
  RegisterFlatSpriteKind();
  // Returns the writer it was given, so calls can be nested to lay down several states one after
  // the other.
  auto emptyCG = [](LeBytes& b) -> LeBytes& {
    return b.U32(11).Text("").U32(0).I32(0).I32(0).I32(0).I32(0);
  };
  // The part: clip byte, four states: an empty CG state, the flat state, two empty CG states.
  auto part = [&](const std::string& name, uint32_t cgPairs, uint32_t soundPairs) {
    LeBytes b;
    b.Raw({1}).U32(4);
    emptyCG(b).U32(20).Text(name).U32(1).U32(2).U32(30).U32(40).U32(cgPairs);
    // At most one pair is written whatever the count says. With 0x7FFFFFFF or 1000 the record
    // promises far more than its bytes hold, and the loader must notice that instead of reading
    // on.
    for (uint32_t i = 0; i < std::min(cgPairs, 1u); ++i) b.Text("pic").Text("alt");
    b.U32(soundPairs);
    for (uint32_t i = 0; i < std::min(soundPairs, 1u); ++i) b.Text("se").Text("boom");
    b.F32(0.5f);
    emptyCG(emptyCG(b));
    return b.bytes;
  };
  const std::vector<uint8_t> whole = part("anim", 1, 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  const Case cases[] = {
      {"whole", whole, true},
      {"a flat that is not there", part("gone", 0, 0), true},
      {"CG pair count past the bytes", part("anim", 0x7FFFFFFF, 0), false},
      {"sound pair count past the bytes", part("anim", 0, 1000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parts = common::AdoptRef(new CLLParts(1, nullptr, &engine_, nullptr));
    fileimage::CFileImageAnalyser in(c.bytes);
    EXPECT_EQ(parts->Load(3, in), c.loads);
    if (c.loads) {
      EXPECT_TRUE(in.IsEnd());
      // Index 1 is the second of the four states, counted from 0.
      ASSERT_EQ(parts->GetSprite(1)->GetType(), uint32_t(kSpriteFlat));
      fileimage::CFileImageMaker out;
      ASSERT_TRUE(parts->Save(out));
      // Saving must give back the input bytes, also for the flat that is not there: its name is
      // written again although no data was found.
      EXPECT_EQ(out.GetBytes(), c.bytes);
    }
  }
  // The whole record's flat is there and shows; the missing one keeps its name only.
  {
    const auto parts = common::AdoptRef(new CLLParts(1, nullptr, &engine_, nullptr));
    fileimage::CFileImageAnalyser in(whole);
    ASSERT_TRUE(parts->Load(3, in));
    auto* flat = static_cast<CFlatSprite*>(parts->GetSprite(1));
    EXPECT_EQ(flat->GetFlatName(), "anim");
    EXPECT_NE(flat->View().GetData(), nullptr);
    EXPECT_EQ(flat->Proxy().GetCGPair("pic"), "alt");
    EXPECT_EQ(flat->Proxy().GetSpeedFactor(), 0.5f);
  }
  // The cuts fall in every field of the part, including the CG states before and after the flat
  // one, and each has to make the whole part fail.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + int64_t(cut));
    const auto parts = common::AdoptRef(new CLLParts(1, nullptr, &engine_, nullptr));
    fileimage::CFileImageAnalyser in(bytes);
    EXPECT_FALSE(parts->Load(3, in)) << "cut at " << cut;
  }
  RegisterSpriteKind(kSpriteFlat, previous);
}

}  // namespace
}  // namespace partsengine

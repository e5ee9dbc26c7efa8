// The part: its record laid down by hand and cut at every offset, the state count rules, the GBK
// dump, definition trees in EX text form, the state resolution table, sound names over a fake
// sound maker, the drawing order of the state sprites, and a state change read back from the
// frame on the real renderer.
#include "parts/core/ll_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ex_file_reader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/projection.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_fakes.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CCGSprite;
using partsengine::CLLParts;
using partsengine::CPartsProjection;
using partsengine::CSprite;
using testsupport::LeBytes;
using testsupport::PartsPicture;
using testsupport::ScopedSpriteKind;

common::Ref<CLLParts> MakePart(int32_t number = 7) {
  return common::AdoptRef(new CLLParts(number, nullptr, nullptr, nullptr));
}

CCGSprite* CGOf(CLLParts* part, uint32_t state) {
  CSprite* sprite = part->GetSprite(state);
  return sprite != nullptr && sprite->GetType() == 11 ? static_cast<CCGSprite*>(sprite) : nullptr;
}

// The record of an empty CG sprite: an empty name and five zero numbers.
LeBytes& EmptyCG(LeBytes& b) {
  return b.U32(11).Text("").U32(0).I32(0).I32(0).I32(0).I32(0);
}

std::vector<uint8_t> NewPartRecord() {
  LeBytes b;
  b.Raw({1}).U32(4);
  for (int i = 0; i < 4; ++i) EmptyCG(b);
  return b.bytes;
}

// A kind that writes every call into a journal, for the order of the drawing calls and for the
// type codes and settings the part hands on.
std::vector<std::string> g_journal;
uint32_t g_journalType = 17;

class JournalKind final : public partsengine::CSpriteBase {
 public:
  JournalKind() : id_(++made_) {}
  static void Reset() { made_ = 0; }

  uint32_t GetType() override { return type_; }
  void QueuePrepare() override { Note("queue"); }
  void Draw(const CPartsProjection& p) override { Note(p.show ? "draw shown" : "draw hidden"); }
  void SetSpriteFlag(uint8_t flag) override { Note("flag " + std::to_string(flag)); }
  void ClearChanged() override {
    Note("clear");
    CSpriteBase::ClearChanged();
  }
  bool HasSurface() override { return hasSurface; }
  int32_t GetSurfaceNumber() override { return -1; }
  bool HitTest(int32_t, int32_t, const CPartsProjection&, bool) override {
    Note("hit");
    return true;
  }
  int32_t GetWidth() override { return 0; }
  int32_t GetHeight() override { return 0; }
  void AdvanceTime(int32_t) override {}
  void ResetTime() override {}
  bool Save(fileimage::CFileImageMaker& w) override {
    w.WriteInt(value);
    return true;
  }
  bool Load(int32_t, fileimage::CFileImageAnalyser& r) override { return r.ReadInt(value); }
  bool DumpText(const std::string&, std::string&) override { return true; }
  bool LoadFromTree(int32_t, const common::CEXTreeReader& tree) override {
    value = tree.GetInt("value");
    return true;
  }
  void CollectSurfaces(std::vector<pirrow::CSprite*>&) override {}

  bool hasSurface = true;
  int32_t value = 0;

 private:
  void Note(const std::string& what) {
    g_journal.push_back("#" + std::to_string(id_) + " " + what);
  }
  static int made_;
  uint32_t type_ = g_journalType;
  int id_;
};
int JournalKind::made_ = 0;

CSprite* MakeJournalKind(const partsengine::SpriteMakeContext&) {
  return new JournalKind();
}

TEST(LLPartsTest, NewPartRecordRoundTripsAndEveryCutFails) {
  const std::vector<uint8_t> record = NewPartRecord();
  {
    auto part = MakePart();
    fileimage::CFileImageMaker out;
    ASSERT_TRUE(part->Save(out));
    EXPECT_EQ(out.GetBytes(), record);
  }
  auto part = MakePart();
  part->SetClipAllowed(false);
  part->ClearChanged();
  fileimage::CFileImageAnalyser in(record);
  ASSERT_TRUE(part->Load(0, in));
  EXPECT_TRUE(in.IsEnd());
  EXPECT_TRUE(part->IsClipAllowed());
  EXPECT_TRUE(part->IsChanged());
  for (size_t cut = 0; cut < record.size(); ++cut) {
    const std::vector<uint8_t> bytes(record.begin(), record.begin() + cut);
    auto fresh = MakePart();
    fileimage::CFileImageAnalyser shortIn(bytes);
    EXPECT_FALSE(fresh->Load(0, shortIn)) << "cut at " << cut;
  }
}

// A part makes its empty CG sprites only when asked for them: an untouched part and one whose
// four sprites were all asked for save the same bytes, resolve, hit and draw alike, leave the
// sprites' change marks alike after a draw, and read a record alike, the empty ones and one
// with a surface area.
TEST(LLPartsTest, SpritesMadeOnDemandActAsTheEmptyCGSpritesTheyStandFor) {
  auto Record = [](CLLParts& part) {
    fileimage::CFileImageMaker out;
    EXPECT_TRUE(part.Save(out));
    return out.GetBytes();
  };
  auto untouched = MakePart();
  auto made = MakePart();
  for (uint32_t s = 0; s < 4; ++s) ASSERT_NE(CGOf(made.get(), s), nullptr);
  EXPECT_EQ(Record(*untouched), NewPartRecord());
  EXPECT_EQ(Record(*untouched), Record(*made));
  for (int32_t state = -1; state <= 4; ++state) {
    EXPECT_EQ(untouched->ResolveState(state), made->ResolveState(state)) << state;
    EXPECT_FALSE(untouched->HitTest(1, 1, state, CPartsProjection(100, 100), false)) << state;
  }

  testsupport::FakePartsComponent component(7, nullptr);
  auto drawn = MakePart();
  drawn->Draw(component, CPartsProjection(100, 100));
  made->Draw(component, CPartsProjection(100, 100));
  for (uint32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(drawn->GetSprite(s)->IsChanged(), made->GetSprite(s)->IsChanged()) << s;
  }
  EXPECT_FALSE(drawn->GetSprite(2)->IsChanged());
  EXPECT_TRUE(drawn->GetSprite(0)->IsChanged()) << "state 0 is never drawn";

  // An empty record read after a draw marks the sprite changed, as a read into it would.
  auto drawnThenRead = MakePart();
  drawnThenRead->Draw(component, CPartsProjection(100, 100));
  const std::vector<uint8_t> empty = NewPartRecord();
  fileimage::CFileImageAnalyser emptyIn(empty);
  ASSERT_TRUE(drawnThenRead->Load(0, emptyIn));
  EXPECT_TRUE(emptyIn.IsEnd());
  for (uint32_t s = 0; s < 4; ++s) EXPECT_TRUE(drawnThenRead->GetSprite(s)->IsChanged()) << s;

  // A CG record with a surface area (no name) in state 2 among empty ones.
  LeBytes b;
  b.Raw({1}).U32(4);
  EmptyCG(b);
  EmptyCG(b);
  b.U32(11).Text("").U32(0).I32(1).I32(2).I32(3).I32(4);
  EmptyCG(b);
  for (bool askFirst : {false, true}) {
    auto part = MakePart();
    if (askFirst) {
      for (uint32_t s = 0; s < 4; ++s) part->GetSprite(s);
    }
    fileimage::CFileImageAnalyser in(b.bytes);
    ASSERT_TRUE(part->Load(0, in)) << askFirst;
    EXPECT_TRUE(in.IsEnd());
    const common::CRect& area = CGOf(part.get(), 2)->GetSurfaceArea();
    EXPECT_EQ(area.x, 1);
    EXPECT_EQ(area.y, 2);
    EXPECT_EQ(area.width, 3);
    EXPECT_EQ(area.height, 4);
    EXPECT_EQ(CGOf(part.get(), 1)->GetSurfaceArea().width, 0);
    EXPECT_EQ(Record(*part), b.bytes) << askFirst;
  }
}

TEST(LLPartsTest, StateCountsAndTypeCodesOfARecord) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartCG({{"pic", PartsPicture::Pattern(4, 2)}}));
  ScopedSpriteKind journal(17, &MakeJournalKind);
  ScopedSpriteKind notBuilt(12, nullptr);
  g_journalType = 17;

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    bool clip;
    uint32_t typeOfState1;  // after the load
    bool keepsState1;       // the state-1 sprite object is the one from before
  };
  LeBytes one;
  one.Raw({2}).U32(2);
  EmptyCG(one);
  one.U32(17).I32(99);
  LeBytes five;
  five.Raw({1}).U32(5);
  for (int i = 0; i < 5; ++i) EmptyCG(five);
  LeBytes odd;
  odd.Raw({1}).U32(2);
  EmptyCG(odd);
  // A code outside the table reads a CG record.
  odd.U32(0).Text("pic").U32(0).I32(0).I32(0).I32(0).I32(0);
  LeBytes unbuilt;
  unbuilt.Raw({1}).U32(2);
  EmptyCG(unbuilt);
  unbuilt.U32(12).U32(0);
  const Case cases[] = {
      {"count 0", LeBytes().Raw({0}).U32(0).bytes, true, false, 11, true},
      {"count -1", LeBytes().Raw({1}).I32(-1).bytes, true, true, 11, true},
      {"count 2, byte 2 clears clip", one.bytes, true, false, 17, false},
      {"count 5", five.bytes, false, true, 11, true},
      {"code outside the table", odd.bytes, true, true, 11, false},
      {"a kind not built", unbuilt.bytes, false, true, 11, false},
  };
  for (const Case& c : cases) {
    auto part = MakePart();
    ASSERT_TRUE(CGOf(part.get(), 1)->SetCG("pic", 0));
    CSprite* before = part->GetSprite(1);
    part->ClearChanged();
    fileimage::CFileImageAnalyser in(c.bytes);
    EXPECT_EQ(part->Load(0, in), c.ok) << c.what;
    EXPECT_EQ(part->IsClipAllowed(), c.clip) << c.what;
    EXPECT_EQ(part->GetSprite(1)->GetType(), c.typeOfState1) << c.what;
    EXPECT_EQ(part->GetSprite(1) == before, c.keepsState1) << c.what;
    if (c.ok) {
      EXPECT_TRUE(part->IsChanged()) << c.what;
    }
  }
  // The kept state-1 sprite of a count of 0 still shows its picture; the stand-in of state 1
  // read the named picture.
  auto kept = MakePart();
  ASSERT_TRUE(CGOf(kept.get(), 1)->SetCG("pic", 0));
  fileimage::CFileImageAnalyser zero(cases[0].bytes);
  ASSERT_TRUE(kept->Load(0, zero));
  EXPECT_EQ(CGOf(kept.get(), 1)->GetCGName(), "pic");
  auto loaded = MakePart();
  fileimage::CFileImageAnalyser oddIn(odd.bytes);
  ASSERT_TRUE(loaded->Load(0, oddIn));
  EXPECT_EQ(CGOf(loaded.get(), 1)->GetCGName(), "pic");
}

TEST(LLPartsTest, DumpOfANewPartIsByteExact) {
  auto part = MakePart();
  std::string out;
  ASSERT_TRUE(part->DumpText("", out));
  auto cg = [](const std::string& prefix) {
    return prefix + ENGINE_TEXT("パーツタイプ") + " = 11\r\n" + prefix + ENGINE_TEXT("ＣＧ名") +
           " = \"\"\r\n" + prefix + ENGINE_TEXT("変形") + " = 0\r\n" + prefix +
           ENGINE_TEXT("サーフェイスエリア") + " = [0, 0, 0, 0]\r\n";
  };
  const std::string expected =
      "\xa5\xaf\xa5\xea\xa5\xc3\xa5\xd7\xd4\x53\xbf\xc9 = 1\r\n"  // clip allowed
      "\xcd\xa8\xb3\xa3\xd7\xb4\x91\x42\r\n" +                    // normal state
      cg("*\t") +
      ENGINE_TEXT("オンカーソル状態") + "\r\n" + cg("*\t") + ENGINE_TEXT("キーダウン状態") +
      "\r\n" + cg("*\t");
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ENGINE_TEXT("パーツタイプ"), "\xa5\xd1\xa9\x60\xa5\xc4\xa5\xbf\xa5\xa4\xa5\xd7");
}

TEST(LLPartsTest, DefinitionTreeInExText) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartCG({{"pic", PartsPicture::Pattern(4, 2)}}));
  ScopedSpriteKind journal(17, &MakeJournalKind);
  g_journalType = 17;
  const std::string text = common::TextFromUtf8(
      "#EX\r\nParts\r\n"
      "*クリップ許可 = 1\r\n"
      "*通常状態\r\n"
      "**\tパーツタイプ = 11\r\n"
      "**\tＣＧ名 = \"pic\"\r\n"
      "*オンカーソル状態\r\n"
      "**\tパーツタイプ = 17\r\n"
      "**\tvalue = 5\r\n"
      "#EOF\r\n");
  const auto reader = common::AdoptRef(new exfile::CEXReader);
  ASSERT_TRUE(reader->LoadTextMemory(text.data(), text.size()));
  auto part = MakePart();
  part->SetClipAllowed(false);
  CSprite* normal = part->GetSprite(1);
  CSprite* keyDown = part->GetSprite(3);
  ASSERT_TRUE(CGOf(part.get(), 3)->SetCG("pic", 0));
  part->ClearChanged();
  ASSERT_TRUE(part->LoadFromTree(0, common::CEXTreeReader(reader->GetTreeReader("Parts"))));
  EXPECT_TRUE(part->IsClipAllowed());
  EXPECT_TRUE(part->IsChanged());
  // A CG state keeps its sprite and reads its picture.
  EXPECT_EQ(part->GetSprite(1), normal);
  EXPECT_EQ(CGOf(part.get(), 1)->GetCGName(), "pic");
  ASSERT_EQ(part->GetSprite(2)->GetType(), 17u);
  EXPECT_EQ(static_cast<JournalKind*>(part->GetSprite(2))->value, 5);
  // No type key: a fresh, empty CG sprite.
  EXPECT_NE(part->GetSprite(3), keyDown);
  EXPECT_EQ(CGOf(part.get(), 3)->GetCGName(), "");

  // No clip key clears the flag; a state whose picture is missing ends the load with false.
  const std::string broken =
      common::TextFromUtf8("#EX\r\nParts\r\n*通常状態\r\n**\tＣＧ名 = \"absent\"\r\n#EOF\r\n");
  const auto reader2 = common::AdoptRef(new exfile::CEXReader);
  ASSERT_TRUE(reader2->LoadTextMemory(broken.data(), broken.size()));
  auto other = MakePart();
  other->ClearChanged();
  EXPECT_FALSE(other->LoadFromTree(0, common::CEXTreeReader(reader2->GetTreeReader("Parts"))));
  EXPECT_FALSE(other->IsClipAllowed());
}

TEST(LLPartsTest, ResolveStateTable) {
  ScopedSpriteKind journal(17, &MakeJournalKind);
  g_journalType = 17;
  struct Case {
    bool clip;
    bool surface[4];  // of states 0..3
    int32_t requested;
    int32_t resolved;
  };
  const Case cases[] = {
      {true, {true, true, true, true}, 3, 3},     {true, {true, true, true, false}, 3, 2},
      {true, {true, true, false, false}, 3, 1},   {true, {true, false, false, false}, 3, 1},
      {true, {true, true, false, true}, 2, 1},    {true, {false, false, true, true}, 1, 1},
      {true, {false, true, true, true}, 0, 1},    {true, {true, true, true, true}, 0, 0},
      {false, {true, false, false, false}, 3, 3}, {false, {false, false, false, false}, 2, 2},
      {true, {true, true, true, true}, -1, 1},    {true, {true, true, true, true}, 4, 1},
      {false, {true, true, true, true}, 100, 1},  {false, {true, true, true, true}, INT32_MIN, 1},
  };
  for (const Case& c : cases) {
    auto part = MakePart();
    for (uint32_t s = 0; s < 4; ++s) {
      part->SetSpriteType(17, s);
      static_cast<JournalKind*>(part->GetSprite(s))->hasSurface = c.surface[s];
    }
    part->SetClipAllowed(c.clip);
    EXPECT_EQ(part->ResolveState(c.requested), c.resolved)
        << "clip " << c.clip << " requested " << c.requested;
    // The hit test asks the resolved state's sprite; a state outside 0..3 is no hit.
    g_journal.clear();
    const bool inside = c.requested >= 0 && c.requested <= 3;
    EXPECT_EQ(part->HitTest(1, 1, c.requested, CPartsProjection(100, 100), false), inside);
    EXPECT_EQ(g_journal.size(), inside ? 1u : 0u);
  }

  // States of 4 or more: no sprite, no accessor, no sound name, no replacement.
  auto part = MakePart();
  for (uint32_t state : {4u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(part->GetSprite(state), nullptr);
    EXPECT_EQ(part->GetSpriteOfKind(17, state), nullptr);
    EXPECT_EQ(part->GetFlatSprite(state), nullptr);
    part->SetSoundName("x", state);
    EXPECT_EQ(part->GetSoundName(state), "");
    part->ClearChanged();
    part->SetSpriteType(17, state);
    EXPECT_FALSE(part->IsChanged());
  }
}

TEST(LLPartsTest, SpriteReplacementKeepsALikeKindAndAccessorsAnswerTheirKind) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartCG({{"pic", PartsPicture::Pattern(4, 2)}}));
  ScopedSpriteKind noFlat(20, nullptr);
  auto part = MakePart();
  ASSERT_TRUE(CGOf(part.get(), 1)->SetCG("pic", 0));
  CSprite* before = part->GetSprite(1);
  part->ClearChanged();
  part->SetSpriteType(11, 1);
  EXPECT_EQ(part->GetSprite(1), before);
  EXPECT_FALSE(part->IsChanged());
  part->SetSpriteType(0, 1);
  EXPECT_NE(part->GetSprite(1), before);
  EXPECT_TRUE(part->IsChanged());
  EXPECT_EQ(CGOf(part.get(), 1)->GetCGName(), "");

  // Without its row the flat accessor answers null and the slot holds a CG sprite; with it the
  // slot is the flat sprite.
  EXPECT_EQ(part->GetFlatSprite(2), nullptr);
  EXPECT_EQ(part->GetSprite(2)->GetType(), 11u);
  g_journalType = 20;
  ScopedSpriteKind flat(20, &MakeJournalKind);
  CSprite* made = part->GetFlatSprite(2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetType(), 20u);
  EXPECT_EQ(part->GetFlatSprite(2), made);
  g_journalType = 17;
}

// Part sounds made by a fake maker that counts what it makes and what is released.
int g_soundsMade = 0;
int g_soundsAlive = 0;
std::vector<std::string> g_soundNames;

class FakePartSound final : public common::RefCounted<partsengine::ISound> {
 public:
  bool Play() override { return false; }
  ~FakePartSound() override { --g_soundsAlive; }
};

partsengine::ISound* MakeFakePartSound(const std::string& name) {
  ++g_soundsMade;
  ++g_soundsAlive;
  g_soundNames.push_back(name);
  return new FakePartSound();
}

TEST(LLPartsTest, SoundNamesMakeTheSoundOnceAndEmptyReleasesIt) {
  partsengine::SetPartSoundMaker(&MakeFakePartSound);
  g_soundsMade = g_soundsAlive = 0;
  g_soundNames.clear();
  {
    auto part = MakePart();
    part->SetSoundName("on.wav", 2);
    part->SetSoundName("on.wav", 2);
    EXPECT_EQ(g_soundsMade, 1);
    EXPECT_NE(part->GetCursorOnSound(), nullptr);
    EXPECT_EQ(part->GetSoundName(2), "on.wav");
    part->SetSoundName("down.wav", 3);
    EXPECT_NE(part->GetKeyDownSound(), nullptr);
    // States 0 and 1 keep names only.
    part->SetSoundName("zero.wav", 0);
    part->SetSoundName("one.wav", 1);
    EXPECT_EQ(part->GetSoundName(1), "one.wav");
    EXPECT_EQ(g_soundsMade, 2);
    part->SetSoundName("", 2);
    EXPECT_EQ(part->GetCursorOnSound(), nullptr);
    EXPECT_EQ(g_soundsAlive, 1);
    part->SetSoundName("other.wav", 3);
    EXPECT_EQ(g_soundsAlive, 1);
    EXPECT_EQ(g_soundNames, (std::vector<std::string>{"on.wav", "down.wav", "other.wav"}));
  }
  // The part releases its sounds.
  EXPECT_EQ(g_soundsAlive, 0);
  partsengine::SetPartSoundMaker(nullptr);
}

TEST(LLPartsTest, DrawUpdatesStatesOneToThreeShowingOnlyTheResolvedOne) {
  ScopedSpriteKind journal(17, &MakeJournalKind);
  g_journalType = 17;
  JournalKind::Reset();
  auto part = MakePart();
  for (uint32_t s = 0; s < 4; ++s) part->SetSpriteType(17, s);  // #1 .. #4
  static_cast<JournalKind*>(part->GetSprite(3))->hasSurface = false;
  part->SetCurrentState(3);
  testsupport::FakePartsComponent component(7, nullptr);
  component.mipmap = 1;
  g_journal.clear();
  part->Draw(component, CPartsProjection(100, 100));
  EXPECT_EQ(g_journal, (std::vector<std::string>{"#2 flag 1", "#2 draw hidden", "#2 clear",
                                                 "#3 flag 1", "#3 draw shown", "#3 clear",
                                                 "#4 flag 1", "#4 draw hidden", "#4 clear"}));
  // A hidden parent projection hides every state.
  CPartsProjection hidden(100, 100);
  hidden.show = false;
  g_journal.clear();
  part->Draw(component, hidden);
  EXPECT_EQ(g_journal[4], "#3 draw hidden");
  EXPECT_EQ(component.RefCount(), 1);
}

uint32_t OpaqueRed(int32_t, int32_t) {
  return 0xE01010FFu;
}
uint32_t OpaqueBlue(int32_t, int32_t) {
  return 0x1020E0FFu;
}

uint32_t FrameRgbAt(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(LLPartsRenderTest, AStateChangeShowsTheOtherPictureInTheNextFrame) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartCG({{"red", PartsPicture::FromPixels(20, 10, OpaqueRed)},
                             {"blue", PartsPicture::FromPixels(20, 10, OpaqueBlue)}}));
  ASSERT_TRUE(world.StartSprites());
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  ASSERT_NE(engine, nullptr);
  auto part = MakePart();
  ASSERT_TRUE(CGOf(part.get(), 1)->SetCG("red", 0));
  ASSERT_TRUE(CGOf(part.get(), 2)->SetCG("blue", 0));
  testsupport::FakePartsComponent component(7, nullptr);
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  partsengine::PartValues at;
  at.posX = 30;
  at.posY = 40;
  at.textureFiltering = 0;
  const CPartsProjection placed = CPartsProjection::MakeChild(root, at);

  struct Step {
    int32_t state;
    uint32_t rgb;
  };
  for (const Step& step : {Step{1, OpaqueRed(0, 0) >> 8}, Step{2, OpaqueBlue(0, 0) >> 8},
                           Step{3, OpaqueBlue(0, 0) >> 8}, Step{1, OpaqueRed(0, 0) >> 8}}) {
    part->SetCurrentState(step.state);
    part->Draw(component, placed);
    // Hidden states are kept up to date but invisible.
    const int32_t resolved = part->ResolveState(step.state);
    for (uint32_t s = 1; s <= 3; ++s) {
      const pirrow::CSprite* engineSprite = CGOf(part.get(), s)->holder().GetSprite();
      if (engineSprite != nullptr) {
        EXPECT_EQ(engineSprite->IsVisible(), int32_t(s) == resolved);
      }
    }
    for (uint32_t s = 1; s <= 3; ++s) part->GetSprite(s)->QueuePrepare();
    // Only the shown state's sprite is listed.
    ASSERT_EQ(engine->GetQueuedSprites().size(), 1u) << step.state;
    EXPECT_EQ(engine->GetQueuedSprites()[0],
              CGOf(part.get(), uint32_t(part->ResolveState(step.state)))->holder().GetSprite());
    const auto frame = common::AdoptRef(world.CaptureFrame());
    ASSERT_NE(frame, nullptr);
    for (int32_t y = 40; y < 50; ++y) {
      for (int32_t x = 30; x < 50; ++x)
        ASSERT_EQ(FrameRgbAt(frame.get(), x, y), step.rgb) << step.state << " at " << x << "," << y;
    }
    EXPECT_EQ(FrameRgbAt(frame.get(), 50, 40), 0u);
    EXPECT_EQ(FrameRgbAt(frame.get(), 29, 40), 0u);
  }
}

}  // namespace

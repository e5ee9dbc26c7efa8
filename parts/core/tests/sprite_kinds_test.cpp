// The common sprite interface: reference counts, the changed flag, the dump line form with its
// escape, the save framing and the kind factory's rows.
#include "parts/core/sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/layer3d_sprite.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_fakes.h"

namespace {

using partsengine::CreateSpriteOfType;
using partsengine::CSprite;
using partsengine::SpriteMakeContext;

// A kind that counts its destruction, standing in for a kind registered by another subsystem.
int g_kindsDestroyed = 0;
SpriteMakeContext g_lastContext;

class CountedKind final : public partsengine::CSpriteBase {
 public:
  uint32_t GetType() override { return partsengine::kSpriteLoopCG; }
  void QueuePrepare() override {}
  void Draw(const partsengine::CPartsProjection&) override {}
  void SetSpriteFlag(uint8_t) override {}
  bool HasSurface() override { return false; }
  int32_t GetSurfaceNumber() override { return -1; }
  bool HitTest(int32_t, int32_t, const partsengine::CPartsProjection&, bool) override {
    return false;
  }
  int32_t GetWidth() override { return 0; }
  int32_t GetHeight() override { return 0; }
  void AdvanceTime(int32_t) override {}
  void ResetTime() override {}
  bool Save(fileimage::CFileImageMaker& w) override {
    w.WriteInt(7);
    return true;
  }
  bool Load(int32_t, fileimage::CFileImageAnalyser&) override { return true; }
  bool DumpText(const std::string&, std::string&) override { return true; }
  bool LoadFromTree(int32_t, const common::CEXTreeReader&) override { return true; }
  void CollectSurfaces(std::vector<pirrow::CSprite*>&) override {}

 private:
  ~CountedKind() override { ++g_kindsDestroyed; }
};

CSprite* MakeCountedKind(const SpriteMakeContext& context) {
  g_lastContext = context;
  return new CountedKind();
}

TEST(SpriteKindsTest, ReleaseDestroysAtZeroOnly) {
  g_kindsDestroyed = 0;
  CSprite* sprite = new CountedKind();
  EXPECT_EQ(sprite->AddRef(), 2);
  EXPECT_EQ(sprite->AddRef(), 3);
  EXPECT_EQ(sprite->Release(), 2);
  EXPECT_EQ(sprite->Release(), 1);
  EXPECT_EQ(g_kindsDestroyed, 0);
  EXPECT_EQ(sprite->Release(), 0);
  EXPECT_EQ(g_kindsDestroyed, 1);
}

TEST(SpriteKindsTest, NewSpriteIsChangedUntilCleared) {
  const auto sprite = common::AdoptRef(new partsengine::CCGSprite());
  EXPECT_TRUE(sprite->IsChanged());
  sprite->ClearChanged();
  EXPECT_FALSE(sprite->IsChanged());
}

TEST(SpriteKindsTest, EscapeRunsTheThreeReplacementsInOrder) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"a\nb", "a\\nb"},
      // The backslash added for a line feed or a quote is not doubled again.
      {"\\\n\"", "\\\\\\n\\\""},
      {"\\n", "\\\\n"},
      // A double-byte character whose trail byte is '\\' stays whole.
      {"\x95\x5c", "\x95\x5c"},
  };
  for (const Case& c : cases) EXPECT_EQ(partsengine::EscapeDumpString(c.in), c.out) << c.in;
}

TEST(SpriteKindsTest, DumpLinesUseLabelEqualsValueAndCrLf) {
  std::string out;
  partsengine::AppendDumpLine(out, "*\t", partsengine::DumpIntLine("k", -3));
  partsengine::AppendDumpLine(out, "", partsengine::DumpFloatLine("f", 1.5f));
  partsengine::AppendDumpLine(out, "", partsengine::DumpRectLine("r", 1, -2, 3, 4));
  partsengine::AppendDumpLine(out, "", partsengine::DumpStringLine("s", "x\"y"));
  EXPECT_EQ(out, "*\tk = -3\r\nf = 1.500000\r\nr = [1, -2, 3, 4]\r\ns = \"x\\\"y\"\r\n");
  EXPECT_EQ(partsengine::NestedDumpPrefix("*\t"), "*\t*\t");
}

TEST(SpriteKindsTest, FramedSaveWritesTheTypeCodeBeforeTheRecord) {
  const auto sprite = common::AdoptRef(new CountedKind());
  fileimage::CFileImageMaker writer;
  EXPECT_TRUE(partsengine::SaveSpriteFramed(*sprite.get(), writer));
  EXPECT_EQ(writer.GetBytes(), testsupport::LeBytes().U32(12).I32(7).bytes);
}

TEST(SpriteKindsTest, FactoryRowsFallBackToTheCGSprite) {
  SpriteMakeContext context;
  context.partsNumber = 42;
  // Rows other subsystems may have filled are emptied for the test.
  testsupport::ScopedSpriteKind emptyLoop(12, nullptr), emptyFlat(20, nullptr),
      emptyMovie(22, nullptr);
  // Unregistered rows and codes outside the table make CG sprites.
  for (uint32_t type : {0u, 10u, 11u, 12u, 20u, 22u, 23u, 0xFFFFFFFFu}) {
    const auto sprite = common::AdoptRef(CreateSpriteOfType(type, context));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetType(), 11u) << type;
  }
  EXPECT_TRUE(partsengine::IsSpriteKindBuilt(11));
  EXPECT_FALSE(partsengine::IsSpriteKindBuilt(12));

  EXPECT_EQ(partsengine::RegisterSpriteKind(12, &MakeCountedKind), nullptr);
  // Row 11 and codes outside the table cannot be taken over.
  EXPECT_EQ(partsengine::RegisterSpriteKind(11, &MakeCountedKind), nullptr);
  EXPECT_EQ(partsengine::RegisterSpriteKind(23, &MakeCountedKind), nullptr);
  auto loop = common::AdoptRef(CreateSpriteOfType(12, context));
  EXPECT_EQ(loop->GetType(), 12u);
  EXPECT_EQ(g_lastContext.partsNumber, 42);
  loop.reset();
  auto cg = common::AdoptRef(CreateSpriteOfType(11, context));
  EXPECT_EQ(cg->GetType(), 11u);
  cg.reset();
  auto outside = common::AdoptRef(CreateSpriteOfType(23, context));
  EXPECT_EQ(outside->GetType(), 11u);
  outside.reset();
  EXPECT_EQ(partsengine::RegisterSpriteKind(12, nullptr), &MakeCountedKind);
  EXPECT_FALSE(partsengine::IsSpriteKindBuilt(12));
}

}  // namespace

namespace {

// Every type code of this library makes its own kind; only the flat sprite (20) comes from
// another subsystem, which is not linked here, and the construction sprite (18) registers itself
// where it is built.
TEST(SpriteKindsTest, EveryKindOfThisLibraryMakesItself) {
  SpriteMakeContext context;
  context.partsNumber = 77;
  for (uint32_t type : {11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 21u, 22u}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(partsengine::IsSpriteKindBuilt(type));
    const auto sprite = common::AdoptRef(CreateSpriteOfType(type, context));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetType(), type);
  }
  auto layer = common::AdoptRef(CreateSpriteOfType(partsengine::kSprite3DLayer, context));
  EXPECT_EQ(static_cast<partsengine::C3DLayerSprite*>(layer.get())->GetPartsNumber(), 77);
  layer.reset();
  testsupport::ScopedSpriteKind emptyFlat(20, nullptr);
  const auto flat = common::AdoptRef(CreateSpriteOfType(20, context));
  EXPECT_EQ(flat->GetType(), 11u);
}

}  // namespace

// The CG sprite over a test CG archive and a temporary save folder: its record laid down by hand,
// the dump, definition trees in EX text form, loading once, mirrors, "<save>" pictures and names
// that try to leave the save folder, the missing-CG line, and the visible-area rule.
#include "parts/core/cg_sprite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/ex_file_reader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "render/sprites/sprite.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using partsengine::CCGSprite;
using testsupport::LeBytes;
using testsupport::PartsPicture;

// Holds the creator's reference of a sprite for the test's scope.
common::Ref<CCGSprite> MakeCGSprite() {
  return common::AdoptRef(new CCGSprite());
}

// Packs the four bytes in memory order, the first one highest, to compare with PatternPixel. The
// casts come before the shifts because a promoted byte of 128 or more would not fit a signed int
// when shifted by 24.
uint32_t CGPixel(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string PictureFile(int32_t w, int32_t h) {
  const std::vector<uint8_t> bytes = PartsPicture::Pattern(w, h);
  return std::string(bytes.begin(), bytes.end());
}

// Sends the debugger channel to a file of the test's own.
class DebugLines {
 public:
  DebugLines() : env_("PLAYHOST_DEBUG_OUTPUT", dir_.HostPath("debug.txt")) {}
  // A file that was never written reads as an empty string, so a test can expect "" when no line
  // was sent.
  std::string Read() const {
    std::ifstream in(dir_.HostPath("debug.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // Must stay declared before env_: members are built in this order, and env_ takes its path from
  // dir_. On destruction env_ goes first, while the folder still exists.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

// Starts each test with two pictures of different size, "pic" at 100 x 50 and "other" at 8 x 4, so
// a width alone tells which one is loaded.
class CGSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartCG(
        {{"pic", PartsPicture::Pattern(100, 50)}, {"other", PartsPicture::Pattern(8, 4)}}));
  }

  // The save folder: save root + the start-up settings' folder name.
  void WriteSaveFile(const std::string& relative, const std::string& bytes) {
    // The doubled folder is the save root followed by the settings' folder name. A file placed one
    // level higher, directly in SaveData, is therefore already outside the save folder.
    world_.dir().WriteFile("SaveData/SaveData/" + relative, bytes);
  }

  testsupport::PartsWorld world_;
};

// Fixes the record's byte layout: name, deform mode, then x, y, width and height of the area.
// Saving must give back exactly the bytes that were loaded.
TEST_F(CGSpriteTest, RecordLaidByHandRoundTripsAndEveryCutFails) {
  const std::vector<uint8_t> record =
      LeBytes().Text("pic").U32(1).I32(10).I32(5).I32(30).I32(20).bytes;
  const std::vector<uint8_t> empty = LeBytes().Text("").U32(0).I32(0).I32(0).I32(0).I32(0).bytes;
  // One byte for the empty text plus five values of 4 bytes: 1 + 20 = 21.
  ASSERT_EQ(empty.size(), 21u);

  for (const auto* bytes : {&record, &empty}) {
    auto sprite = MakeCGSprite();
    // Cleared first so that the changed flag checked below can come only from Load, which must set
    // it for the empty record too.
    sprite->ClearChanged();
    fileimage::CFileImageAnalyser in(*bytes);
    ASSERT_TRUE(sprite->Load(0, in));
    EXPECT_TRUE(in.IsEnd());
    EXPECT_TRUE(sprite->IsChanged());
    fileimage::CFileImageMaker out;
    ASSERT_TRUE(sprite->Save(out));
    EXPECT_EQ(out.GetBytes(), *bytes);
    // Tries each proper prefix, from no bytes up to one byte short, with a new sprite each time so
    // nothing carries over from an earlier cut.
    for (size_t cut = 0; cut < bytes->size(); ++cut) {
      const std::vector<uint8_t> part(bytes->begin(), bytes->begin() + cut);
      auto fresh = MakeCGSprite();
      fileimage::CFileImageAnalyser shortIn(part);
      EXPECT_FALSE(fresh->Load(0, shortIn)) << "cut at " << cut;
    }
  }
  auto loaded = MakeCGSprite();
  fileimage::CFileImageAnalyser in(record);
  ASSERT_TRUE(loaded->Load(0, in));
  EXPECT_EQ(loaded->GetCGName(), "pic");
  EXPECT_EQ(loaded->GetDeformMode(), 1u);
  EXPECT_TRUE(loaded->GetSurfaceArea().IsEqual(common::CRect(10, 5, 30, 20)));
  EXPECT_EQ(loaded->GetWidth(), 30);

  // A record naming a missing CG fails after reading the whole record.
  auto missing = MakeCGSprite();
  const std::vector<uint8_t> absent =
      LeBytes().Text("absent").U32(0).I32(0).I32(0).I32(0).I32(0).bytes;
  fileimage::CFileImageAnalyser absentIn(absent);
  EXPECT_FALSE(missing->Load(0, absentIn));
  EXPECT_FALSE(missing->HasSurface());
}

// Name and mode together decide whether a picture is loaded again: the same pair keeps the surface
// and the changed flag, while the same name with another mode replaces the picture.
TEST_F(CGSpriteTest, SameNameLoadsOnceAndModeOneMirrors) {
  auto sprite = MakeCGSprite();
  EXPECT_TRUE(sprite->SetCG("", 0));
  EXPECT_FALSE(sprite->HasSurface());
  ASSERT_TRUE(sprite->SetCG("pic", 0));
  ASSERT_TRUE(sprite->HasSurface());
  ISurface* first = sprite->holder().PeekSurface();
  sprite->ClearChanged();
  EXPECT_TRUE(sprite->SetCG("pic", 0));
  EXPECT_EQ(sprite->holder().PeekSurface(), first);
  EXPECT_FALSE(sprite->IsChanged());

  ASSERT_TRUE(sprite->SetCG("pic", 1));
  EXPECT_TRUE(sprite->IsChanged());
  ISurface* mirrored = sprite->holder().PeekSurface();
  ASSERT_NE(mirrored, nullptr);
  for (int32_t y : {0, 49}) {
    // Column x of the mirrored picture must hold column 99 - x of the pattern, so 57 reads 42,
    // while the row stays the same. The first and last rows and columns catch an error of one at
    // the edges.
    for (int32_t x : {0, 1, 57, 99})
      EXPECT_EQ(CGPixel(mirrored, x, y), PartsPicture::PatternPixel(99 - x, y)) << x << "," << y;
  }

  // Mode 3 needs a size and fails; the picture shows unscaled under the old name.
  EXPECT_FALSE(sprite->SetCG("other", 3));
  EXPECT_EQ(sprite->GetCGName(), "pic");
  EXPECT_EQ(sprite->GetDeformMode(), 1u);
  // 8 is the width of "other": the surface was already replaced when the mode failed, although
  // name and mode still describe "pic" mirrored.
  EXPECT_EQ(sprite->GetWidth(), 8);

  EXPECT_TRUE(sprite->SetCG("", 0));
  EXPECT_FALSE(sprite->HasSurface());
  EXPECT_EQ(sprite->GetSurfaceNumber(), -1);
}

// Checks that "<save>" names resolve inside the save folder with either kind of slash, and that a
// refused name writes exactly one message and leaves the sprite empty and unchanged.
TEST_F(CGSpriteTest, MissingAndEscapingNamesWriteTheLineAndFail) {
  WriteSaveFile("shot.tga", PictureFile(16, 8));
  WriteSaveFile("sub/deep.tga", PictureFile(4, 2));
  // These two files really exist outside the save folder, so the cases that point at them must
  // fail because of where they lead and not because the file is absent.
  world_.dir().WriteFile("SaveData/outside.tga", PictureFile(4, 2));
  world_.dir().WriteFile("outside.tga", PictureFile(4, 2));

  struct Case {
    std::string name;
    int32_t width;  // 0: refused
  };
  const Case cases[] = {
      {"<save>shot.tga", 16},       {"<save>sub\\deep.tga", 4},
      {"<save>sub/deep.tga", 4},    {"<save>absent.tga", 0},
      {"<save>..\\outside.tga", 0}, {"<save>sub/../../outside.tga", 0},
      {"<save>\\outside.tga", 0},   {"<save>/" + world_.dir().host() + "/outside.tga", 0},
      {"<save>C:outside.tga", 0},   {"absent", 0},
  };
  for (const Case& c : cases) {
    // A new channel file for each case, set up before SetCG runs, so a line from one case cannot
    // satisfy or spoil the next.
    DebugLines lines;
    auto sprite = MakeCGSprite();
    sprite->ClearChanged();
    EXPECT_EQ(sprite->SetCG(c.name, 0), c.width != 0) << c.name;
    if (c.width != 0) {
      EXPECT_EQ(sprite->GetWidth(), c.width) << c.name;
      EXPECT_EQ(sprite->GetCGName(), c.name);
      EXPECT_EQ(lines.Read(), "");
    } else {
      EXPECT_EQ(lines.Read(),
                "ＣＧファイルが存在しませんでした。\n【" + common::TextToUtf8(c.name) + "】\n\n")
          << c.name;
      EXPECT_EQ(sprite->GetCGName(), "");
      EXPECT_FALSE(sprite->IsChanged());
      EXPECT_FALSE(sprite->HasSurface());
    }
  }
}

// Runs the same table through the static rule and, where the setter takes the area, through a
// sprite showing the 100 x 50 picture.
TEST_F(CGSpriteTest, VisibleAreaTable) {
  struct Case {
    common::CRect area;
    int32_t w, h;
  };
  // A zero width or height selects the whole picture, even if the other side is set. Otherwise
  // each side is the smaller of the asked size and what remains after the origin, a negative
  // origin counting as 0: {90, 40, 30, 30} leaves 10 x 10, and {-10, -5, 200, 30} gives 100 x 30.
  // An origin past the edge gives a negative size, 100 - 150 = -50, which is not raised to 0.
  const Case cases[] = {
      {{0, 0, 0, 0}, 100, 50},       {{10, 5, 30, 20}, 30, 20},  {{-10, 0, 200, 0}, 100, 50},
      {{-10, -5, 200, 30}, 100, 30}, {{90, 40, 30, 30}, 10, 10}, {{0, 0, 1, 0}, 100, 50},
      {{150, 60, 5, 5}, -50, -10},
  };
  auto sprite = MakeCGSprite();
  ASSERT_TRUE(sprite->SetCG("pic", 0));
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    CCGSprite::VisibleArea(100, 50, c.area, w, h);
    EXPECT_EQ(w, c.w) << c.area.x << "," << c.area.y << "," << c.area.width << "," << c.area.height;
    EXPECT_EQ(h, c.h) << c.area.x << "," << c.area.y << "," << c.area.width << "," << c.area.height;
    // SetSurfaceArea ignores a call with a negative value, so rows with a negative origin can be
    // checked only through VisibleArea.
    if (c.area.x >= 0 && c.area.y >= 0) {
      sprite->SetSurfaceArea(c.area.x, c.area.y, c.area.width, c.area.height);
      EXPECT_EQ(sprite->GetWidth(), c.w);
      EXPECT_EQ(sprite->GetHeight(), c.h);
    }
  }
  // A negative value changes nothing, not even the changed flag.
  sprite->SetSurfaceArea(10, 5, 30, 20);
  sprite->ClearChanged();
  sprite->SetSurfaceArea(0, 0, -1, 10);
  EXPECT_FALSE(sprite->IsChanged());
  EXPECT_TRUE(sprite->GetSurfaceArea().IsEqual(common::CRect(10, 5, 30, 20)));
  // The area survives a change of picture.
  ASSERT_TRUE(sprite->SetCG("other", 0));
  // The kept area starts at x = 10, beyond the 8-pixel picture, so the width is the remainder, -2,
  // and not the asked 30.
  EXPECT_EQ(sprite->GetWidth(), 8 - 10);
  // An empty sprite is 0 x 0.
  auto empty = MakeCGSprite();
  EXPECT_EQ(empty->GetWidth(), 0);
  EXPECT_EQ(empty->GetHeight(), 0);
}

TEST_F(CGSpriteTest, DumpIsByteExactInGbk) {
  // A picture name holding a quote, a backslash (a folder) and a line feed.
  const std::string name = "<save>q\"\\x\ny.tga";
  // The backslash in the CG name stands for a folder separator, so the file is written with a
  // slash.
  WriteSaveFile("q\"/x\ny.tga", PictureFile(4, 2));
  auto sprite = MakeCGSprite();
  ASSERT_TRUE(sprite->SetCG(name, 2));
  sprite->SetSurfaceArea(1, 2, 3, 4);
  // Text already in the string must survive, which shows that DumpText appends.
  std::string out = "head";
  ASSERT_TRUE(sprite->DumpText("*\t", out));
  // The prefix stands before each of the three lines and each line ends in CR LF. Inside the
  // quoted name the quote, the backslash and the line feed are written as backslash escapes, so
  // the name stays on one line.
  const std::string expected =
      "head"
      "*\t\xa3\xc3\xa3\xc7\xc3\xfb = \"<save>q\\\"\\\\x\\ny.tga\"\r\n"
      "*\t\x89\xe4\xd0\xce = 2\r\n"
      "*\t\xa5\xb5\xa9\x60\xa5\xd5\xa5\xa7\xa5\xa4\xa5\xb9\xa5\xa8\xa5\xea\xa5\xa2 = [1, 2, 3, "
      "4]\r\n";
  EXPECT_EQ(out, expected);

  auto fresh = MakeCGSprite();
  std::string blank;
  ASSERT_TRUE(fresh->DumpText("", blank));
  // An empty sprite still writes all three entries with their default values. The labels are built
  // through ENGINE_TEXT here instead of being spelled as bytes.
  EXPECT_EQ(blank, ENGINE_TEXT("ＣＧ名") + " = \"\"\r\n" + ENGINE_TEXT("変形") + " = 0\r\n" +
                       ENGINE_TEXT("サーフェイスエリア") + " = [0, 0, 0, 0]\r\n");
}

TEST_F(CGSpriteTest, DefinitionTreeInExText) {
  struct Case {
    const char* body;  // UTF-8 lines under the definition
    bool ok;
    const char* name;
    uint32_t mode;
    common::CRect area;
  };
  // Each row starts from a sprite with area {7, 7, 7, 7}, so sevens in the last column mean the
  // area was left alone. The name "old" is a marker for the failing row: the picture set before
  // the load must remain.
  const Case cases[] = {
      {"*ＣＧ名 = \"pic\"\r\n*変形 = 1\r\n*サーフェイスエリア = [1, 2, 30, 40]\r\n",
       true,
       "pic",
       1,
       {1, 2, 30, 40}},
      // Missing entries read as 0; a negative entry keeps the old area.
      {"*ＣＧ名 = \"other\"\r\n*サーフェイスエリア = [5]\r\n", true, "other", 0, {5, 0, 0, 0}},
      {"*ＣＧ名 = \"pic\"\r\n*サーフェイスエリア = [-1, 2, 3, 4]\r\n",
       true,
       "pic",
       0,
       {7, 7, 7, 7}},
      // No name empties the sprite.
      {"*変形 = 0\r\n", true, "", 0, {0, 0, 0, 0}},
      {"*ＣＧ名 = \"absent\"\r\n", false, "old", 0, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    // The body is wrapped into a complete EX text and converted from UTF-8 to the engine's
    // encoding, as the labels are looked up in that form.
    const std::string text = "#EX\r\nSprite\r\n" + common::TextFromUtf8(c.body) + "#EOF\r\n";
    const auto reader = common::AdoptRef(new exfile::CEXReader);
    ASSERT_TRUE(reader->LoadTextMemory(text.data(), text.size())) << c.body;
    auto sprite = MakeCGSprite();
    ASSERT_TRUE(sprite->SetCG("other", 0));
    sprite->SetSurfaceArea(7, 7, 7, 7);
    // The failing row gets "pic" as its earlier picture, which is the name expected after the load
    // fails.
    if (std::string(c.name) == "old") {
      ASSERT_TRUE(sprite->SetCG("pic", 0));
    }
    // Cleared after the preparation, since setting the picture and area marks the sprite as
    // changed.
    sprite->ClearChanged();
    EXPECT_EQ(sprite->LoadFromTree(0, common::CEXTreeReader(reader->GetTreeReader("Sprite"))), c.ok)
        << c.body;
    EXPECT_EQ(sprite->GetCGName(), std::string(c.name) == "old" ? "pic" : c.name) << c.body;
    EXPECT_EQ(sprite->GetDeformMode(), c.mode) << c.body;
    EXPECT_TRUE(sprite->GetSurfaceArea().IsEqual(c.area)) << c.body;
    // The flag follows success as a whole: the row whose negative area is refused still counts as
    // changed because its picture was replaced, and the failed row must leave the flag clear.
    EXPECT_EQ(sprite->IsChanged(), c.ok) << c.body;
  }
}

}  // namespace

// The alpha clipper record laid down by hand (cut at every offset, the signed count, repeated
// numbers), the clipper counts, MakeColor, the save folder setting with and without a main
// system, and one clipboard round trip of double-byte text.
#include "parts/core/parts_utilities.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CAlphaClipperManager;
using testsupport::LeBytes;

// The record is a signed 32-bit count followed by that many pairs of key and value, each four
// bytes. Every case gives the result, the map and the bytes read, since a failed load still keeps
// the pairs it finished.
TEST(AlphaClipperManagerTest, RecordsLaidByHand) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    std::map<int32_t, int32_t> entries;
    // Bytes read before the load stopped. The huge count takes 12: four for the count and eight
    // for one whole pair, after which the next key finds no data.
    size_t consumed;
  };
  // Count 2, then key 3 with value 2 and key 7 with value 0: five words, 20 bytes.
  const std::vector<uint8_t> two = LeBytes().U32(2).U32(3).U32(2).U32(7).U32(0).bytes;
  const Case cases[] = {
      {"two entries", two, true, {{3, 2}, {7, 0}}, two.size()},
      {"count -1 reads nothing more", LeBytes().U32(0xFFFFFFFFu).U32(1).U32(1).bytes, true, {}, 4},
      {"huge count, data ends",
       LeBytes().U32(0x7FFFFFFFu).U32(1).U32(1).bytes,
       false,
       {{1, 1}},
       12},
      {"key 5 twice keeps the first",
       LeBytes().U32(2).U32(5).U32(1).U32(5).U32(9).bytes,
       true,
       {{5, 1}},
       20},
      {"empty", LeBytes().U32(0).bytes, true, {}, 4},
      {"no count", {}, false, {}, 0},
  };
  for (const Case& c : cases) {
    CAlphaClipperManager manager;
    manager.entries()[99] = 1;  // emptied by the load
    fileimage::CFileImageAnalyser in(c.bytes);
    EXPECT_EQ(manager.Load(in), c.ok) << c.what;
    EXPECT_EQ(manager.entries(), c.entries) << c.what;
    // Count -1 must leave 8 of its 12 bytes unread, so a success that read too far would show
    // here.
    EXPECT_EQ(c.bytes.size() - in.GetRemaining(), c.consumed) << c.what;
  }

  CAlphaClipperManager manager;
  fileimage::CFileImageAnalyser in(two);
  ASSERT_TRUE(manager.Load(in));
  fileimage::CFileImageMaker out;
  ASSERT_TRUE(manager.Save(out));
  EXPECT_EQ(out.GetBytes(), two);
  // Stops at 19 of 20 bytes, because the full length loads. Cut 0 lacks even the count.
  for (size_t cut = 0; cut < two.size(); ++cut) {
    const std::vector<uint8_t> bytes(two.begin(), two.begin() + cut);
    CAlphaClipperManager shorter;
    fileimage::CFileImageAnalyser shortIn(bytes);
    EXPECT_FALSE(shorter.Load(shortIn)) << "cut at " << cut;
  }
}

TEST(AlphaClipperManagerTest, CountsFollowClipperChanges) {
  CAlphaClipperManager manager;
  // Old clipper first, new one second. Key 3 rises to 2, then the move to 7 leaves both at 1.
  // Dropping 7 brings it to 0, yet its entry stays in the map.
  manager.ChangeClipper(0, 3);
  manager.ChangeClipper(0, 3);
  manager.ChangeClipper(3, 7);
  manager.ChangeClipper(5, 0);   // not in the map: nothing
  manager.ChangeClipper(-1, 0);  // none to none
  manager.DropClipper(7);
  EXPECT_EQ(manager.entries(), (std::map<int32_t, int32_t>{{3, 1}, {7, 0}}));
}

TEST(PartsUtilitiesTest, MakeColorLimitsEachChannel) {
  struct Case {
    int32_t r, g, b;
    common::Color want;
  };
  // Channels below 0 become 0 and those above 255 become 255, so 300 gives 255; alpha comes out as
  // 255 in every row.
  const Case cases[] = {
      {-3, 128, 300, {0, 128, 255, 255}},
      {0, 255, 256, {0, 255, 255, 255}},
      {INT32_MIN, INT32_MAX, 1, {0, 255, 1, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(partsengine::MakeColor(c.r, c.g, c.b), c.want);
}

TEST(PartsUtilitiesTest, SaveFolderSettingFollowsTheMainSystem) {
  // Asked before the world exists and again after its scope closes: both times the answer must be
  // an empty string, not a value left from the world.
  EXPECT_EQ(partsengine::GetSaveFolderSetting(), "");
  {
    testsupport::PartsWorld world;
    EXPECT_EQ(partsengine::GetSaveFolderSetting(), "SaveData");
    world.host().ini.saveFolder = "Other";
    EXPECT_EQ(partsengine::GetSaveFolderSetting(), "Other");
    // The folder is still "Other" in the host, but without this interface the setting cannot be
    // read and comes back empty.
    world.host().missing.push_back(IID_ITarnIni2);
    EXPECT_EQ(partsengine::GetSaveFolderSetting(), "");
  }
  EXPECT_EQ(partsengine::GetSaveFolderSetting(), "");
}

TEST(PartsUtilitiesTest, ClipboardRoundTripOfDoubleByteText) {
  // The CR LF pair must survive along with the double-byte characters, so the text is compared
  // whole.
  const std::string text = ENGINE_TEXT("夜の図書館") + "\r\nabc";
  partsengine::CopyTextToClipboard(text);
  EXPECT_EQ(partsengine::PasteTextFromClipboard(), text);
}

}  // namespace

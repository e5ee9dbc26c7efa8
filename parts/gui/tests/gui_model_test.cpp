/*
 * Exercises the GUI part model without any view: its fields and child list, its binary record, its
 * motions, loading from a data tree and the text dump. Much of it compares whole models by the
 * bytes they save, so a changed field shows up without being named. The record layout itself is
 * pinned against bytes built separately by HandRecord, for several versions. Motion tests follow
 * one order: add motions, begin, then advance the clock and read the fields the motions wrote.
 */
#include "parts/gui/gui_model.h"

#include <gtest/gtest.h>
#include <array>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using guitest::HandRecord;
using guitest::RecordBytes;
using partsengine::CGUIModel;
// Stands in for an equality test between models: same bytes, same saved state. It uses EXPECT
// because the ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> SaveOf(const CGUIModel& model) {
  fileimage::CFileImageMaker maker;
  EXPECT_TRUE(model.Save(maker));
  return maker.GetBytes();
}

TEST(GUIModel, DefaultsSettersAndChildList) {
  CGUIModel model;
  EXPECT_EQ(model.show, 1);
  EXPECT_EQ(model.alpha, 255);
  EXPECT_EQ(model.mulColor[2], 255);
  EXPECT_EQ(model.magX, 1.0f);
  EXPECT_EQ(model.originMode, 1);
  EXPECT_EQ(model.textureFiltering, 1);
  EXPECT_EQ(model.skipRate, 3);
  EXPECT_EQ(model.clickable, 0);
  EXPECT_EQ(model.timeReset, (std::array<int32_t, 4>{1, 1, 1, 1}));
  // The setters clamp each channel to 0 to 255: 300 becomes 255 and -5 becomes 0.
  model.SetAddColor(300, -5, 128);
  EXPECT_EQ(model.addColor[0], 255);
  EXPECT_EQ(model.addColor[1], 0);
  EXPECT_EQ(model.addColor[2], 128);
  model.SetMulColor(0, 1, 256);
  EXPECT_EQ(model.mulColor[0], 0);
  EXPECT_EQ(model.mulColor[1], 1);
  EXPECT_EQ(model.mulColor[2], 255);
  // Index 4 is out of range: the write is ignored and the read gives an empty string.
  model.SetStateString(4, "x");
  EXPECT_EQ(model.GetStateString(4), "");

  // The steps build on each other, so the order of the table matters.
  struct Step {
    int32_t position, number;
    std::vector<int32_t> expected;
  };
  // Inserting a number already in the list moves it, so a child never appears twice. Positions are
  // clamped: 5 in a list of three appends, and -3 puts the child in front.
  model.children = {10, 20, 30};
  const Step steps[] = {
      {1, 20, {10, 20, 30}},          {0, 30, {30, 10, 20}},         {5, 40, {30, 10, 20, 40}},
      {-3, 50, {50, 30, 10, 20, 40}}, {4, 40, {50, 30, 10, 20, 40}},  // length 5 > 4: removed, then
                                                                      // inserted at 4 (the end)
  };
  for (const Step& s : steps) {
    model.InsertChild(s.position, s.number);
    EXPECT_EQ(model.children, s.expected) << s.position << " " << s.number;
  }
  model.RemoveChild(10);
  // Removing a number that is not in the list changes nothing.
  model.RemoveChild(99);
  EXPECT_EQ(model.children, (std::vector<int32_t>{50, 30, 20, 40}));
  // Four children are left, so index 4 is past the end and reads as 0.
  EXPECT_EQ(model.GetChild(4), 0);
}

TEST(GUIModel, RecordMatchesBytesLaidDownByHand) {
  CGUIModel model;
  // A default model must save exactly the version 11 layout laid down by hand, which catches a
  // change that Save and Load would make together.
  EXPECT_EQ(SaveOf(model), HandRecord(11, false));

  // Every version loads by its rules; a load of a newer record then saves the same bytes.
  for (int32_t version : {2, 3, 4, 10, 11}) {
    const std::vector<uint8_t> bytes = HandRecord(version, true);
    CGUIModel loaded;
    // The fields are filled with stale values first, to tell what a load overwrites from what it
    // leaves alone.
    loaded.children = {77};  // replaced, not appended to
    loaded.savedMotionTimes = {1};
    loaded.coordinatesAsRate = 1;
    loaded.swipe = 99;
    fileimage::CFileImageAnalyser reader(bytes);
    ASSERT_TRUE(loaded.Load(version, reader)) << version;
    // The reader must stand exactly at the end; bytes left over would mean that a version's fields
    // were misread.
    EXPECT_TRUE(reader.IsEnd()) << version;
    EXPECT_EQ(loaded.partsValue, 9);
    EXPECT_EQ(loaded.children, (std::vector<int32_t>{5, 6})) << version;
    EXPECT_EQ(loaded.savedMotionTimes, (std::vector<int32_t>{40}));
    EXPECT_EQ(loaded.savedEndTimes, (std::vector<int32_t>{80}));
    // Records below version 11 carry no swipe value, and the load then resets it to 0 instead of
    // keeping the 99.
    EXPECT_EQ(loaded.swipe, version >= 11 ? 4 : 0) << version;
    EXPECT_EQ(loaded.coordinatesAsRate, 1) << version;  // read as 1, or kept below version 4
    // Below version 3 a sound is stored as a number and becomes five-digit text, 7 giving "00007";
    // later versions store the name itself.
    EXPECT_EQ(loaded.stateSounds[2], version < 3 ? "00007" : "se") << version;
    EXPECT_EQ(loaded.stateSounds[0], "");
    // Save writes the version 11 layout, so older records cannot come back byte for byte.
    if (version == 11) {
      EXPECT_EQ(SaveOf(loaded), bytes);
    }
  }
}

// Sets a sample of floats, links, children, motions and a pushed level, so the second save must
// repeat the first in each of these parts of the record.
TEST(GUIModel, SaveLoadSaveKeepsEveryField) {
  CGUIModel model;
  model.posX = 1.5f;
  model.rotZ = -30;
  model.margin[3] = 7;
  model.scrollYLink = 1000;
  model.parentNumber = 12;
  model.children = {3, 4};
  model.AddPositionMotion(0, 0, 10, 20, 0, 100, "c");
  model.AddCGMotion("cg%03d", 1, 3, 0, 50, "");
  model.AddShakeMotion(5, 6, 10, 20);
  // The motions added so far go onto the pushed level and the alpha motion into the current one,
  // so the record has to carry both.
  model.PushMotion(true);
  model.AddAlphaMotion(0, 255, 0, 10, "");
  model.BeginMotion();
  // Advances the clock, so a running motion time is saved and not just zero.
  model.UpdateMotion(7, false);
  model.stateSounds[1] = std::string("a\0b", 1);
  model.timeReset[0] = 0;
  const std::vector<uint8_t> first = SaveOf(model);
  CGUIModel loaded;
  fileimage::CFileImageAnalyser reader(first);
  ASSERT_TRUE(loaded.Load(11, reader));
  EXPECT_EQ(SaveOf(loaded), first);
}

// The motion lists are created on demand, so a part without motions carries none. Beginning,
// updating, ending and popping must cope with their absence without creating them, and the record
// must not reveal whether empty lists exist.
TEST(GUIModel, ListsAreMadeByAMotionAPushOrARecordThatHoldsOne) {
  CGUIModel still;
  still.BeginMotion();
  still.UpdateMotion(10, true);
  still.EndMotion();
  still.PushMotion(false);
  std::string name;
  // False means that there is no CG motion at all, which differs from a true result with an empty
  // name.
  EXPECT_FALSE(still.GetMotionCGName(name));
  EXPECT_EQ(still.FindMotions(), nullptr);
  EXPECT_EQ(still.motionTime, 0) << "EndMotion resets the clock";

  // Lists made and emptied again save as lists never made.
  CGUIModel emptied;
  emptied.AddAlphaMotion(0, 9, 0, 5, "");
  ASSERT_NE(emptied.FindMotions(), nullptr);
  // EndMotion empties the lists but keeps them allocated, as the record comparison below relies
  // on.
  emptied.EndMotion();
  EXPECT_EQ(SaveOf(emptied), SaveOf(still));

  // A push keeps a level in every list, made or not.
  CGUIModel pushed;
  pushed.PushMotion(true);
  EXPECT_NE(pushed.FindMotions(), nullptr);
  // Pushing on emptied lists and pushing on none must give the same record, since the level is
  // kept either way.
  emptied.PushMotion(true);
  EXPECT_EQ(SaveOf(pushed), SaveOf(emptied));
  EXPECT_NE(SaveOf(pushed), SaveOf(still));

  struct Case {
    const char* what;
    // A reference, so the models built above are used as they are and not copied.
    const CGUIModel& source;
    bool listsMade;
  };
  const Case cases[] = {{"still", still, false}, {"pushed", pushed, true}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = SaveOf(c.source);
    CGUIModel loaded;
    fileimage::CFileImageAnalyser reader(bytes);
    ASSERT_TRUE(loaded.Load(11, reader)) << c.what;
    EXPECT_TRUE(reader.IsEnd()) << c.what;
    // Loading creates lists just when the record holds something for them; a pushed level counts,
    // even with no motion in it.
    EXPECT_EQ(loaded.FindMotions() != nullptr, c.listsMade) << c.what;
    EXPECT_EQ(SaveOf(loaded), bytes) << c.what;
    // A model with lists reads an empty record into them.
    const std::vector<uint8_t> empty = SaveOf(still);
    fileimage::CFileImageAnalyser again(empty);
    // For the pushed case the model already has lists with a level in them, and the load has to
    // clear that level.
    ASSERT_TRUE(loaded.Load(11, again)) << c.what;
    EXPECT_EQ(SaveOf(loaded), empty) << c.what;
  }

  // Copies are values: the copy's lists are its own.
  CGUIModel moving;
  moving.AddPositionMotion(0, 0, 10, 10, 0, 100, "");
  const std::vector<uint8_t> original = SaveOf(moving);
  CGUIModel copy = moving;
  // If the copy shared its lists with the source, this would change what the source saves.
  copy.AddAlphaMotion(0, 1, 0, 2, "");
  EXPECT_EQ(SaveOf(moving), original);
  // Assigning from a model without lists must drop the ones the target had.
  copy = still;
  EXPECT_EQ(copy.FindMotions(), nullptr);
  // The opposite direction: the target has no lists now and must get its own.
  copy = moving;
  EXPECT_EQ(SaveOf(copy), original);
}

TEST(GUIModel, MotionsClockSkipRateAndCGNames) {
  CGUIModel model;
  model.UpdateMotion(16, true);
  // With the flag set the time is multiplied by the default skip rate: 16 * 3 = 48. Without it, 16
  // is added as it is, giving 64.
  EXPECT_EQ(model.motionTime, 48);
  model.UpdateMotion(16, false);
  EXPECT_EQ(model.motionTime, 64);

  model.AddPositionMotion(0, 0, 100, 50, 0, 1000, "");
  model.AddCGMotion("cg%03d", 3, 4, 100, 500, "");
  model.AddMulColorMotion(0, 0, 0, 200, 100, 50, 0, 1000, "");
  model.BeginMotion();
  EXPECT_EQ(model.motionTime, 0);
  // The end time is the latest end among the motions added, here 1000, not the 500 of the CG
  // motion.
  EXPECT_EQ(model.motionEndTime, 1000);
  std::string name;
  ASSERT_TRUE(model.GetMotionCGName(name));
  EXPECT_EQ(name, "");  // before the record begins there is no text, so no name

  struct Case {
    int32_t advance;
    float x, y;
    const char* cg;
    int32_t mulG;
  };
  // The advances add up, so the clock reads 100, 499, 500 and 1100. At 499, x is 100 * 499 / 1000
  // = 49.9 and green is cut from 49.9 to 49. The CG motion spreads 4 pictures from number 3 over
  // 100 to 500, so 399 / 400 of the way gives 3 + 3 = 6. Past its end each motion holds its last
  // value.
  const Case cases[] = {
      {100, 10, 5, "cg003", 10},
      {399, 49.9f, 24.95f, "cg006", 49},
      {1, 50, 25, "cg006", 50},
      {600, 100, 50, "cg006", 100},
  };
  for (const Case& c : cases) {
    model.UpdateMotion(c.advance, false);
    EXPECT_FLOAT_EQ(model.posX, c.x) << model.motionTime;
    EXPECT_FLOAT_EQ(model.posY, c.y) << model.motionTime;
    ASSERT_TRUE(model.GetMotionCGName(name));
    EXPECT_EQ(name, c.cg) << model.motionTime;
    EXPECT_EQ(model.mulColor[1], c.mulG);
  }
  // A hostile name format is copied, never handed to printf.
  model.EndMotion();
  // EndMotion removed the CG motion, so there is no name to ask for.
  EXPECT_FALSE(model.GetMotionCGName(name));
  model.AddCGMotion("%s%n%d%d", 0, 2, 0, 10, "");
  model.BeginMotion();
  ASSERT_TRUE(model.GetMotionCGName(name));
  // The first %d is replaced by the picture number 0; the other specifiers stay as plain
  // characters.
  EXPECT_EQ(name, "%s%n0%d");
}

TEST(GUIModel, ShakeAndPushPop) {
  CGUIModel model;
  model.AddShakeMotion(40, 20, 0, 330);
  model.BeginMotion();
  model.UpdateMotion(50, false);
  // The expected offsets come from amplitude lists built here, 40 and 20 falling to 0 over 0 to
  // 330, each with its own pool. This checks that the model hands the right amplitude, time and
  // pool to each axis.
  partsengine::CMotionDataList<int32_t> amplitudeX, amplitudeY;
  amplitudeX.Add(40, 0, partsengine::CMotionEntry(0, 330, ""));
  amplitudeY.Add(20, 0, partsengine::CMotionEntry(0, 330, ""));
  EXPECT_EQ(model.shakeOffsetX,
            partsengine::GetShakeOffset(50, amplitudeX, partsengine::GetShakePoolX()));
  EXPECT_EQ(model.shakeOffsetY,
            partsengine::GetShakeOffset(50, amplitudeY, partsengine::GetShakePoolY()));
  // GetPosX adds the shake to the position, which is 0 here, so the offset alone remains.
  EXPECT_EQ(model.GetPosX(), static_cast<float>(model.shakeOffsetX));
  // The clock is now 350, past the end at 330, and the offset has to return to 0.
  model.UpdateMotion(300, false);
  EXPECT_EQ(model.shakeOffsetX, 0);

  const std::vector<uint8_t> before = SaveOf(model);
  // False pops a level; with none pushed it must leave the lists and the clock untouched.
  model.PushMotion(false);  // nothing pushed: unchanged
  EXPECT_EQ(SaveOf(model), before);
  // Sets the finished shake aside, so the alpha motion starts on a level of its own.
  model.PushMotion(true);
  model.AddAlphaMotion(0, 10, 0, 5, "");
  model.BeginMotion();
  model.UpdateMotion(2, false);
  const std::vector<uint8_t> middle = SaveOf(model);
  // A second level on top: popping it must bring back the alpha motion and its clock, not the
  // shake below.
  model.PushMotion(true);
  model.AddNumeralMotion(1, 2, 0, 9, "");
  model.PushMotion(false);
  EXPECT_EQ(SaveOf(model), middle);
  model.PushMotion(false);
  // The values the motions applied stay; the clock and the lists are as they were.
  model.alpha = 255;
  EXPECT_EQ(SaveOf(model), before);
}

TEST(GUIModel, LoadFromTreeReadsEveryKey) {
  using testsupport::Entry;
  using testsupport::ExValue;
  // The keys are Japanese and have to be in the engine's text encoding to be found in the tree.
  auto t = [](const char* utf8) { return common::TextFromUtf8(utf8); };
  testsupport::ExNode root;
  root.Add(Entry(t("座標"),
                 ExValue::Array({ExValue::Float(1.5f), ExValue::Float(2.5f), ExValue::Int(3)})));
  root.Add(Entry(t("原点座標モード"), ExValue::Int(5)));
  // Out of the 0 to 255 range on purpose: the tree loader stores the value as it is, without the
  // clamping of the color setters.
  root.Add(Entry(t("アルファ"), ExValue::Int(300)));
  // Just two of three channels; the missing one reads as 0.
  root.Add(Entry(t("乗算色"), ExValue::Array({ExValue::Int(1), ExValue::Int(2)})));
  root.Add(
      Entry(t("回転"), ExValue::Array({ExValue::Float(0), ExValue::Float(0), ExValue::Float(45)})));
  root.Add(Entry(t("アルファクリッパー"), ExValue::String("mask")));
  root.Add(Entry(t("スクロールＹ座標連動"), ExValue::String("bar")));
  root.Add(Entry(t("スキップ倍率"), ExValue::Int(2)));
  root.Add(Entry(t("ドラッグ"), ExValue::Int(2)));  // only 1 is true
  root.Add(Entry(t("クリック許可"), ExValue::Int(1)));
  root.Add(Entry(t("スワイプ"), ExValue::Int(260)));
  root.Add(Entry(t("クリック効果音"), ExValue::String("click")));
  root.Add(Entry(t("時間初期化許可／オン"), ExValue::Int(7)));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"Part", ExValue::Tree(root)}});
  auto reader = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);
  CGUIModel model;
  // The tree has nothing for this state, and the load must leave the entry as it was.
  model.stateSounds[1] = "kept";
  std::vector<std::string> asked;
  // Turns the part names used in links into numbers and notes each request; an unknown name gives
  // 0.
  auto nameToNumber = [&](const std::string& name) {
    asked.push_back(name);
    return name == "mask" ? 11 : name == "bar" ? 22 : 0;
  };
  EXPECT_TRUE(model.LoadFromTree(0, reader->GetTreeReader("Part"), nameToNumber));
  // Released before the checks, so the model has to own everything it took from the tree.
  reader.reset();
  EXPECT_EQ(model.posX, 1.5f);
  EXPECT_EQ(model.posY, 2.5f);
  EXPECT_EQ(model.posZ, 3);
  EXPECT_EQ(model.originMode, 5);
  // A missing key does not keep the default: show starts as 1 and is 0 after the load.
  EXPECT_EQ(model.show, 0);  // no "表示": hidden
  EXPECT_EQ(model.alpha, 300);
  EXPECT_EQ(model.mulColor[0], 1);
  EXPECT_EQ(model.mulColor[2], 0);
  EXPECT_EQ(model.magX, 0.0f);  // missing keys read as 0
  EXPECT_EQ(model.rotZ, 45.0f);
  EXPECT_EQ(model.textureFiltering, 0);
  EXPECT_EQ(model.alphaClipper, 11);
  EXPECT_EQ(model.scrollYLink, 22);
  EXPECT_EQ(model.onCursorShowLink, 0);
  // The six link fields each ask for a number, including the four whose key is missing.
  EXPECT_EQ(asked.size(), 6u);
  EXPECT_EQ(model.skipRate, 2);
  EXPECT_EQ(model.drag, 0);
  EXPECT_EQ(model.clickable, 1);
  // 260 does not fit in a byte, so this shows that the value is not narrowed.
  EXPECT_EQ(model.swipe, 260);
  EXPECT_EQ(model.stateSounds[1], "kept");
  EXPECT_EQ(model.stateSounds[3], "click");
  // Entry 0 has no key and keeps its default 1. Entries 1 and 3 are missing from the tree and read
  // as 0, and entry 2 keeps the raw 7.
  EXPECT_EQ(model.timeReset, (std::array<int32_t, 4>{1, 0, 7, 0}));

  CGUIModel none;
  // No tree at all counts as a success in which the keys are missing, so show and the skip rate
  // become 0.
  EXPECT_TRUE(none.LoadFromTree(0, nullptr, nameToNumber));
  EXPECT_EQ(none.show, 0);
  EXPECT_EQ(none.skipRate, 0);
}

TEST(GUIModel, DumpTextGivesTheExactLines) {
  CGUIModel model;
  model.posX = 1.5f;
  model.posZ = -2;
  model.alphaClipper = 0;
  // Holds a backslash, a quote and a newline, the characters that the dump has to escape to keep a
  // text on one line.
  model.stateSounds[2] = "a\\b\"c\nd";
  // The dump appends, so what the caller already collected must survive in front.
  std::string out = "X";
  EXPECT_TRUE(model.DumpText(
      "  ", out, [](int32_t n) { return n == 0 ? std::string("none") : std::string("?"); }));
  auto t = [](const char* utf8) { return common::TextFromUtf8(utf8); };
  // Floats are printed with six decimals, while the z position is an integer and prints as -2.
  // Lines end in CR LF and start with the given indent, and links are printed by the name that the
  // callback returns for their number.
  const std::string expected = "X" + t("  座標 = [1.500000, 0.000000, -2]\r\n"
                                       "  原点座標モード = 1\r\n"
                                       "  表示 = 1\r\n"
                                       "  メッセージウィンドウ表示連動 = 0\r\n"
                                       "  アルファ = 255\r\n"
                                       "  加算色 = [0, 0, 0]\r\n"
                                       "  乗算色 = [255, 255, 255]\r\n"
                                       "  描画フィルタ = 0\r\n"
                                       "  拡大縮小 = [1.000000, 1.000000]\r\n"
                                       "  回転 = [0.000000, 0.000000, 0.000000]\r\n"
                                       "  マージン = [0, 0, 0, 0]\r\n"
                                       "  アルファクリッパー = \"none\"\r\n"
                                       "  オンカーソル表示連動 = \"none\"\r\n"
                                       "  スクロールＸ座標連動 = \"none\"\r\n"
                                       "  スクロールＹ座標連動 = \"none\"\r\n"
                                       "  スクロールアルファ連動 = \"none\"\r\n"
                                       "  チェックボックス表示連動 = \"none\"\r\n"
                                       "  テクスチャフィルタリング = 1\r\n"
                                       "  ミップマップ = 0\r\n"
                                       "  スキップ倍率 = 3\r\n"
                                       "  クリック許可 = 0\r\n"
                                       "  オンカーソル透過 = 0\r\n"
                                       "  ドラッグ = 0\r\n"
                                       "  スワイプ = 0\r\n"
                                       "  マウスカーソルピクセル判定 = 0\r\n"
                                       "  座標をレートとして認識する = 0\r\n"
                                       "  オンカーソル効果音 = \"a\\\\b\\\"c\\nd\"\r\n"
                                       "  クリック効果音 = \"\"\r\n"
                                       "  時間初期化許可／通常 = 1\r\n"
                                       "  時間初期化許可／オン = 1\r\n"
                                       "  時間初期化許可／ダウン = 1\r\n");
  EXPECT_EQ(out, expected);
}

TEST(GUIModel, HostileRecordsAreRefusedInBounds) {
  // A valid record with two children and motion data; the cases below are this record shortened or
  // with a few bytes changed.
  const std::vector<uint8_t> good = HandRecord(11, true);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Every cut of a whole record, inside texts, floats and counts alike.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }
  // The child count sits after 129 bytes of fixed fields.
  constexpr size_t kChildCount = 129;
  std::vector<uint8_t> lyingChildren = good;
  // The count is four little-endian bytes holding 2. Setting the lowest to FF and the highest to
  // 7F makes it 0x7F0000FF, far more children than the record has bytes for.
  lyingChildren[kChildCount] = 0xFF;
  lyingChildren[kChildCount + 3] = 0x7F;
  cases.push_back({"lying child count", lyingChildren});
  std::vector<uint8_t> negativeChildren = good;
  // The top byte carries the sign bit, so the count reads as negative.
  negativeChildren[kChildCount + 3] = 0x80;
  cases.push_back({"negative child count", negativeChildren});
  std::vector<uint8_t> lyingList = good;
  // Past the count (4 bytes), the two children (8) and 8 more bytes, which is offset 129 + 20 =
  // 149.
  lyingList[kChildCount + 4 + 8 + 8] = 0xFF;  // the first list's record count
  cases.push_back({"lying list count", lyingList});
  for (const Case& c : cases) {
    // Each case gets its own heap block, so that a read running well past the record leaves the
    // allocation, where a memory checker can report it. The reader is told the true length,
    // without the spare byte.
    auto* bytes = new uint8_t[c.bytes.size() + 1];
    std::copy(c.bytes.begin(), c.bytes.end(), bytes);
    // Older versions read the same bytes by other rules and may accept some of them, so for those
    // the load just has to finish in bounds. Version 11 is the layout the bytes were made for, and
    // it must refuse them.
    for (int32_t version : {2, 3, 4, 10, 11}) {
      CGUIModel model;
      fileimage::CFileImageAnalyser reader(bytes, c.bytes.size());
      const bool ok = model.Load(version, reader);
      if (version == 11) {
        EXPECT_FALSE(ok) << c.name << " " << c.bytes.size();
      }
    }
    delete[] bytes;
  }
}

}  // namespace

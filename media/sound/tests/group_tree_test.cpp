// The group tree: the group table of the main EX file (count, parents, default volumes), the
// start ini's volume list when there is no table, and the internal volumes.
#include "media/sound/group_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "media/sound/tests/sound_host.h"

namespace {

// A reader over EX text written in UTF-8 (the engine reads code page 936).
IEXReader* GroupTreeEx(const std::string& utf8) {
  const std::string text = common::TextFromUtf8(utf8);
  return exfile::CreateEXReaderFromText(text.data(), text.size());
}

common::Ref<IEXReader> HeldGroupTreeEx(const std::string& utf8) {
  return common::AdoptRef(GroupTreeEx(utf8));
}

std::string GroupRows(int32_t from, int32_t to, const char* extra = "") {
  std::string rows;
  for (int32_t g = from; g <= to; ++g)
    rows += std::to_string(g) + ", 0." + std::to_string(g) + extra + ";\n";
  return rows;
}

TEST(GroupTree, GroupTableGivesCountParentsAndDefaultVolumes) {
  soundtest::SoundHost host;
  host.ini.volumeInfo = {{"ignored", 10}};
  vosk::CGroupTree tree;
  auto full = HeldGroupTreeEx(
      "Ｅ＿サウンドグループ設定(key int g, float デフォルトボリューム, int 対応音声グループ番号)\n"
      "{\n" +
      GroupRows(0, 6, ", -1") +
      "7, 0.7, 2;\n9, 0.9, 0;\n8, 0.25, }\n");  // a short last row: 8 lacks the voice column
  ASSERT_NE(full.get(), nullptr);
  tree.Bind(full.get());
  EXPECT_EQ(tree.GetGroupCount(), 10);
  // Groups up to 5 hang under the master; above, a voice group under 5, the others under 3.
  const std::vector<std::pair<int32_t, int32_t>> parents = {{0, 0}, {1, 0}, {5, 0}, {-4, 0}, {6, 3},
                                                            {7, 5}, {8, 3}, {9, 5}, {63, 3}};
  for (const auto& [group, parent] : parents)
    EXPECT_EQ(tree.GetParentGroup(group), parent) << group;
  EXPECT_FLOAT_EQ(tree.GetDefaultVolume(3), 0.3f);
  EXPECT_FLOAT_EQ(tree.GetDefaultVolume(8), 0.25f);
  EXPECT_FLOAT_EQ(tree.GetDefaultVolume(10), 0.8f);  // no row

  // The rows that have the default volume, counted from 0: a gap at 4 gives 4 groups.
  auto gap =
      HeldGroupTreeEx("Ｅ＿サウンドグループ設定(key int g, float デフォルトボリューム)\n{\n" +
                      GroupRows(0, 3) + GroupRows(5, 9) + "}\n");
  tree.Bind(gap.get());
  EXPECT_EQ(tree.GetGroupCount(), 4);
  // Row 4 present but without the column (a short last row): 4 groups as well.
  auto shortRow =
      HeldGroupTreeEx("Ｅ＿サウンドグループ設定(key int g, float デフォルトボリューム)\n{\n" +
                      GroupRows(0, 3) + GroupRows(5, 9) + "4, }\n");
  ASSERT_NE(shortRow.get(), nullptr);
  tree.Bind(shortRow.get());
  EXPECT_EQ(tree.GetGroupCount(), 4);
  EXPECT_FLOAT_EQ(tree.GetDefaultVolume(4), 0.8f);
  EXPECT_FLOAT_EQ(tree.GetDefaultVolume(5), 0.5f);
  auto noColumn =
      HeldGroupTreeEx("Ｅ＿サウンドグループ設定(key int g, float 音量) { 0, 1.0; 1, 1.0; }\n");
  tree.Bind(noColumn.get());
  EXPECT_EQ(tree.GetGroupCount(), 0);
  EXPECT_FLOAT_EQ(tree.GetDefaultVolume(1), 0.8f);
  auto empty =
      HeldGroupTreeEx("Ｅ＿サウンドグループ設定(key int g, float デフォルトボリューム) skipped\n");
  ASSERT_NE(empty.get(), nullptr);
  tree.Bind(empty.get());
  EXPECT_EQ(tree.GetGroupCount(), 0);
}

TEST(GroupTree, WithoutAGroupTableTheIniListAndTheParentTableAnswer) {
  soundtest::SoundHost host;
  host.ini.volumeInfo = {{"BGM", 60}, {"SE", -1}, {"VOICE", -1}, {"SYSTEM", 70}};
  host.ini.defaultVolumeRate = 90;
  vosk::CGroupTree tree;
  // Unbound: the ini alone, no parents.
  EXPECT_EQ(tree.GetGroupCount(), 4);
  EXPECT_EQ(tree.GetParentGroup(3), -1);
  struct Case {
    int32_t group;
    float volume;
  };
  for (const Case& c : std::vector<Case>{{0, 0.6f}, {1, 0.9f}, {3, 0.7f}, {4, 0.9f}, {-1, 0.9f}}) {
    EXPECT_FLOAT_EQ(tree.GetDefaultVolume(c.group), c.volume) << c.group;
  }

  auto parents = HeldGroupTreeEx(
      "Ｅ＿ＳＥボリューム計算(key int g, int 親サウンドグループ番号) { 7, 5; 5, 0; 6, }\n"
      "other = 1\n");
  tree.Bind(parents.get());
  EXPECT_EQ(tree.GetGroupCount(), 4);
  const std::vector<std::pair<int32_t, int32_t>> links = {{7, 5}, {5, 0}, {6, -1}, {2, -1}};
  for (const auto& [group, parent] : links) EXPECT_EQ(tree.GetParentGroup(group), parent) << group;

  // Without an ini: no groups, default volume 0.8.
  host.missing = {IID_ITarnIni, IID_ITarnIni2};
  EXPECT_EQ(tree.GetGroupCount(), 0);
  EXPECT_FLOAT_EQ(tree.GetDefaultVolume(0), 0.8f);
}

TEST(GroupTree, InternalVolumesAndTheirDefaults) {
  soundtest::SoundHost host;
  vosk::CGroupTree tree;
  const auto internal = [&] {
    return std::vector<float>{tree.GetInternalVolume(0),  tree.GetInternalVolume(1),
                              tree.GetInternalVolume(2),  tree.GetInternalVolume(9),
                              tree.GetInternalVolume(-1), tree.GetMovieInternalVolume()};
  };
  EXPECT_EQ(internal(), (std::vector<float>{1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f}));
  auto all = HeldGroupTreeEx(
      "Ｅ＿サウンド＿内部ボリューム＿ＢＧＭ = 0.25\n"
      "Ｅ＿サウンド＿内部ボリューム＿効果音 = 0.75\n"
      "Ｅ＿サウンド＿内部ボリューム＿音声 = 0.125\n"
      "Ｅ＿サウンド＿内部ボリューム＿ムービー = 0.3\n"
      "Ｅ＿ムービー内部ボリューム率 = 90\n");
  tree.Bind(all.get());
  EXPECT_EQ(internal(), (std::vector<float>{1.0f, 0.25f, 0.75f, 0.125f, 0.125f, 0.3f}));
  auto rate = HeldGroupTreeEx("Ｅ＿ムービー内部ボリューム率 = 40\n");
  tree.Bind(rate.get());
  EXPECT_FLOAT_EQ(tree.GetMovieInternalVolume(), 0.4f);
  auto none = HeldGroupTreeEx("nothing = 1\n");
  tree.Bind(none.get());
  EXPECT_EQ(internal(), (std::vector<float>{1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f}));

  // The tree holds one reference while bound.
  none.get()->AddRef();
  EXPECT_EQ(none.get()->Release(), 2);
  tree.Bind(nullptr);
  none.get()->AddRef();
  EXPECT_EQ(none.get()->Release(), 1);
}

}  // namespace

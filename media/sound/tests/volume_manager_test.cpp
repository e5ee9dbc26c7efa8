// The volume manager: "Volume.sav" written and read against bytes laid down from its table, the
// setters and what the listeners are told, defaults from the group tree; and the group factors
// along the parent chain.
#include "media/sound/volume_manager.h"
#include "foundation/ref.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "media/sound/group_tree.h"
#include "media/sound/tests/sound_host.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/notice_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parents and default volumes from two maps; anything else has no parent and 0.8.
class FakeGroupTree : public vosk::IGroupTree {
 public:
  int32_t GetGroupCount() override { return 0; }
  int32_t GetParentGroup(int32_t group) override {
    const auto it = parents.find(group);
    return it == parents.end() ? -1 : it->second;
  }
  float GetInternalVolume(int32_t) override { return 1.0f; }
  float GetDefaultVolume(int32_t group) override {
    const auto it = defaults.find(group);
    return it == defaults.end() ? 0.8f : it->second;
  }
  float GetMovieInternalVolume() override { return 1.0f; }

  std::map<int32_t, int32_t> parents;
  std::map<int32_t, float> defaults;
};

// Every call, as text, in order.
class RecordingListener : public IChangeVolumeCallback {
 public:
  explicit RecordingListener(std::vector<std::string>* log, const char* tag)
      : log_(log), tag_(tag) {}
  void OnVolumeChanged(int32_t group, int32_t volume) override {
    log_->push_back(std::string(tag_) + " volume " + std::to_string(group) + " " +
                    std::to_string(volume));
  }
  void OnMuteChanged(int32_t group, uint8_t mute) override {
    log_->push_back(std::string(tag_) + " mute " + std::to_string(group) + " " +
                    std::to_string(mute));
  }

 private:
  std::vector<std::string>* log_;
  const char* tag_;
};

// Keeps a group volume up to date the way the engine's listener does.
class FactorListener : public IChangeVolumeCallback {
 public:
  explicit FactorListener(vosk::CGroupVolume* volume) : volume_(volume) {}
  void OnVolumeChanged(int32_t group, int32_t volume) override {
    volume_->GetState(group).volume = float(volume) * 0.01f;
  }
  void OnMuteChanged(int32_t group, uint8_t mute) override {
    volume_->GetState(group).muted = mute != 0;
  }

 private:
  vosk::CGroupVolume* volume_;
};

class VolumeManagerTest : public ::testing::Test {
 protected:
  VolumeManagerTest() { manager_.Bind(&host_, &host_.ini, &tree_); }

  std::string SaveFile() const { return host_.dir.HostPath("SaveData/Volume.sav"); }
  void WriteSave(const Bytes& bytes) {
    host_.dir.WriteFile("SaveData/Volume.sav", std::string(bytes.begin(), bytes.end()));
  }
  Bytes ReadSave() const {
    const std::string text = host_.dir.ReadFile("SaveData/Volume.sav");
    return Bytes(text.begin(), text.end());
  }
  std::vector<int32_t> Volumes(uint32_t n) {
    std::vector<int32_t> out;
    for (uint32_t g = 0; g < n; ++g) out.push_back(manager_.GetVolume(g));
    return out;
  }
  std::string Notice(const char* what, const char* folder = "SaveData") const {
    return "セーブファイル【 " + host_.dir.engine() + "\\" + folder + "\\Volume.sav 】\nの" + what +
           "に失敗しました";
  }
  static std::vector<std::string> Decoded(testsupport::NoticeCapture& capture) {
    std::vector<std::string> out;
    for (const std::string& n : capture.Notices()) out.push_back(testsupport::DecodeNoticeText(n));
    return out;
  }

  soundtest::SoundHost host_;
  FakeGroupTree tree_;
  vosk::CSoundVolumeManager manager_;
};

TEST_F(VolumeManagerTest, SaveWritesTheLayoutAndKeepsTheOldFileOnAFailedWrite) {
  manager_.SetGroupCount(4);
  manager_.SetVolume(0, 50);
  manager_.SetMute(0, 1);
  manager_.SetVolume(1, 80);
  manager_.SetVolume(2, 0);
  manager_.SetMute(3, 9);        // any non-zero flag is written as 1
  manager_.SetVolume(5, 33);     // beyond the group count: not written
  ASSERT_TRUE(manager_.Save());  // the save folder is made on the way
  const Bytes expected = {0, 4, 50, 1, 0, 80, 0, 0, 0, 0, 0, 100, 1, 0};
  EXPECT_EQ(ReadSave(), expected);

  // What was written reads back the same into a fresh manager.
  vosk::CSoundVolumeManager reread;
  reread.Bind(&host_, &host_.ini, &tree_);
  reread.SetGroupCount(4);
  ASSERT_TRUE(reread.Load());
  for (uint32_t g = 0; g < 4; ++g) {
    EXPECT_EQ(reread.GetVolume(g), manager_.GetVolume(g)) << g;
    EXPECT_EQ(reread.GetMute(g), manager_.GetMute(g)) << g;
  }

  // A write that fails part-way keeps the old file whole. (The notice cannot be read back
  // while the limit holds: it is written to a file too.)
  manager_.SetGroupCount(64);
  {
    testsupport::NoticeCapture notices;
    EXPECT_FALSE(testsupport::WithFileSizeLimit(8, [&] { return manager_.Save(); }));
  }
  EXPECT_EQ(ReadSave(), expected);
  // A save folder that cannot be made: the notice names the file.
  host_.dir.WriteFile("Blocked", "a file where the folder should be");
  host_.ini.saveFolder = "Blocked";
  {
    testsupport::NoticeCapture notices;
    EXPECT_FALSE(manager_.Save());
    EXPECT_EQ(Decoded(notices), (std::vector<std::string>{Notice("保存", "Blocked")}));
  }

  // Without paths or ini nothing is read or written.
  vosk::CSoundVolumeManager unbound;
  EXPECT_FALSE(unbound.Save());
  EXPECT_FALSE(unbound.Load());
  unbound.Bind(&host_, nullptr, &tree_);
  EXPECT_FALSE(unbound.Save());
}

TEST_F(VolumeManagerTest, LoadAppliesWhatItCanReadAndReportsTheRest) {
  struct Case {
    const char* what;
    bool present;
    Bytes bytes;
    bool ok;
    const char* notice;            // null: none
    std::vector<int32_t> volumes;  // groups 0..2
    bool mute0;
  };
  const std::vector<Case> cases = {
      {"no file", false, {}, true, nullptr, {100, 100, 100}, false},
      {"empty file", true, {}, false, "読み込み", {100, 100, 100}, false},
      {"one byte", true, {0}, false, "解析", {100, 100, 100}, false},
      {"no records", true, {0, 0}, true, nullptr, {100, 100, 100}, false},
      {"second record cut", true, {0, 2, 50, 1, 0, 120}, false, "解析", {50, 100, 100}, true},
      {"above 100",
       true,
       {7, 3, 200, 0, 0, 255, 0, 9, 0, 2, 9},
       true,
       nullptr,
       {100, 100, 0},
       false},
      {"any mute byte", true, {0, 1, 10, 0x80, 0}, true, nullptr, {10, 100, 100}, true},
      {"extra bytes ignored",
       true,
       {0, 1, 60, 0, 0, 1, 2, 3},
       true,
       nullptr,
       {60, 100, 100},
       false},
  };
  for (const Case& c : cases) {
    std::remove(SaveFile().c_str());
    if (c.present) WriteSave(c.bytes);
    vosk::CSoundVolumeManager m;
    m.Bind(&host_, &host_.ini, &tree_);
    m.SetGroupCount(3);
    std::vector<std::string> log;
    RecordingListener listener(&log, "l");
    m.AddCallback(&listener);
    testsupport::NoticeCapture notices;
    EXPECT_EQ(m.Load(), c.ok) << c.what;
    EXPECT_EQ(Decoded(notices), c.notice == nullptr ? std::vector<std::string>{}
                                                    : std::vector<std::string>{Notice(c.notice)})
        << c.what;
    EXPECT_EQ((std::vector<int32_t>{m.GetVolume(0), m.GetVolume(1), m.GetVolume(2)}), c.volumes)
        << c.what;
    EXPECT_EQ(m.GetMute(0), c.mute0) << c.what;
    EXPECT_EQ(m.GetGroupCount(), 3u) << c.what;  // the file never changes the count
    EXPECT_TRUE(log.empty()) << c.what;          // loading tells nobody
  }

  // Every cut of a three-record file keeps the whole records before the cut.
  const Bytes full = {0, 3, 10, 0, 0, 20, 1, 0, 30, 0, 0};
  for (size_t n = 0; n <= full.size(); ++n) {
    WriteSave(Bytes(full.begin(), full.begin() + std::ptrdiff_t(n)));
    vosk::CSoundVolumeManager m;
    m.Bind(&host_, &host_.ini, &tree_);
    testsupport::NoticeCapture notices;
    EXPECT_EQ(m.Load(), n == full.size()) << n;
    const size_t whole = n < 2 ? 0 : (n - 2) / 3;
    const std::vector<int32_t> volumes = {whole > 0 ? 10 : 100, whole > 1 ? 20 : 100,
                                          whole > 2 ? 30 : 100};
    EXPECT_EQ((std::vector<int32_t>{m.GetVolume(0), m.GetVolume(1), m.GetVolume(2)}), volumes) << n;
    EXPECT_EQ(m.GetMute(1), whole > 1) << n;
    EXPECT_EQ(notices.Notices().size(), n == full.size() ? 0u : 1u) << n;
  }

  // 70 records: those past group 63 are read and dropped.
  Bytes many = {0, 70};
  for (int i = 0; i < 70; ++i) many.insert(many.end(), {uint8_t(i), uint8_t(i == 63), 0});
  WriteSave(many);
  ASSERT_TRUE(manager_.Load());
  EXPECT_EQ(manager_.GetVolume(63), 63);
  EXPECT_TRUE(manager_.GetMute(63));
  EXPECT_FALSE(manager_.GetMute(62));

  // A huge file is read only as far as the records can go.
  Bytes huge(8u << 20, 0);
  huge[1] = 1;
  huge[2] = 42;
  WriteSave(huge);
  ASSERT_TRUE(manager_.Load());
  EXPECT_EQ(manager_.GetVolume(0), 42);
}

TEST_F(VolumeManagerTest, SettersStoreClampedValuesAndTellTheListenersWhatIsStored) {
  std::vector<std::string> log;
  RecordingListener first(&log, "a");
  RecordingListener second(&log, "b");
  manager_.AddCallback(&first);
  manager_.AddCallback(&second);
  manager_.AddCallback(&first);  // no duplicate check

  manager_.SetVolume(3, 150);
  manager_.SetVolume(4, -20);
  manager_.SetVolume(64, 70);             // not stored, still told
  manager_.SetVolume(uint32_t(-1), 500);  // a negative group is one above 63
  manager_.SetMute(2, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"a volume 3 100", "b volume 3 100", "a volume 3 100",
                                           "a volume 4 0", "b volume 4 0", "a volume 4 0",
                                           "a volume 64 70", "b volume 64 70", "a volume 64 70",
                                           "a volume -1 100", "b volume -1 100", "a volume -1 100",
                                           "a mute 2 5", "b mute 2 5", "a mute 2 5"}));
  EXPECT_EQ(Volumes(5), (std::vector<int32_t>{100, 100, 100, 100, 0}));
  EXPECT_TRUE(manager_.GetMute(2));

  // Out of range reads are neutral.
  EXPECT_EQ(manager_.GetGroupName(64), nullptr);
  EXPECT_EQ(manager_.GetVolume(uint32_t(-1)), 0);
  EXPECT_EQ(manager_.GetDefaultVolume(64), 0);
  EXPECT_FALSE(manager_.GetMute(64));
  manager_.SetMute(64, 1);
  EXPECT_FALSE(manager_.GetMute(64));

  // Names are copies; the count takes 0..64 only.
  std::string name = "BGM";
  manager_.SetGroupName(1, name.c_str());
  name = "changed";
  EXPECT_STREQ(manager_.GetGroupName(1), "BGM");
  EXPECT_STREQ(manager_.GetGroupName(0), "");
  manager_.SetGroupName(70, "ignored");
  manager_.SetGroupCount(64);
  manager_.SetGroupCount(65);
  EXPECT_EQ(manager_.GetGroupCount(), 64u);
}

TEST_F(VolumeManagerTest, DefaultsComeFromTheGroupTree) {
  tree_.defaults = {{1, 0.8f}, {2, 1.5f}, {3, -0.25f}, {4, 0.555f}, {5, 1e20f}};
  manager_.SetMute(1, 1);
  manager_.SetGroupName(1, "music");
  manager_.SetVolume(6, 10);
  manager_.ResetToDefaults();
  struct Case {
    uint32_t group;
    int32_t defaultVolume, volume;
  };
  for (const Case& c : std::vector<Case>{{0, 80, 80},
                                         {1, 80, 80},
                                         {2, 150, 100},
                                         {3, -25, 0},
                                         {4, int32_t(0.555f * 100.0f), 55},
                                         {5, INT32_MAX, 100},
                                         {6, 80, 80},
                                         {63, 80, 80}}) {
    EXPECT_EQ(manager_.GetDefaultVolume(c.group), c.defaultVolume) << c.group;
    EXPECT_EQ(manager_.GetVolume(c.group), c.volume) << c.group;
  }
  EXPECT_TRUE(manager_.GetMute(1));
  EXPECT_STREQ(manager_.GetGroupName(1), "music");
}

TEST(GroupVolume, FactorsMultiplyAlongTheParentChain) {
  FakeGroupTree tree;
  tree.parents = {{7, 5}, {5, 0}, {9, 9}, {3, -1}};
  vosk::CGroupVolume volume(&tree);
  EXPECT_FLOAT_EQ(volume.GetEffectiveVolume(7), 1.0f);
  EXPECT_TRUE(volume.GetStates().empty());  // reading creates no state
  volume.GetState(0).volume = 0.5f;
  volume.GetState(5).volume = 0.8f;
  volume.GetState(7).volume = 0.5f;
  volume.GetState(3).volume = 0.25f;
  EXPECT_EQ(volume.GetEffectiveVolume(7), 0.5f * 0.8f * 0.5f);
  EXPECT_EQ(volume.GetEffectiveVolume(5), 0.5f * 0.8f);
  EXPECT_EQ(volume.GetEffectiveVolume(0), 0.5f);  // the master counts once
  EXPECT_EQ(volume.GetEffectiveVolume(3), 0.5f * 0.25f);
  EXPECT_EQ(volume.GetEffectiveVolume(9), 0.5f);  // its own parent: the chain ends
  volume.GetState(5).muted = true;
  EXPECT_EQ(volume.GetEffectiveVolume(7), 0.0f);
  volume.GetState(5).muted = false;
  // A link from 5 back to 7 ends the chain after 7 and 5.
  tree.parents[5] = 7;
  EXPECT_EQ(volume.GetEffectiveVolume(7), 0.5f * 0.8f * 0.5f);
  // Without a tree: the master and the group itself.
  volume.SetTree(nullptr);
  EXPECT_EQ(volume.GetEffectiveVolume(7), 0.5f * 0.5f);
}

TEST_F(VolumeManagerTest, GroupVolumeFollowsTheManagerThroughTheGameGroupTable) {
  // Group 7 is a voice group: under 5, which is under the master.
  const std::string text = common::TextFromUtf8(
      "Ｅ＿サウンドグループ設定(key int g, float デフォルトボリューム, int 対応音声グループ番号)\n"
      "{ 0, 1.0, -1; 1, 1.0, -1; 2, 1.0, -1; 3, 1.0, -1; 4, 1.0, -1; 5, 1.0, -1; 6, 1.0, -1;"
      "  7, 1.0, 2; }\n");
  common::Ref<IEXReader> ex =
      common::AdoptRef(exfile::CreateEXReaderFromText(text.data(), text.size()));
  ASSERT_NE(ex, nullptr);
  vosk::CGroupTree groups;
  groups.Bind(ex.get());
  ex.reset();
  vosk::CGroupVolume volume(&groups);
  FactorListener listener(&volume);
  manager_.AddCallback(&listener);
  manager_.SetVolume(0, 50);
  manager_.SetVolume(5, 80);
  manager_.SetVolume(7, 50);
  EXPECT_FLOAT_EQ(volume.GetEffectiveVolume(7), 0.2f);
  // A value above 100 plays as it is stored.
  manager_.SetVolume(7, 150);
  EXPECT_EQ(manager_.GetVolume(7), 100);
  EXPECT_FLOAT_EQ(volume.GetEffectiveVolume(7), 0.4f);
  manager_.SetMute(0, 1);
  EXPECT_EQ(volume.GetEffectiveVolume(7), 0.0f);
}

}  // namespace

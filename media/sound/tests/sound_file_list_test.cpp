// The sound file list: its three sources in their order (loose folders only in debug mode), the
// "SoundInfo" tables of the archives' "timemap_" entries in binary and text form, loose-file keys,
// groups and duplicates, loop points read from loose files, names by number and lengths.
#include "media/sound/sound_file_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "media/sound/tests/ogg_encoder.h"
#include "media/sound/tests/sound_host.h"
#include "tests/support/ex_writer.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wav_writer.h"

namespace {

using soundtest::AsText;
using testsupport::ExColumn;
using testsupport::ExValue;
using testsupport::LeBytes;
using testsupport::WavWriter;

struct SoundInfoRow {
  std::string name;
  int32_t group, start, end;
};

// A binary EX image with one "SoundInfo" table (columns name, group, loop start, loop end).
std::string SoundInfoBinary(const std::vector<SoundInfoRow>& rows) {
  std::vector<std::vector<ExValue>> cells;
  for (const SoundInfoRow& r : rows) {
    cells.push_back({ExValue::String(r.name), ExValue::Int(r.group), ExValue::Int(r.start),
                     ExValue::Int(r.end)});
  }
  return AsText(testsupport::MakeExImage(
      {{"SoundInfo",
        ExValue::Table({ExColumn{3, "name", false, nullptr}, ExColumn{1, "group", false, nullptr},
                        ExColumn{1, "start", false, nullptr}, ExColumn{1, "end", false, nullptr}},
                       cells)}}));
}

// The same table in the text form.
std::string SoundInfoText(const std::vector<SoundInfoRow>& rows) {
  std::string text = "SoundInfo(string name, int group, int start, int end) {\n";
  for (const SoundInfoRow& r : rows) {
    text += "  \"" + r.name + "\", " + std::to_string(r.group) + ", " + std::to_string(r.start) +
            ", " + std::to_string(r.end) + ";\n";
  }
  return text + "}\n";
}

std::string MemoryText(IMemory* memory) {
  if (memory == nullptr) return "<null>";
  std::string text(reinterpret_cast<const char*>(memory->GetData()), memory->GetSize());
  memory->Release();
  return text;
}

class SoundFileListTest : public ::testing::Test {
 protected:
  // "code<kind>.kpa" in the base folder with the entries (name, bytes).
  void WriteArchive(const std::string& kind,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    testsupport::KPAArchiveDesc desc;
    for (const auto& [name, bytes] : entries) desc.entries.push_back({name, bytes});
    host_.dir.WriteFile("code" + kind + ".kpa", testsupport::BuildKPA(desc));
  }
  // A file below DebugData/01_First/Sound (first) or DebugData/02_Last/Sound.
  void WriteLoose(bool first, const std::string& relative, const std::string& bytes) {
    host_.dir.WriteFile(
        std::string(first ? "DebugData/01_First/Sound/" : "DebugData/02_Last/Sound/") + relative,
        bytes);
  }
  bool Start(bool debugMode) {
    host_.debugMode = debugMode;
    list_ = std::make_unique<vosk::CSoundFileList>();
    return list_->Init();
  }
  // Group, loop start and loop end; -1 each when no source has information on the name.
  std::vector<int32_t> InfoOf(const std::string& name) {
    const auto info = list_->FindInfo(name);
    if (!info) return {-1, -1, -1};
    return {info->group, info->loopStart, info->loopEnd};
  }

  soundtest::SoundHost host_;
  std::unique_ptr<vosk::CSoundFileList> list_;
};

// 16-bit mono at 8000 Hz with `frames` frames and no "smpl": loops over all of its frames.
std::string ToneWav(uint32_t frames) {
  return AsText(testsupport::SineWav16(8000, 1, frames, 440.0));
}

TEST_F(SoundFileListTest, SourcesAreSearchedInOrderAndLooseFoldersOnlyInDebugMode) {
  WriteArchive(
      "Sound",
      {{"bgm01.ogg", "archived bgm01"},
       {"se02.wav", "archived se02"},
       {"timemap_a",
        SoundInfoBinary({{"bgm01", 9, 11, 22}, {"se02", 4, 5, 6}, {"lastonly", 7, 8, 9}})}});
  WriteArchive("Voice", {{"v001.ogg", "archived voice"}});
  WriteLoose(true, "BGM01.ogg", ToneWav(100));  // not Ogg inside: read as WAV, 100 frames
  WriteLoose(false, "bgm01.wav", ToneWav(300));
  WriteLoose(false, "LastOnly.wav", ToneWav(200));
  WriteLoose(false, "7/extra.wav", ToneWav(50));

  ASSERT_TRUE(Start(true));
  // The first debug folder wins for the bytes and for the information.
  EXPECT_EQ(MemoryText(list_->LoadFile("Bgm01")), ToneWav(100));
  EXPECT_EQ(InfoOf("Bgm01"), (std::vector<int32_t>{-1, 0, 100}));
  // The archive comes next, for the bytes and its table.
  EXPECT_EQ(MemoryText(list_->LoadFile("SE02")), "archived se02");
  EXPECT_EQ(InfoOf("se02"), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(MemoryText(list_->LoadFile("v001")), "archived voice");
  // Before the last debug folder: the archive's table answers even for a loose file's name.
  EXPECT_EQ(MemoryText(list_->LoadFile("lastonly")), ToneWav(200));
  EXPECT_EQ(InfoOf("lastonly"), (std::vector<int32_t>{7, 8, 9}));
  EXPECT_EQ(InfoOf("extra"), (std::vector<int32_t>{7, 0, 50}));
  EXPECT_EQ(InfoOf("missing"), (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_EQ(list_->LoadFile("missing"), nullptr);
  for (const char* name : {"bgm01", "v001", "LASTONLY", "extra"}) {
    EXPECT_TRUE(list_->Exists(name)) << name;
  }
  EXPECT_FALSE(list_->Exists("missing"));
  EXPECT_FALSE(list_->Exists("timemap_b"));

  // Without debug mode the loose folders are not read at all.
  ASSERT_TRUE(Start(false));
  EXPECT_TRUE(list_->GetFirstFolder().GetFiles().empty());
  EXPECT_TRUE(list_->GetLastFolder().GetFiles().empty());
  EXPECT_EQ(MemoryText(list_->LoadFile("bgm01")), "archived bgm01");
  EXPECT_EQ(InfoOf("bgm01"), (std::vector<int32_t>{9, 11, 22}));
  EXPECT_EQ(list_->LoadFile("extra"), nullptr);
  EXPECT_FALSE(list_->Exists("extra"));
}

TEST_F(SoundFileListTest, LooseFilesTakeTheGroupOfTheirNumberedFolderAndKeepTheFirstDuplicate) {
  testsupport::TempDir channel;
  testsupport::ScopedEnv debugger("PLAYHOST_DEBUG_OUTPUT", channel.HostPath("debugger.txt"));
  WriteLoose(true, "top.wav", ToneWav(10));
  WriteLoose(true, "3/voice/a.wav", ToneWav(20));
  WriteLoose(true, "3/12/b.wav", ToneWav(30));
  // Two names that differ only in case: the one listed first is kept and opened by its real
  // path (the lowered path would open the other file).
  WriteLoose(true, "SE1.ogg", ToneWav(40));
  WriteLoose(true, "se1.wav", ToneWav(50));
  WriteLoose(true, "Mix/Se2.WAV", ToneWav(60));
  WriteLoose(true, "mix/se2.wav", ToneWav(70));
  ASSERT_TRUE(Start(true));

  const auto& files = list_->GetFirstFolder().GetFiles();
  const std::string folder = host_.dir.engine() + "\\DebugData\\01_First\\Sound";
  EXPECT_EQ(files.at("se2"), folder + "\\Mix\\Se2.WAV");
  EXPECT_EQ(files.at("a"), folder + "\\3\\voice\\a.wav");
  EXPECT_EQ(files.size(), 5u);
  EXPECT_EQ(InfoOf("top"), (std::vector<int32_t>{-1, 0, 10}));
  EXPECT_EQ(InfoOf("A"), (std::vector<int32_t>{3, 0, 20}));
  EXPECT_EQ(InfoOf("b"), (std::vector<int32_t>{12, 0, 30}));
  EXPECT_EQ(InfoOf("se1"), (std::vector<int32_t>{-1, 0, 40}));
  EXPECT_EQ(InfoOf("SE2"), (std::vector<int32_t>{-1, 0, 60}));
  EXPECT_EQ(MemoryText(list_->LoadFile("se2")), ToneWav(60));
  EXPECT_EQ(MemoryText(list_->LoadFile("Se1")), ToneWav(40));
  EXPECT_EQ(channel.ReadFile("debugger.txt"),
            "デバッグサウンドフォルダ内で重複が発生しています【se1】\n"
            "デバッグサウンドフォルダ内で重複が発生しています【se2】\n");
  // Names are keys: a path through the folders finds nothing.
  EXPECT_EQ(list_->LoadFile("3\\voice\\a"), nullptr);
  EXPECT_EQ(list_->LoadFile("..\\..\\01_First\\Sound\\top"), nullptr);
  EXPECT_FALSE(list_->Exists("mix\\se2"));
  // A folder link back up the tree ends the scan instead of looping.
  std::filesystem::create_directory_symlink(host_.dir.HostPath("DebugData/01_First/Sound"),
                                            host_.dir.HostPath("DebugData/01_First/Sound/3/up"));
  ASSERT_TRUE(Start(true));
  EXPECT_EQ(list_->GetFirstFolder().GetFiles().size(), 5u);
  EXPECT_EQ(InfoOf("A"), (std::vector<int32_t>{3, 0, 20}));
  // A loose file is read again at every load: new contents under the old key.
  WriteLoose(true, "top.wav", "changed");
  EXPECT_EQ(MemoryText(list_->LoadFile("top")), "changed");
}

TEST_F(SoundFileListTest, LoopPointsOfLooseFiles) {
  const auto pcm = testsupport::SinePcm16(44100, 2, 1000, 440.0);  // 4000 bytes
  // Chunks are appended to a copy, so that a case reads as one expression.
  const auto wave = [](uint32_t riffSize) {
    LeBytes b;
    b.Tag("RIFF").U32(riffSize).Tag("WAVE");
    return b;
  };
  const auto fmt = [](LeBytes b, uint16_t channels, uint16_t bits) {
    b.Tag("fmt ").U32(16).U16(1).U16(channels).U32(44100).U32(0).U16(0).U16(bits);
    return b;
  };
  const auto smpl = [](LeBytes b, uint32_t start, uint32_t end) {
    b.Tag("smpl").U32(60);
    for (int i = 0; i < 7; ++i) b.U32(0);
    b.U32(1).U32(0);                                    // one loop, no sampler data
    b.U32(0).U32(0).U32(start).U32(end).U32(0).U32(0);  // cue, type, start, end, ...
    return b;
  };
  const auto data = [&pcm](LeBytes b, uint32_t size) {
    b.Tag("data").U32(size).Raw(pcm);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t start, end;
  };
  std::vector<Case> cases = {
      {"whole data", data(fmt(wave(1), 2, 16), 4000).bytes, 0, 1000},
      {"smpl first", data(smpl(fmt(wave(1), 2, 16), 1000, 50000), 4000).bytes, 1000, 50000},
      {"smpl after data", smpl(data(fmt(wave(1), 2, 16), 4000), 7, 9).bytes, 7, 9},
      {"data before fmt", fmt(data(wave(1), 4000), 2, 16).bytes, 0, 0},
      {"no channels", data(fmt(wave(1), 0, 16), 4000).bytes, 0, 0},
      {"4 bits", data(fmt(wave(1), 2, 4), 4000).bytes, 0, 0},
      {"8-bit mono", data(fmt(wave(1), 1, 8), 4000).bytes, 0, 4000},
      {"RIFF size 0", data(fmt(wave(0), 2, 16), 4000).bytes, 0, 0},
      {"smpl cut short", fmt(wave(1), 2, 16).Tag("smpl").U32(60).U32(0).bytes, 0, 0},
      {"data size past the end", data(fmt(wave(1), 2, 16), 0xFFFFFFF0u).bytes, 0, 0x3FFFFFFC},
  };
  cases.push_back({"neither Ogg nor RIFF", {'R', 'I', 'F', 'X', 1, 0, 0, 0}, 0, 0});
  cases.push_back({"two bytes", {'O', 'g'}, 0, 0});
  cases.push_back({"Ogg magic, no stream", {'O', 'g', 'g', 'S', 0, 0}, 0, 0});
  cases.push_back({"Ogg Vorbis", oggtest::EncodeTone(2, 44100, 4410, 440.0), 0, 4410});

  for (const Case& c : cases) {
    host_.dir.WriteFile("loop.bin", AsText(c.bytes));
    int32_t start = -5, end = -5;
    vosk::ReadLoopPoints(host_.dir.engine() + "\\loop.bin", &start, &end);
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
  }
  // Every cut of a file with "smpl" first reads safely, and only what lies before the cut.
  const std::vector<uint8_t>& whole = cases[1].bytes;
  for (size_t n = 0; n < whole.size(); ++n) {
    host_.dir.WriteFile("cut.wav", AsText({whole.begin(), whole.begin() + std::ptrdiff_t(n)}));
    int32_t start = -5, end = -5;
    vosk::ReadLoopPoints(host_.dir.engine() + "\\cut.wav", &start, &end);
    EXPECT_TRUE(start == 0 || start == 1000) << n;
    EXPECT_TRUE(end == 0 || end == 50000) << n;
  }
  int32_t start = -5, end = -5;
  vosk::ReadLoopPoints(host_.dir.engine() + "\\none.wav", &start, &end);
  EXPECT_EQ((std::vector<int32_t>{start, end}), (std::vector<int32_t>{0, 0}));

  // An unreadable loose file still counts as present, with loop points 0, 0.
  WriteLoose(false, "broken.wav", "RIFF");
  ASSERT_TRUE(Start(true));
  EXPECT_TRUE(list_->Exists("broken"));
  EXPECT_EQ(InfoOf("broken"), (std::vector<int32_t>{-1, 0, 0}));
}

TEST_F(SoundFileListTest, SoundInfoTablesInBinaryAndTextFormAndLaterRowsOverwrite) {
  WriteArchive(
      "Sound",
      {{"timemap_bin",
        SoundInfoBinary({{"op01", 1, 1000, 50000}, {"Twice", 2, 3, 4}, {"twice", 5, 6, 7}})},
       {"op01.ogg", "op"},
       {"other", SoundInfoBinary({{"notread", 1, 1, 1}})}});
  WriteArchive("Voice", {{"timemap_text", SoundInfoText({{"V01", 3, 10, 20}, {"op01", 8, 0, 0}})},
                         {"timemap_empty", "only = 1\n"}});
  ASSERT_TRUE(Start(false));
  // The voice archive's table comes after the sound archive's and overwrites it.
  EXPECT_EQ(InfoOf("OP01"), (std::vector<int32_t>{8, 0, 0}));
  EXPECT_EQ(InfoOf("twice"), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(InfoOf("v01"), (std::vector<int32_t>{3, 10, 20}));
  EXPECT_EQ(InfoOf("notread"), (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_EQ(list_->GetArchiveSource().GetInfoTable().size(), 3u);
}

TEST_F(SoundFileListTest, ValidTimeMapsInEitherFormLogNothing) {
  // Each form is read as what it is: a text entry is never first tried as binary data, which
  // logged the binary reader's failures although the entry was valid.
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"text", SoundInfoText({{"s", 1, 2, 3}})},
      {"binary", SoundInfoBinary({{"s", 1, 2, 3}})},
  };
  for (const Case& c : cases) {
    kpafactory::CreateKPAFactory();
    WriteArchive("Sound", {{"timemap_x", c.bytes}});
    const std::string log = "debug-" + std::string(c.what) + ".txt";
    {
      testsupport::ScopedEnv target("PLAYHOST_DEBUG_OUTPUT", host_.dir.HostPath(log).c_str());
      testsupport::NoticeCapture notices;
      ASSERT_TRUE(Start(false)) << c.what;
      EXPECT_TRUE(notices.Notices().empty()) << c.what;
    }
    EXPECT_EQ(InfoOf("s"), (std::vector<int32_t>{1, 2, 3})) << c.what;
    const std::string written =
        std::filesystem::exists(host_.dir.HostPath(log)) ? host_.dir.ReadFile(log) : "";
    EXPECT_EQ(written, "") << c.what;
  }
}

TEST_F(SoundFileListTest, InitialisationFailures) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> sound;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"no archives", {}, true},
      {"archive without time maps", {{"a.wav", "x"}}, true},
      {"time map that is not EX data", {{"timemap_x", std::string("\x01\x02\x03{{{", 7)}}, false},
      {"time maps without SoundInfo",
       {{"timemap_x", "Other(int a) { 1; }\n"}, {"timemap_y", "b = 2\n"}},
       false},
      {"one time map with SoundInfo is enough",
       {{"timemap_x", "b = 2\n"}, {"timemap_y", SoundInfoText({{"s", 1, 2, 3}})}},
       true},
  };
  for (const Case& c : cases) {
    std::remove(host_.dir.HostPath("codeSound.kpa").c_str());
    kpafactory::CreateKPAFactory();  // a fresh set 5 for each case
    if (!c.sound.empty()) WriteArchive("Sound", c.sound);
    testsupport::NoticeCapture notices;
    EXPECT_EQ(Start(false), c.ok) << c.what;
    EXPECT_TRUE(notices.Notices().empty()) << c.what;
  }

  // A second initialisation fails and changes nothing.
  kpafactory::CreateKPAFactory();
  WriteArchive("Sound", {{"timemap_x", SoundInfoText({{"s", 1, 2, 3}})}});
  ASSERT_TRUE(Start(false));
  EXPECT_FALSE(list_->Init());
  EXPECT_EQ(InfoOf("s"), (std::vector<int32_t>{1, 2, 3}));

  // An archive that exists but cannot be read: the notice names its path.
  {
    kpafactory::CreateKPAFactory();
    host_.dir.WriteFile("codeSound.kpa", "not an archive");
    testsupport::NoticeCapture notices;
    EXPECT_FALSE(Start(false));
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(testsupport::DecodeNoticeText(notices.Notices()[0]),
              "KPAファイル【 " + host_.dir.engine() + "\\codeSound.kpa 】の読み込みに失敗しました");
  }
  // A folder in the archive's place is skipped; the ini's code name gives the stem.
  std::remove(host_.dir.HostPath("codeSound.kpa").c_str());
  host_.dir.MakeFolder("codeSound.kpa");
  host_.ini.codeName = "game.plb";
  kpafactory::CreateKPAFactory();
  testsupport::KPAArchiveDesc voice;
  voice.entries.push_back({"gv", "voice"});
  host_.dir.WriteFile("gameVoice.kpa", testsupport::BuildKPA(voice));
  ASSERT_TRUE(Start(false));
  EXPECT_EQ(MemoryText(list_->LoadFile("gv")), "voice");

  // Without the archive factory, the main system or the start ini.
  kpafactory::DestroyKPAFactory();
  EXPECT_FALSE(Start(false));
  kpafactory::CreateKPAFactory();
  host_.missing = {IID_ITarnIni, IID_ITarnIni2};
  EXPECT_FALSE(Start(false));
  host_.missing.clear();
  mainsystem::RegisterEntry() = nullptr;
  EXPECT_FALSE(Start(false));
  mainsystem::RegisterEntry() = &host_;
}

TEST_F(SoundFileListTest, NamesByNumberAndLengths) {
  // 44100 Hz, stereo, 16 bits, 176400 data bytes: one second.
  const std::string second = AsText(
      WavWriter().Fmt(2, 44100, 16).Data(testsupport::SinePcm16(44100, 2, 44100, 440.0)).Bytes());
  WriteArchive("Sound", {{"timemap_x", SoundInfoBinary({{"12_bgm", 1, 0, 0},
                                                        {"0012", 1, 0, 0},
                                                        {" +7 spaced", 1, 0, 0},
                                                        {"-3", 1, 0, 0},
                                                        {"bgm", 1, 0, 0},
                                                        {"abc", 1, 0, 0}})},
                         {"second.wav", second},
                         {"ogg", AsText(oggtest::EncodeTone(1, 22050, 11025, 300.0))},
                         {"garbage", "RIFF????WAVE"}});
  WriteLoose(true, "0012first.wav", ToneWav(8));
  WriteLoose(false, "40 last.wav", ToneWav(8));
  ASSERT_TRUE(Start(true));
  const auto name = [&](int32_t n) { return list_->FindNameByNumber(n).value_or("<none>"); };
  EXPECT_EQ(name(12), "0012first");  // the first debug folder first
  EXPECT_EQ(name(7), " +7 spaced");
  EXPECT_EQ(name(-3), "-3");
  EXPECT_EQ(name(-1), "abc");  // the names without a number share -1; "abc" is first by key
  EXPECT_EQ(name(40), "40 last");
  EXPECT_EQ(name(5), "<none>");
  // Without the first folder, the archive's first name in key order that reads as 12.
  ASSERT_TRUE(Start(false));
  EXPECT_EQ(name(12), "0012");
  EXPECT_EQ(vosk::NumberOfSoundName("4294967297x"), 1);  // wraps like a 32-bit integer

  EXPECT_EQ(list_->GetLengthMs("SECOND"), 1000u);
  EXPECT_EQ(list_->GetLengthMs("ogg"), 500u);
  EXPECT_EQ(list_->GetLengthMs("garbage"), 0u);
  EXPECT_EQ(list_->GetLengthMs("missing"), 0u);
}

}  // namespace

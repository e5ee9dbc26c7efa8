// The helpers' start-ini reader: statements, tokens and messages as one table of ini texts, then
// includes served from a temporary folder (the including folder, a missing optional include,
// cycles, names that would leave the folder).
#include "tools/common/startup_ini.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using helper_ini::startup::CIniFile;

// Feeds ini texts to CIniFile and checks what a load leaves behind: the returned flag, the notices
// shown and the values held by the reader. LoadText writes one text into a temporary folder, loads
// it by its backslash path and gathers the decoded notices; the tests for a missing file, a cycle
// and a long chain call Load themselves under their own capture. A reader keeps its values from
// one load to the next, so the table tests make a new one for each case, while the folder and its
// files carry over between cases.
std::string Sjis(const std::string& utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::ShiftJis);
}

// The notices of a load, decoded back to their own text (UTF-8).
struct LoadOutcome {
  bool ok = false;
  // Kept in the order shown. The tests compare whole lists, so a missing, extra or reordered
  // notice fails as well.
  std::vector<std::string> notices;
};

// The caller owns the reader, so two calls can load into the same one. The name is written with
// '/' for the host and turned into '\' for Load: "in/VarelStart.ini" is loaded as the folder's
// engine path plus "\in\VarelStart.ini", which is also the form the messages quote.
LoadOutcome LoadText(CIniFile& ini, const testsupport::TempDir& dir, const std::string& text,
                     const std::string& name = "VarelStart.ini") {
  dir.WriteFile(name, text);
  std::string windowsName = name;
  for (char& c : windowsName)
    if (c == '/') c = '\\';
  LoadOutcome outcome;
  // Set up before Load, so that the notices raised while reading land in it.
  testsupport::NoticeCapture capture;
  outcome.ok = ini.Load(dir.engine() + "\\" + windowsName);
  for (const std::string& n : capture.Notices())
    outcome.notices.push_back(testsupport::DecodeNoticeText(n));
  return outcome;
}

TEST(HelperIniReader, SlotOrderAndDefaults) {
  CIniFile ini;
  // The getters are called through the interface pointer, so the values come by the route of a
  // caller that knows ITarnIni2 alone.
  ITarnIni2* face = &ini;
  EXPECT_EQ(face->GetIniFileVersion(), 1);
  EXPECT_EQ(face->GetViewWidth(), 800);
  EXPECT_EQ(face->GetViewHeight(), 600);
  EXPECT_STREQ(face->GetGameName(), "");
  EXPECT_STREQ(face->GetRegName(), "");
  EXPECT_STREQ(face->GetCodeName(), "code.plb");
  EXPECT_STREQ(face->GetMainVM(), "BrelVM");
  EXPECT_STREQ(face->GetDLLFolder(), "DLL");
  // An index outside the list gives a null pointer, not an empty string: 0 is already past the end
  // of an empty list, and -1 is checked from the other side.
  EXPECT_EQ(face->GetLoadDLL(0), nullptr);
  EXPECT_EQ(face->GetLoadDLL(-1), nullptr);
  EXPECT_STREQ(face->GetSaveFolder(), "SaveData");
  EXPECT_EQ(ini.bootName, "TarnMutex");
  EXPECT_FALSE(ini.useJoypad);
  EXPECT_EQ(ini.defaultVolumeRate, 100);
}

TEST(HelperIniReader, StatementsTokensAndMessages) {
  testsupport::TempDir dir;
  // Must name the same file as LoadText's default, because the expected messages quote the full
  // path.
  const std::string path = dir.engine() + "\\VarelStart.ini";
  // The two messages mark different failures. This one means that a known statement was begun but
  // what follows does not fit it, as in "ViewWidth = -". The other one means that no token could
  // be formed where the next statement should start, as with the '_' left over from "Abc_1".
  const std::string parseError = "【 " + path + " 】解析エラー";
  const std::string parseFailure = "【 " + path + " 】の解析に失敗しました";
  // "表" is 0x95 0x5C in Shift-JIS: its trail byte is '\'. 0x81 0x22 has the quote as trail byte.
  const std::string hyo = Sjis("表");
  ASSERT_EQ(hyo, std::string("\x95\x5C", 2));
  // Exactly at the limit, so the cases can test both sides of it: this length is accepted bare and
  // between quotes, whose marks do not count, and one more 'a' is refused.
  const std::string longWord(CIniFile::kMaxTokenBytes, 'a');

  const struct Case {
    std::string text;
    bool ok;
    std::vector<std::string> notices;
    // Left empty where the flag and the notices are enough. It also runs after a load that failed,
    // which shows that values read before the error stay set.
    std::function<void(const CIniFile&)> check;
  } cases[] = {
      {"", true, {}, [](const CIniFile& i) { EXPECT_EQ(i.gameName, ""); }},
      {"; only comments\r\n  // and blanks\t\x7F\n",
       true,
       {},
       [](const CIniFile& i) {
         // Both ';' and "//" start a comment. A file without statements is a success and leaves
         // the defaults in place.
         EXPECT_EQ(i.iniFileVersion, 1);
         EXPECT_EQ(i.saveFolder, "SaveData");
       }},
      {"GameName = \"" + hyo + Sjis("ゲーム") + "\"",
       true,
       {},
       [&](const CIniFile& i) { EXPECT_EQ(i.gameName, hyo + Sjis("ゲーム")); }},
      {"GameName = \"\x81\"x\"",
       true,
       {},
       [](const CIniFile& i) { EXPECT_EQ(i.gameName, "\x81\"x"); }},
      {"GameName = Abc12", true, {}, [](const CIniFile& i) { EXPECT_EQ(i.gameName, "Abc12"); }},
      {"GameName = Abc_1",
       false,
       {parseFailure},
       [](const CIniFile& i) { EXPECT_EQ(i.gameName, "Abc"); }},
      {"IniFileVersion = 2.5", true, {}, [](const CIniFile& i) { EXPECT_EQ(i.iniFileVersion, 2); }},
      {"IniFileVersion = x", false, {parseError}, nullptr},
      {"ViewWidth = -", false, {parseError}, nullptr},
      {"ViewWidth = 1024 ViewHeight = -768 DefaultVolumeRate = \"55\" MainSurfaceBpp = 32",
       true,
       {},
       [](const CIniFile& i) {
         // Statements need no line break between them, a number may be negative, and a quoted
         // number such as "55" is read like a bare one.
         EXPECT_EQ(i.viewWidth, 1024);
         EXPECT_EQ(i.viewHeight, -768);
         EXPECT_EQ(i.defaultVolumeRate, 55);
       }},
      {"ViewWidth = 99999999999",
       true,
       {},
       [](const CIniFile& i) { EXPECT_EQ(i.viewWidth, INT32_MAX); }},
      {"RegName = R CodeName = \"c.plb\" BootName = B DLL = \"Lib\" SaveFolder = \"S\\\\\"",
       true,
       {},
       [](const CIniFile& i) {
         // The file holds two backslashes before the closing quote and both are kept: a backslash
         // escapes nothing, so it neither merges with the next one nor hides the quote.
         EXPECT_EQ(i.regName, "R");
         EXPECT_EQ(i.codeName, "c.plb");
         EXPECT_EQ(i.bootName, "B");
         EXPECT_EQ(i.dllFolder, "Lib");
         EXPECT_EQ(i.saveFolder, "S\\\\");
       }},
      {"CodeName = {", true, {}, [](const CIniFile& i) { EXPECT_EQ(i.codeName, "{"); }},
      {"MainVM = \"Other\" UseCD = 1 MsgSkipName = a ShowSoundSettingMenu = b",
       true,
       {},
       [](const CIniFile& i) { EXPECT_EQ(i.mainVM, "BrelVM"); }},
      {"UseJoypad = TRUE", true, {}, [](const CIniFile& i) { EXPECT_FALSE(i.useJoypad); }},
      {"UseJoypad = true", true, {}, [](const CIniFile& i) { EXPECT_TRUE(i.useJoypad); }},
      {"LoadDLL = { \"a.dll\", \"b.dll\" }",
       true,
       {},
       [](const CIniFile& i) {
         EXPECT_EQ(i.loadDLL, (std::vector<std::string>{"a.dll", "b.dll"}));
       }},
      {"LoadDLL = { \"a.dll\" \"b.dll\" }",
       false,
       {"ＩＮＩファイル【 " + path + " 】\n【 b.dll 】の後に【 , 】がありません"},
       [](const CIniFile& i) { EXPECT_EQ(i.loadDLL, (std::vector<std::string>{"a.dll"})); }},
      {"LoadDLL = { \"a.dll\"",
       true,
       {},
       [](const CIniFile& i) { EXPECT_EQ(i.loadDLL.size(), 1u); }},
      {"LoadDLL = { }", true, {}, [](const CIniFile& i) { EXPECT_TRUE(i.loadDLL.empty()); }},
      {"LoadDLL = \"a.dll\"", false, {parseError}, nullptr},
      {"VolumeValancer [ 3 ] = \"bgm\"",
       true,
       {},
       [](const CIniFile& i) {
         // Index 3 grows the table to four entries, and the skipped ones get an empty name and the
         // value -1, as does an entry whose statement gives no value. The size is asserted first
         // because the next lines index into the table. An index such as -1 or 2147483647, tried
         // below, adds nothing and raises no notice.
         ASSERT_EQ(i.volumeValancer.size(), 4u);
         EXPECT_EQ(i.volumeValancer[3].name, "bgm");
         EXPECT_EQ(i.volumeValancer[3].value, -1);
         EXPECT_EQ(i.volumeValancer[0].name, "");
         EXPECT_EQ(i.volumeValancer[0].value, -1);
       }},
      {"VolumeValancer [ 1 ] = se , 80",
       true,
       {},
       [](const CIniFile& i) {
         ASSERT_EQ(i.volumeValancer.size(), 2u);
         EXPECT_EQ(i.volumeValancer[1].name, "se");
         EXPECT_EQ(i.volumeValancer[1].value, 80);
       }},
      {"VolumeValancer [ -1 ] = x VolumeValancer [ 2147483647 ] = y",
       true,
       {},
       [](const CIniFile& i) { EXPECT_TRUE(i.volumeValancer.empty()); }},
      {"VolumeValancer [ 1 ] = se , x", false, {parseError}, nullptr},
      {"VolumeValancer = x", false, {parseError}, nullptr},
      {"gamename = \"x\" GameName = \"y\"",
       true,
       {"ＩＮＩファイルに解析不能な記号【 gamename 】が見つかりました",
        "ＩＮＩファイルに解析不能な記号【 = 】が見つかりました",
        "ＩＮＩファイルに解析不能な記号【 x 】が見つかりました"},
       [](const CIniFile& i) { EXPECT_EQ(i.gameName, "y"); }},
      {"GameName", false, {parseError}, nullptr},
      {"GameName = \"open", false, {parseError}, nullptr},
      {"GameName = \"a\" @",
       false,
       {parseFailure},
       [](const CIniFile& i) { EXPECT_EQ(i.gameName, "a"); }},
      {"GameName = \"a\" / x", false, {parseFailure}, nullptr},
      // A comment steps over a two-byte character whole: 0x81 takes the line feed as its trail
      // byte and the comment runs on; 0xA0 is a character of its own, so the comment ends.
      {"; \x81\nGameName = \"x\"\n",
       true,
       {},
       [](const CIniFile& i) { EXPECT_EQ(i.gameName, ""); }},
      {"; \xA0\nGameName = \"x\"\n",
       true,
       {},
       [](const CIniFile& i) { EXPECT_EQ(i.gameName, "x"); }},
      {"GameName = " + longWord,
       true,
       {},
       [&](const CIniFile& i) { EXPECT_EQ(i.gameName, longWord); }},
      {"GameName = \"" + longWord + "\"",
       true,
       {},
       [&](const CIniFile& i) { EXPECT_EQ(i.gameName.size(), CIniFile::kMaxTokenBytes); }},
      {"GameName = " + longWord + "a", false, {parseError}, nullptr},
      {"GameName = \"" + longWord + "a\"", false, {parseError}, nullptr},
      {longWord + "a", false, {parseFailure}, nullptr},
  };
  for (const Case& c : cases) {
    // Cut to 80 bytes to keep the trace readable for the cases built on longWord.
    SCOPED_TRACE(c.text.substr(0, 80));
    // A new reader for each case; with a shared one, a value set by an earlier case could pass for
    // a default here.
    CIniFile ini;
    const LoadOutcome outcome = LoadText(ini, dir, c.text);
    EXPECT_EQ(outcome.ok, c.ok);
    // Compared on success too, since an unknown word does not fail the load. It is reported and
    // skipped one token at a time: gamename, = and x give three notices, and the GameName
    // statement after them is still read.
    EXPECT_EQ(outcome.notices, c.notices);
    if (c.check) c.check(ini);
  }
}

// A second Load on the same reader resets nothing: single values stay unless set again and list
// items are appended, so y.dll follows x.dll at index 1 and index 2 is past the end.
TEST(HelperIniReader, LoadsAccumulate) {
  testsupport::TempDir dir;
  CIniFile ini;
  ASSERT_TRUE(LoadText(ini, dir, "GameName = A LoadDLL = { \"x.dll\" }", "one.ini").ok);
  ASSERT_TRUE(LoadText(ini, dir, "RegName = B LoadDLL = { \"y.dll\" }", "two.ini").ok);
  EXPECT_EQ(ini.gameName, "A");
  EXPECT_EQ(ini.regName, "B");
  EXPECT_STREQ(ini.GetLoadDLL(1), "y.dll");
  EXPECT_EQ(ini.GetLoadDLL(2), nullptr);
}

TEST(HelperIniReader, MissingFileShowsReadFailure) {
  testsupport::TempDir dir;
  CIniFile ini;
  // LoadText would write the file first, so Load is called directly here.
  testsupport::NoticeCapture capture;
  const std::string path = dir.engine() + "\\VarelStart.ini";
  EXPECT_FALSE(ini.Load(path));
  // Stops the test before the first notice is indexed when there is none.
  ASSERT_EQ(capture.Notices().size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(capture.Notices()[0]),
            "【 " + path + " 】の読み込みに失敗しました");
}

TEST(HelperIniReader, IncludesComeFromTheIncludingFolder) {
  testsupport::TempDir dir;
  // The include's own include is looked for beside it, in sub\, not beside the first file.
  dir.WriteFile("sub/more.inc", "GameName = \"Inner\" LoadDLL = { \"deeper.inc\", \"m.dll\" }");
  dir.WriteFile("sub/deeper.inc", "RegName = \"Deep\"");
  dir.WriteFile("deeper.inc", "RegName = \"Wrong\"");
  // A folder under an optional include's name counts as a missing include: it is skipped without a
  // notice and is not listed as a library.
  dir.MakeFolder("folder.inn");
  CIniFile ini;
  const LoadOutcome outcome = LoadText(
      ini, dir,
      "LoadDLL = { \"a.dll\", \"sub\\more.inc\", \"gone.inn\", \"folder.inn\", \"MORE.DLL\" }"
      " SaveFolder = \"After\"");
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.notices.empty());
  EXPECT_EQ(ini.gameName, "Inner");
  EXPECT_EQ(ini.regName, "Deep");
  // An include's own items take its place in the list: a.dll, then m.dll out of sub\more.inc, then
  // MORE.DLL. The include names themselves are not listed.
  EXPECT_EQ(ini.loadDLL, (std::vector<std::string>{"a.dll", "m.dll", "MORE.DLL"}));
  // Shows that the first file is read on after its includes.
  EXPECT_EQ(ini.saveFolder, "After");
}

TEST(HelperIniReader, PresentOptionalIncludeIsRead) {
  testsupport::TempDir dir;
  // The ending is given in capitals in both the file name and the item, so it must be recognised
  // without regard to case.
  dir.WriteFile("extra.INN", "ViewWidth = 320");
  CIniFile ini;
  EXPECT_TRUE(LoadText(ini, dir, "LoadDLL = { \"extra.INN\" }").ok);
  EXPECT_EQ(ini.viewWidth, 320);
}

// An include that fails also fails the LoadDLL statement naming it, so the notices come from the
// inside out: first the include's own, then the parse error of the including file.
TEST(HelperIniReader, FailedIncludeFailsTheStatement) {
  testsupport::TempDir dir;
  const std::string top = dir.engine() + "\\VarelStart.ini";
  const std::string bad = dir.engine() + "\\bad.inc";
  dir.WriteFile("bad.inc", "ViewWidth = x");
  const struct {
    std::string text;
    std::vector<std::string> notices;
  } cases[] = {
      {"LoadDLL = { \"gone.inc\" }",
       {"【 " + dir.engine() + "\\gone.inc 】の読み込みに失敗しました",
        "【 " + top + " 】解析エラー"}},
      {"LoadDLL = { \"bad.inc\" } GameName = x",
       {"【 " + bad + " 】解析エラー", "【 " + top + " 】解析エラー"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CIniFile ini;
    const LoadOutcome outcome = LoadText(ini, dir, c.text);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.notices, c.notices);
    // In the second case GameName follows the failed statement, so an empty name shows that
    // reading stopped there.
    EXPECT_EQ(ini.gameName, "");
  }
}

// A file that is still being read may not be included again. The refusal is a parse error of the
// file that names it, passed up through the including ones: a file naming itself gives one notice,
// while a and b naming each other give b's and then a's.
TEST(HelperIniReader, IncludeCyclesAreRefused) {
  testsupport::TempDir dir;
  const std::string a = dir.engine() + "\\a.inc";
  const std::string b = dir.engine() + "\\b.inc";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> notices;
  } cases[] = {
      {"self", {{"a.inc", "ViewWidth = 1 LoadDLL = { \"a.inc\" }"}}, {"【 " + a + " 】解析エラー"}},
      {"self through case",
       {{"a.inc", "ViewWidth = 1 LoadDLL = { \"A.INC\" }"}},
       {"【 " + a + " 】解析エラー"}},
      {"mutual",
       {{"a.inc", "ViewWidth = 1 LoadDLL = { \"b.inc\" }"},
        {"b.inc", "ViewHeight = 2 LoadDLL = { \"a.inc\" }"}},
       {"【 " + b + " 】解析エラー", "【 " + a + " 】解析エラー"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, text] : c.files) dir.WriteFile(name, text);
    CIniFile ini;
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(ini.Load(a));
    std::vector<std::string> notices;
    for (const std::string& n : capture.Notices())
      notices.push_back(testsupport::DecodeNoticeText(n));
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(ini.viewWidth, 1);  // values read before the failure stay
  }
}

TEST(HelperIniReader, IncludeChainStopsAtTheDepthLimit) {
  testsupport::TempDir dir;
  // A chain longer than the limit, each file naming the next: the one past the limit is not read.
  const int files = CIniFile::kMaxIncludeDepth + 3;
  for (int i = 0; i < files; ++i) {
    dir.WriteFile("f" + std::to_string(i) + ".inc", "ViewWidth = " + std::to_string(i) +
                                                        " LoadDLL = { \"f" + std::to_string(i + 1) +
                                                        ".inc\" }");
  }
  CIniFile ini;
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(ini.Load(dir.engine() + "\\f0.inc"));
  // Each file sets ViewWidth to its own number before naming the next, so the value left is the
  // number of the last file read.
  EXPECT_EQ(ini.viewWidth, CIniFile::kMaxIncludeDepth);
  // One parse error for each file that was read, f0 included, hence the limit plus one.
  EXPECT_EQ(capture.Notices().size(), size_t(CIniFile::kMaxIncludeDepth + 1));
}

TEST(HelperIniReader, IncludeNamesStayInTheFolder) {
  testsupport::TempDir dir;
  // The file exists where the names below would lead, so a refusal is due to the name and not to a
  // missing file.
  dir.WriteFile("outside.inc", "GameName = \"Outside\"");
  dir.WriteFile("in/sub/x.inc", "GameName = \"Below\"");
  const std::string top = dir.engine() + "\\in\\VarelStart.ini";
  // Covers steps upward with either slash, also after a real subfolder, a leading slash and a
  // drive letter. The .inn name matters most: a missing optional include would be skipped without
  // failing, so the name must be judged before the file is looked for.
  for (const std::string item :
       {"..\\outside.inc", "sub/../../outside.inc", "\\outside.inc", "/outside.inc",
        "Z:\\outside.inc", "..\\outside.inn", "sub\\..\\..\\outside.inc"}) {
    SCOPED_TRACE(item);
    CIniFile ini;
    const LoadOutcome outcome =
        LoadText(ini, dir, "LoadDLL = { \"" + item + "\" }", "in/VarelStart.ini");
    EXPECT_FALSE(outcome.ok);
    // The parse error stands alone, without the read failure that a missing .inc file gives.
    EXPECT_EQ(outcome.notices, std::vector<std::string>{"【 " + top + " 】解析エラー"});
    EXPECT_EQ(ini.gameName, "");
  }
  // The counterpart: a name that goes down into a subfolder is accepted from the same including
  // folder.
  CIniFile ini;
  EXPECT_TRUE(LoadText(ini, dir, "LoadDLL = { \"sub\\x.inc\" }", "in/VarelStart.ini").ok);
  EXPECT_EQ(ini.gameName, "Below");
}

}  // namespace

// The start ini: tokenizer rules, every statement, the LoadDLL list with includes, and every
// notice of the failure table, read from files written into a temporary game folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/startup_ini.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using startup::CIniFile;
using startup::CTokenFile;

using testsupport::ScopedEnv;

// Reads until ReadToken gives false, then reports why it stopped. Building the vector from
// iterators rather than from a C string keeps the bytes above 0x7F as they are and would keep zero
// bytes too.
std::vector<std::string> Tokens(const std::string& bytes, int32_t& end_state) {
  CTokenFile file;
  file.SetData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::vector<std::string> out;
  std::string token;
  while (file.ReadToken(token)) out.push_back(token);
  end_state = file.GetEndState();
  return out;
}

// ---- Tokenizer --------------------------------------------------------------------------------

struct TokenCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> tokens;
  int32_t end_state;
};

// The first byte of a token decides its kind, and the token ends at the first byte that does not
// fit that kind. So "1.2.3" gives "1.2", and the second point, which can start no token, is the
// error. In "--5" the first minus has no digit after it and stands alone, while the second begins
// "-5". Inside quotes and comments a lead byte such as 0x81 takes the next byte with it, whatever
// that byte is.
TEST(CTokenFile, SplitsTokensByTheFirstByte) {
  const TokenCase cases[] = {
      {"empty", "", {}, CTokenFile::kCleanEnd},
      {"blanks and control bytes", " \t\r\n\x01\x7F\x1F", {}, CTokenFile::kCleanEnd},
      {"word of letters and digits", "Abc12 x", {"Abc12", "x"}, CTokenFile::kCleanEnd},
      {"word stops at underscore", "Game_Name", {"Game"}, CTokenFile::kLexicalError},
      {"symbols", ",=[]{}", {",", "=", "[", "]", "{", "}"}, CTokenFile::kCleanEnd},
      {"symbols end words and numbers", "a=1,b", {"a", "=", "1", ",", "b"}, CTokenFile::kCleanEnd},
      {"number with one point", "12.5", {"12.5"}, CTokenFile::kCleanEnd},
      {"second point is a stray byte", "1.2.3", {"1.2"}, CTokenFile::kLexicalError},
      {"minus starts a number", "12-3", {"12", "-3"}, CTokenFile::kCleanEnd},
      {"lone minus", "--5", {"-", "-5"}, CTokenFile::kCleanEnd},
      {"number then letters", "12ab", {"12", "ab"}, CTokenFile::kCleanEnd},
      {"quoted text keeps blanks", "\"a b;c//d\"", {"a b;c//d"}, CTokenFile::kCleanEnd},
      {"empty quoted text", "\"\" x", {"", "x"}, CTokenFile::kCleanEnd},
      {"trail byte 0x22 inside quotes",
       "\"\x81\x22z\" w",
       {"\x81\x22z", "w"},
       CTokenFile::kCleanEnd},
      {"trail byte 0x5C inside quotes", "\"\x81\x5C\"", {"\x81\x5C"}, CTokenFile::kCleanEnd},
      {"unterminated quoted text", "a \"bc", {"a"}, CTokenFile::kLexicalError},
      {"quote closed only by a trail byte", "\"ab\x81\"", {}, CTokenFile::kLexicalError},
      {"semicolon comment", "a ; b c\nd", {"a", "d"}, CTokenFile::kCleanEnd},
      {"slash comment", "a // b c\nd", {"a", "d"}, CTokenFile::kCleanEnd},
      {"comment to end of data", "a ; b", {"a"}, CTokenFile::kCleanEnd},
      {"comment trail byte 0x0A", "; \x81\x0A b\nc", {"c"}, CTokenFile::kCleanEnd},
      {"comment ends on lead byte", "a ;\x81", {"a"}, CTokenFile::kCleanEnd},
      {"lone slash", "a / b", {"a"}, CTokenFile::kLexicalError},
      {"slash at end", "a /", {"a"}, CTokenFile::kLexicalError},
      {"high byte outside quotes", "a \xB0\xA1", {"a"}, CTokenFile::kLexicalError},
      {"other punctuation", "a .", {"a"}, CTokenFile::kLexicalError},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to a value that none of the cases expects, so the comparison below passes only if the
    // helper really reported an end.
    int32_t end_state = CTokenFile::kRunning;
    EXPECT_EQ(Tokens(c.bytes, end_state), c.tokens);
    EXPECT_EQ(end_state, c.end_state);
  }
}

TEST(CTokenFile, LexicalErrorGivesAnEmptyTokenAndRepeats) {
  CTokenFile file;
  const std::string bytes = "x _";
  file.SetData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::string token;
  ASSERT_TRUE(file.ReadToken(token));
  // The bad byte is still ahead at this point: the state changes when a read meets it, not before.
  EXPECT_EQ(file.GetEndState(), CTokenFile::kRunning);
  // Filled in first to show that a failed read clears the caller's string instead of leaving the
  // previous token in it.
  token = "stale";
  EXPECT_FALSE(file.ReadToken(token));
  EXPECT_EQ(token, "");
  EXPECT_EQ(file.GetEndState(), CTokenFile::kLexicalError);
  // The error sticks: reading again neither skips the bad byte nor turns the state into a clean
  // end.
  EXPECT_FALSE(file.ReadToken(token));
  EXPECT_EQ(file.GetEndState(), CTokenFile::kLexicalError);
}

TEST(CTokenFile, ExpectPutsBackAMismatch) {
  CTokenFile file;
  const std::string bytes = "abc = 1";
  file.SetData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // A refused Expect consumes nothing, which lets a parser try one token after another. Here "="
  // is refused, "abc" is still there for the next call, and later the refused "2" leaves the 1 for
  // ReadInt.
  EXPECT_FALSE(file.Expect("="));
  EXPECT_TRUE(file.Expect("abc"));
  EXPECT_TRUE(file.Expect("="));
  EXPECT_FALSE(file.Expect("2"));
  int32_t value = 0;
  EXPECT_TRUE(file.ReadInt(value));
  EXPECT_EQ(value, 1);
  // With no data left Expect is simply false, and the state is the clean end, not an error.
  EXPECT_FALSE(file.Expect("x"));
  EXPECT_EQ(file.GetEndState(), CTokenFile::kCleanEnd);
}

// One token is read and its leading number converted, whether or not it was quoted. "12.5" is a
// single token whose conversion stops at the point, giving 12, and "42abc" in quotes gives 42. A
// token without leading digits fails, and values beyond 32 bits are held at the nearest limit. The
// lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int.
TEST(CTokenFile, ReadIntConvertsLikePercentD) {
  const struct {
    std::string bytes;
    bool ok;
    int32_t value;
  } cases[] = {
      {"12", true, 12},
      {"12.5", true, 12},
      {"-7", true, -7},
      {"-", false, 0},
      {"\"42abc\"", true, 42},
      {"\" 8\"", true, 8},
      {"abc", false, 0},
      {"\"\"", false, 0},
      {"99999999999", true, 2147483647},
      {"-99999999999", true, -2147483647 - 1},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    CTokenFile file;
    file.SetData(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    int32_t value = 0;
    EXPECT_EQ(file.ReadInt(value), c.ok);
    // The value is compared on success alone; the test promises nothing about what a failed read
    // leaves in it.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(CTokenFile, TokenLongerThanItsBufferIsALexicalError) {
  // A token may fill the buffer except for one byte. The quotes do not count: a quoted text of
  // this length passes although it takes two more bytes in the file.
  const size_t longest = CTokenFile::kTokenBufferBytes - 1;
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"longest word", std::string(longest, 'a'), true},
      {"word one byte too long", std::string(longest + 1, 'a'), false},
      {"longest quoted text", "\"" + std::string(longest, 'q') + "\"", true},
      {"quoted text one byte too long", "\"" + std::string(longest + 1, 'q') + "\"", false},
      {"number too long", std::string(longest + 1, '7'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTokenFile file;
    file.SetData(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    std::string token;
    EXPECT_EQ(file.ReadToken(token), c.ok);
    EXPECT_EQ(token.size(), c.ok ? longest : 0u);
    // Even when the longest token uses up all the data the state is still running, because the end
    // is noticed by the next read.
    EXPECT_EQ(file.GetEndState(), c.ok ? CTokenFile::kRunning : CTokenFile::kLexicalError);
  }
}

// ---- The ini file -----------------------------------------------------------------------------

class StartupIni : public testing::Test {
 protected:
  // Writes VarelStart.ini (raw bytes) and loads it; the texts of the notices shown come back in
  // `notices`.
  bool LoadBytes(const std::string& bytes) {
    dir.WriteFile("VarelStart.ini", bytes);
    return LoadPath(path());
  }
  // The same, with the file's text given in UTF-8 and stored as engine text.
  bool Load(const std::string& utf8) { return LoadBytes(common::TextFromUtf8(utf8)); }
  // The capture is created before the load so that notices shown during it are caught, and the
  // list is cleared so that it holds those of the latest load alone. The ini object is not reset:
  // a second load in one test builds on the first, and tests that need a fresh start assign a new
  // CIniFile.
  bool LoadPath(const std::string& engine_path) {
    testsupport::NoticeCapture capture;
    const bool ok = ini.Load(engine_path);
    notices.clear();
    for (const std::string& line : capture.Notices()) {
      notices.push_back(testsupport::DecodeNoticeText(line));
    }
    return ok;
  }

  std::string path() const { return dir.engine() + "\\VarelStart.ini"; }
  std::string folder() const { return dir.engine() + "\\"; }

  // The loader has two different texts for a bad file. This one is for tokens that are readable
  // but do not form a valid statement, such as a missing "=".
  std::string ParseError() const { return "【 " + path() + " 】解析エラー"; }
  // This one is for data the tokenizer cannot read, and also for an include beyond the depth
  // limit. It takes a path because the notice names the file at fault, which may be an include.
  std::string ParseFailure(const std::string& p) const {
    return "【 " + p + " 】の解析に失敗しました";
  }
  std::string ParseFailure() const { return ParseFailure(path()); }
  static std::string Unknown(const std::string& key) {
    return "ＩＮＩファイルに解析不能な記号【 " + key + " 】が見つかりました";
  }

  // Declared ahead of the folder and the ini object, so both settings are made before those are
  // constructed and last until after they are destroyed.
  ScopedEnv sink_{"PLAYHOST_NOTICE", "stderr"};
  ScopedEnv answer_{"PLAYHOST_NOTICE_ANSWER", nullptr};
  testsupport::TempDir dir;
  CIniFile ini;
  std::vector<std::string> notices;
};

// Covers the plain settings. The format constants are not compared here; their own test checks
// them against a default object.
void ExpectDefaults(const CIniFile& ini) {
  EXPECT_EQ(ini.iniFileVersion, 1);
  EXPECT_EQ(ini.viewWidth, 800);
  EXPECT_EQ(ini.viewHeight, 600);
  EXPECT_EQ(ini.gameName, "");
  EXPECT_EQ(ini.regName, "");
  EXPECT_EQ(ini.codeName, "code.plb");
  EXPECT_EQ(ini.bootName, "TarnMutex");
  EXPECT_EQ(ini.dllFolder, "DLL");
  EXPECT_TRUE(ini.loadDll.empty());
  EXPECT_TRUE(ini.volumeInfo.empty());
  EXPECT_EQ(ini.saveFolder, "SaveData");
  EXPECT_FALSE(ini.useJoypad);
  EXPECT_EQ(ini.defaultVolumeRate, 100);
}

TEST_F(StartupIni, EmptyOrCommentOnlyFileKeepsEveryDefault) {
  const std::string files[] = {
      "",
      "; only a comment",
      "// one\n; two\r\n\t  \n// 日本語のコメント",
      // A trail byte of 0x0A inside both kinds of comment: the comment goes on to the real line
      // feed, so the statement after the 0x0A is never read.
      "; \x81\x0AViewWidth = 5\n// \x81\x0AViewHeight = 6\n",
  };
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    // A load keeps whatever it does not set, so without a new object a value from one file would
    // show up as a wrong default in the next.
    ini = CIniFile();
    EXPECT_TRUE(LoadBytes(bytes));
    EXPECT_TRUE(notices.empty());
    ExpectDefaults(ini);
  }
}

TEST_F(StartupIni, EveryStatementSetsItsField) {
  // Statements need no line of their own: ViewWidth and ViewHeight share one. MainVM, UseCD,
  // MsgSkipName, ShowSoundSettingMenu and MainSurfaceBpp have no field checked below; for them the
  // test shows that they are accepted without a notice.
  ASSERT_TRUE(
      Load("IniFileVersion = 3\n"
           "ViewWidth = 1024 ViewHeight = 768\n"
           "GameName = \"テスト ゲーム 1.0\"\n"
           "RegName = \"Soft\\Game\"\n"
           "CodeName = \"main.plb\"\n"
           "BootName = GameMutex\n"
           "DLL = \"Plugins\"\n"
           "MainVM = \"ignored.dll\"\n"
           "LoadDLL = { \"a.dll\", b }\n"
           "UseCD = 1\n"
           "VolumeValancer[1] = \"効果音\", 80\n"
           "SaveFolder = \"セーブ\"\n"
           "MsgSkipName = x\n"
           "UseJoypad = true\n"
           "ShowSoundSettingMenu = false\n"
           "MainSurfaceBpp = 32\n"
           "DefaultVolumeRate = 70\n"));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(ini.iniFileVersion, 3);
  EXPECT_EQ(ini.viewWidth, 1024);
  EXPECT_EQ(ini.viewHeight, 768);
  EXPECT_EQ(ini.gameName, common::TextFromUtf8("テスト ゲーム 1.0"));
  EXPECT_EQ(ini.regName, "Soft\\Game");
  EXPECT_EQ(ini.codeName, "main.plb");
  EXPECT_EQ(ini.bootName, "GameMutex");
  EXPECT_EQ(ini.dllFolder, "Plugins");
  EXPECT_EQ(ini.loadDll, (std::vector<std::string>{"a.dll", "b"}));
  // An assertion that stops the test, because the next lines index the list. Setting entry 1 in an
  // empty list makes two entries.
  ASSERT_EQ(ini.volumeInfo.size(), 2u);
  EXPECT_EQ(ini.volumeInfo[1].name, common::TextFromUtf8("効果音"));
  EXPECT_EQ(ini.volumeInfo[1].value, 80);
  EXPECT_EQ(ini.saveFolder, common::TextFromUtf8("セーブ"));
  EXPECT_TRUE(ini.useJoypad);
  EXPECT_EQ(ini.defaultVolumeRate, 70);

  // The same values through the interface.
  ITarnIni* face = &ini;
  EXPECT_EQ(face->GetIniFileVersion(), 3);
  EXPECT_EQ(std::string(face->GetGameName()), ini.gameName);
  EXPECT_STREQ(face->GetRegName(), "Soft\\Game");
  EXPECT_STREQ(face->GetCodeName(), "main.plb");
  EXPECT_STREQ(face->GetDLLFolder(), "Plugins");
  EXPECT_STREQ(face->GetLoadDLL(0), "a.dll");
  EXPECT_STREQ(face->GetLoadDLL(1), "b");
  // An index past the end or below zero gives a null pointer, so a caller can walk the list from 0
  // until it meets null.
  EXPECT_EQ(face->GetLoadDLL(2), nullptr);
  EXPECT_EQ(face->GetLoadDLL(-1), nullptr);
  EXPECT_EQ(std::string(face->GetSaveFolder()), ini.saveFolder);
}

TEST_F(StartupIni, QuotedTextsKeepDoubleByteCharactersWhole) {
  // Hand-laid pairs whose trail byte is '"' or '\': neither may end or split the text.
  ASSERT_TRUE(LoadBytes("GameName = \"A \x81\x22 B\"\nRegName = \"\x81\x5C\"\nSaveFolder = S"));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(ini.gameName, "A \x81\x22 B");
  // The trail byte 0x5C stands directly before the closing quote. Taken as a backslash that
  // escapes the quote, it would make the text run on into the SaveFolder statement.
  EXPECT_EQ(ini.regName, "\x81\x5C");
  EXPECT_EQ(ini.saveFolder, "S");
}

// Only the exact token "true", quoted or not, turns the option on; other spellings and 1 mean
// false and show no notice. When a key comes twice the later statement wins. Integers are stored
// as given, so a width of -3 is kept.
TEST_F(StartupIni, OptionValues) {
  const struct {
    const char* text;
    bool joypad;
    int32_t width;
  } cases[] = {
      {"UseJoypad = true", true, 800},     {"UseJoypad = True", false, 800},
      {"UseJoypad = TRUE", false, 800},    {"UseJoypad = \"true\"", true, 800},
      {"UseJoypad = 1", false, 800},       {"UseJoypad = true UseJoypad = false", false, 800},
      {"ViewWidth = 12.5", false, 12},     {"ViewWidth = -3", false, -3},
      {"ViewWidth = \"640\"", false, 640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Needed because the expected width of 800 and the joypad setting are defaults, which values
    // from the case before would hide.
    ini = CIniFile();
    EXPECT_TRUE(Load(c.text));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(ini.useJoypad, c.joypad);
    EXPECT_EQ(ini.viewWidth, c.width);
  }
}

TEST_F(StartupIni, VolumeValancerGrowsTheList) {
  ASSERT_TRUE(Load("VolumeValancer[3] = BGM\n"));
  // Index 3 makes the list four long. The entries in front of it are placeholders with an empty
  // name and the value -1, which also stands for a volume given without a number.
  ASSERT_EQ(ini.volumeInfo.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ini.volumeInfo[i].name, "");
    EXPECT_EQ(ini.volumeInfo[i].value, -1);
  }
  EXPECT_EQ(ini.volumeInfo[3].name, "BGM");
  EXPECT_EQ(ini.volumeInfo[3].value, -1);

  // A lower index fills in without shrinking; a negative one changes nothing; a later statement
  // replaces an entry whole; a huge index is ignored rather than allocating without bound.
  ASSERT_TRUE(
      Load("VolumeValancer[3] = BGM, 50\n"
           "VolumeValancer[1] = \"SE\", 25\n"
           "VolumeValancer[-1] = Neg, 5\n"
           "VolumeValancer[2000000000] = Huge, 5\n"
           "VolumeValancer[3] = Voice\n"));
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(ini.volumeInfo.size(), 4u);
  EXPECT_EQ(ini.volumeInfo[1].name, "SE");
  EXPECT_EQ(ini.volumeInfo[1].value, 25);
  EXPECT_EQ(ini.volumeInfo[0].name, "");
  EXPECT_EQ(ini.volumeInfo[3].name, "Voice");
  // The 50 from the earlier statement is gone: leaving out the number sets the value back to -1
  // instead of keeping the old one.
  EXPECT_EQ(ini.volumeInfo[3].value, -1);
}

TEST_F(StartupIni, LaterFilesKeepWhatTheyDoNotSet) {
  ASSERT_TRUE(Load("GameName = First\nCodeName = \"one.plb\"\nLoadDLL = { a }\n"));
  ASSERT_TRUE(Load("GameName = Second\nLoadDLL = { b }\n"));
  EXPECT_EQ(ini.gameName, "Second");
  EXPECT_EQ(ini.codeName, "one.plb");
  // Single values are replaced by a later file, while the entries of LoadDLL are added behind
  // those already there.
  EXPECT_EQ(ini.loadDll, (std::vector<std::string>{"a", "b"}));
}

// The end of the data closes a list as well as a brace does, and a comma may follow the last
// entry. GameName after the closing brace shows that the list ends there: read as an entry, it
// would turn up in the expected names. An absent .inn file is passed over in silence, unlike an
// absent .inc file.
TEST_F(StartupIni, LoadDllLists) {
  const struct {
    const char* name;
    const char* text;
    std::vector<std::string> dlls;
  } cases[] = {
      {"two entries in order", R"(LoadDLL = { "b.dll", "a.dll" })", {"b.dll", "a.dll"}},
      {"empty list", "LoadDLL = { } GameName = x", {}},
      {"words and numbers as entries", "LoadDLL = { Sound, 12 }", {"Sound", "12"}},
      {"trailing comma", R"(LoadDLL = { "a.dll", } GameName = x)", {"a.dll"}},
      {"not closed before the end", R"(LoadDLL = { "a.dll", "b.dll")", {"a.dll", "b.dll"}},
      {"ends after a comma", R"(LoadDLL = { "a.dll",)", {"a.dll"}},
      {"ends after the brace", "LoadDLL = {", {}},
      {"optional include that is absent", R"(LoadDLL = { a, "missing.inn", b })", {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ini = CIniFile();
    EXPECT_TRUE(Load(c.text));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(ini.loadDll, c.dlls);
  }
}

TEST_F(StartupIni, IncludesReadFromTheFolderOfTheFileThatNamesThem) {
  // The nested include names "deeper.INC": the extension is compared lower-cased, and the file
  // is looked for beside more.inc, not beside the top file.
  dir.WriteFile("sub/more.inc", R"(LoadDLL = { "b.dll", "deeper.INC" } GameName = FromInclude)");
  // Written in lower case but named as "deeper.INC", so both the extension test and the search for
  // the file have to ignore case.
  dir.WriteFile("sub/deeper.inc", R"(LoadDLL = { "c.dll" })");
  // A decoy in the top folder. If it were taken, the missing "c.dll" would give it away; the game
  // name would not, since more.inc sets its own after the include.
  dir.WriteFile("deeper.inc", "GameName = WrongFolder");
  dir.WriteFile("extra.inn", R"(SaveFolder = Saves LoadDLL = { "d.dll" })");
  ASSERT_TRUE(Load(R"(GameName = Top
LoadDLL = { "a.dll", "sub\more.inc", "z.dll", "extra.inn", "last.dll" }
CodeName = "after.plb")"));
  EXPECT_TRUE(notices.empty());
  // The entries of an include land where its name stands in the list, so b and c come between a
  // and z. The names of the include files themselves are not entries.
  EXPECT_EQ(ini.loadDll,
            (std::vector<std::string>{"a.dll", "b.dll", "c.dll", "z.dll", "d.dll", "last.dll"}));
  // The include is read in the middle of the top file, after "Top" was set, so its game name
  // replaces that one.
  EXPECT_EQ(ini.gameName, "FromInclude");
  EXPECT_EQ(ini.saveFolder, "Saves");
  // Shows that the top file is carried on with after its includes.
  EXPECT_EQ(ini.codeName, "after.plb");
}

TEST_F(StartupIni, FailureNotices) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<std::string> notices;
  };
  const std::string e = ParseError();
  const std::string f = ParseFailure();
  // An unknown key costs one token, and reading goes on with the next: "Unknown = 5" gives three
  // notices and still loads. A known key with a malformed statement stops the load with the parse
  // error. A byte that can start no token stops it with the other text, even after a good token:
  // "Game_Name" first reports the unknown key Game and then fails at the underscore. A missing
  // comma in LoadDLL has a notice of its own, which names the entry before the gap and comes
  // without a parse error.
  const Case cases[] = {
      {"unknown key with a value",
       "Unknown = 5",
       true,
       {Unknown("Unknown"), Unknown("="), Unknown("5")}},
      {"keys are case-sensitive",
       "gamename = x",
       true,
       {Unknown("gamename"), Unknown("="), Unknown("x")}},
      {"missing =", "GameName \"x\"", false, {e}},
      {"missing value at the end", "GameName =", false, {e}},
      // Any token is a value, "=" too; the "x" after it is then read as a key.
      {"value is a symbol", "GameName = = x", true, {Unknown("x")}},
      {"word for an integer", "ViewWidth = wide", false, {e}},
      {"lone minus for an integer", "ViewHeight = -", false, {e}},
      {"MainSurfaceBpp must be an integer", "MainSurfaceBpp = deep", false, {e}},
      {"missing [", "VolumeValancer 3] = a", false, {e}},
      {"missing ]", "VolumeValancer[3 = a", false, {e}},
      {"missing = after ]", "VolumeValancer[3] a", false, {e}},
      {"comma without a value", "VolumeValancer[0] = a, b", false, {e}},
      {"missing {", R"(LoadDLL = "a.dll")", false, {e}},
      {"LoadDLL missing =", R"(LoadDLL { "a.dll" })", false, {e}},
      {"missing comma",
       R"(LoadDLL = { "a.dll" "b.dll" })",
       false,
       {"ＩＮＩファイル【 " + path() + " 】\n【 a.dll 】の後に【 , 】がありません"}},
      {"underscore in a key", "Game_Name = x", false, {Unknown("Game"), f}},
      {"high byte outside quotes as key", "\xB0\xA1 = 1", false, {f}},
      {"high byte outside quotes as value", "GameName = \xB0\xA1", false, {f}},
      {"unterminated quoted text", "GameName = \"abc", false, {f}},
      {"stray byte in a LoadDLL list", R"(LoadDLL = { "a.dll", _b })", false, {f}},
      {"name with a dot outside quotes", "CodeName = main.plb", false, {f}},
      {"stray byte after a volume name", "VolumeValancer[0] = a $", false, {f}},
      {"lone slash", "GameName = x / y", false, {f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ini = CIniFile();
    EXPECT_EQ(LoadBytes(c.bytes), c.ok);
    // The whole list is compared, so a second notice for the same failure or a changed order fails
    // the case too.
    EXPECT_EQ(notices, c.notices);
  }
}

TEST_F(StartupIni, ValuesSetBeforeAFailureStaySet) {
  EXPECT_FALSE(Load(R"(GameName = Kept
LoadDLL = { "a.dll", "b.dll" "c.dll" }
SaveFolder = Never)"));
  EXPECT_EQ(ini.gameName, "Kept");
  // An entry is added before the comma behind it is looked for, so "b.dll" is kept although the
  // load fails right after it.
  EXPECT_EQ(ini.loadDll, (std::vector<std::string>{"a.dll", "b.dll"}));
  // Still the default: the statement after the failure was not reached.
  EXPECT_EQ(ini.saveFolder, "SaveData");
  EXPECT_EQ(notices, (std::vector<std::string>{"ＩＮＩファイル【 " + path() +
                                               " 】\n【 b.dll 】の後に【 , 】がありません"}));
}

TEST_F(StartupIni, MissingFile) {
  // A top file that cannot be read is a failure with a notice that differs from both parse texts,
  // and it changes no setting.
  EXPECT_FALSE(LoadPath(folder() + "Nothing.ini"));
  EXPECT_EQ(notices, (std::vector<std::string>{"【 " + folder() +
                                               "Nothing.ini 】の読み込みに失敗しました"}));
  ExpectDefaults(ini);
}

TEST_F(StartupIni, FailedIncludeShowsOnlyItsOwnNotice) {
  // The failure of an include ends the file that named it as well, but that file adds no notice.
  // "a.dll" was added before the include was tried and stays; "b.dll" and the game name are not
  // reached.
  EXPECT_FALSE(Load(R"(LoadDLL = { "a.dll", "gone.inc", "b.dll" } GameName = Never)"));
  EXPECT_EQ(notices,
            (std::vector<std::string>{"【 " + folder() + "gone.inc 】の読み込みに失敗しました"}));
  EXPECT_EQ(ini.loadDll, (std::vector<std::string>{"a.dll"}));
  EXPECT_EQ(ini.gameName, "");

  dir.WriteFile("bad.inn", "ViewWidth = wide");
  ini = CIniFile();
  // An .inn file may be absent, but once it exists it must parse: its error fails the load just
  // like that of an .inc file, and the notice names the include.
  EXPECT_FALSE(Load(R"(LoadDLL = { "bad.inn" })"));
  EXPECT_EQ(notices, (std::vector<std::string>{"【 " + folder() + "bad.inn 】解析エラー"}));
}

TEST_F(StartupIni, IncludeCycleIsRefused) {
  dir.WriteFile("self.inc", R"(LoadDLL = { "x.dll", "self.inc" })");
  // The cycle is not recognised as one; the depth limit stops it. The file reads itself again
  // until one level too many is asked for, and that refused level gives the single notice.
  EXPECT_FALSE(Load(R"(LoadDLL = { "self.inc" })"));
  EXPECT_EQ(notices, (std::vector<std::string>{ParseFailure(folder() + "self.inc")}));
  // Each level added its entry before including the next one.
  EXPECT_EQ(ini.loadDll.size(), size_t(CIniFile::kMaxIncludeDepth));
}

TEST_F(StartupIni, IncludeChainUpToTheDepthLimitLoads) {
  // c1.inc includes c2.inc ... up to the limit; the last one sets the game name.
  const int depth = CIniFile::kMaxIncludeDepth;
  // The loop writes every link but the last. The top file does not count towards the limit: c1 is
  // level 1, and the file numbered with the limit itself still loads.
  for (int i = 1; i < depth; ++i) {
    dir.WriteFile("c" + std::to_string(i) + ".inc",
                  "LoadDLL = { \"c" + std::to_string(i + 1) + ".inc\" }");
  }
  dir.WriteFile("c" + std::to_string(depth) + ".inc", "GameName = Deep");
  EXPECT_TRUE(Load(R"(LoadDLL = { "c1.inc" })"));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(ini.gameName, "Deep");

  // One level more is refused.
  dir.WriteFile("c" + std::to_string(depth) + ".inc",
                "LoadDLL = { \"c" + std::to_string(depth + 1) + ".inc\" }");
  // This file is valid and present, so the depth alone can be the reason for refusing it.
  dir.WriteFile("c" + std::to_string(depth + 1) + ".inc", "GameName = TooDeep");
  // Without a new object the name "Deep" from the first load would remain and the last check would
  // fail.
  ini = CIniFile();
  EXPECT_FALSE(Load(R"(LoadDLL = { "c1.inc" })"));
  // The notice names the file that was refused, not the one that asked for it.
  EXPECT_EQ(notices, (std::vector<std::string>{
                         ParseFailure(folder() + "c" + std::to_string(depth + 1) + ".inc")}));
  EXPECT_EQ(ini.gameName, "");
}

TEST_F(StartupIni, OverlongTokenEndsParsing) {
  // One character more than the longest token allowed. It ends the load as unreadable data and is
  // not cut short, so the name stays empty.
  EXPECT_FALSE(LoadBytes("GameName = \"" + std::string(CTokenFile::kTokenBufferBytes, 'x') + "\""));
  EXPECT_EQ(notices, (std::vector<std::string>{ParseFailure()}));
  EXPECT_EQ(ini.gameName, "");
}

// A byte map of 256 values: each byte rotated left by one.
std::string RotatedByteMap(int count = 256, int repeat = -1) {
  std::string list = "{ ";
  for (int b = 0; b < count; ++b) {
    // Rotating moves the top bit to the bottom: 1 becomes 2, 0x40 becomes 0x80 and 0x80 becomes 1.
    // As no two bytes rotate to the same value, the full list holds each value once. The entry
    // picked by repeat gets 0, which entry 0 already has: with 7, the value 14 is missing and 0
    // comes twice. The default of -1 matches no entry.
    const int value = b == repeat ? 0 : ((b << 1) | (b >> 7)) & 0xFF;
    list += (b == 0 ? "" : ", ") + std::to_string(value);
  }
  return list + " }";
}

TEST_F(StartupIni, FormatConstantsReplaceTheDefaultsOrEndTheLoad) {
  // The accepted values lie at the edges: 255 and 0 for the single bytes, 0 and 7 in
  // ExBodyRotation, 1 and 7 in DcfNameRotation. Repeats are allowed in both rotation lists, but
  // not in the byte map.
  ASSERT_TRUE(Load("ScriptMessageKey = 17\nFlatScrambleKey = 255 ZrcNameMask = 0\n"
                   "ExBodyRotation = { 0, 1, 2, 3, 4, 5, 6, 7, 0 }\n"
                   "DcfNameRotation = { 1, 1, 2, 2, 3, 3, 7, 7 }\n"
                   "XxiByteMap = " + RotatedByteMap() + "\nGameName = \"after\"\n"));
  EXPECT_TRUE(notices.empty());
  const formatconst::FormatConstants& c = ini.formatConstants;
  EXPECT_EQ(c.scriptMessageKey, 17);
  EXPECT_EQ(c.flatScrambleKey, 255);
  EXPECT_EQ(c.zrcNameMask, 0);
  EXPECT_EQ(c.exBodyRotation, (std::array<uint8_t, 9>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(c.dcfNameRotation, (std::array<uint8_t, 8>{1, 1, 2, 2, 3, 3, 7, 7}));
  // Two entries are enough to show that position is the input and the number there the output: 1
  // gives 2, and 0x80 gives 1 by the wrap of the top bit.
  EXPECT_EQ(c.xxiByteMap[1], 2);
  EXPECT_EQ(c.xxiByteMap[0x80], 1);
  EXPECT_EQ(ini.gameName, "after");

  // Out of range, a list of another length, a map with a value twice: the parse error, and the
  // constants as they were.
  const std::string malformed[] = {
      "ScriptMessageKey = 256",
      "ZrcNameMask = -1",
      "ExBodyRotation = { 0, 1, 2, 3, 4, 5, 6, 7 }",
      "ExBodyRotation = { 0, 1, 2, 3, 4, 5, 6, 7, 0, 0 }",
      "ExBodyRotation = { 0, 1, 2, 3, 4, 5, 6, 8, 0 }",
      "DcfNameRotation = { 0, 1, 2, 2, 3, 3, 7, 7 }",
      "XxiByteMap = " + RotatedByteMap(255),
      "XxiByteMap = " + RotatedByteMap(256, 7),
      "XxiByteMap = { 1 2 }",
  };
  // Most cases differ from an accepted statement in one point. ExBodyRotation fails with eight or
  // ten entries instead of nine, or with an 8 in it; DcfNameRotation fails on a leading 0, which
  // ExBodyRotation accepts; the maps have 255 entries or a repeated value. The missing comma in
  // the last case gives the general parse error, not the notice LoadDLL has for it.
  for (const std::string& text : malformed) {
    SCOPED_TRACE(text);
    ini = CIniFile();
    EXPECT_FALSE(Load(text + "\nGameName = \"after\"\n"));
    EXPECT_EQ(notices, (std::vector<std::string>{ParseError()}));
    // The statement after the bad one must not be read, so the name set there stays empty.
    EXPECT_EQ(ini.gameName, "");
    // Compared with a fresh object instead of written-out numbers, so the test still holds when a
    // default changes. It also shows that a refused list leaves none of its entries behind.
    const formatconst::FormatConstants defaults;
    EXPECT_EQ(ini.formatConstants.scriptMessageKey, defaults.scriptMessageKey);
    EXPECT_EQ(ini.formatConstants.zrcNameMask, defaults.zrcNameMask);
    EXPECT_EQ(ini.formatConstants.exBodyRotation, defaults.exBodyRotation);
    EXPECT_EQ(ini.formatConstants.dcfNameRotation, defaults.dcfNameRotation);
    EXPECT_EQ(ini.formatConstants.xxiByteMap, defaults.xxiByteMap);
  }
}

}  // namespace

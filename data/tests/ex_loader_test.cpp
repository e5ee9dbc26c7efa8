// The EX loading front end: creators, the failure notice with the collected log, the memory
// form detection, folders and text files, and reloading from files and kept images.
#include <gtest/gtest.h>

#include "data/ex_file_reader.h"
#include "data/ex_loader.h"
#include "data/tests/ex_test_images.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace exfile {
namespace {

using extest::Entry;
using extest::ExBytes;
using extest::Image;

// What the notice sink shows for a text: UTF-8, line feeds as the two characters \n, backslashes
// as \\.
std::string Shown(const std::string& utf8) {
  std::string out;
  // Going byte by byte cannot damage a Japanese character, because every byte of a multi-byte
  // UTF-8 sequence is 0x80 or above and so never equals a line feed or a backslash.
  for (char c : utf8) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

// Heads each notice that carries a log. Memory too short to be told apart gets a plain notice
// without it.
const char kFailure[] = "外部定義の解析に失敗しました。\n===== ログ =====\n";

// Copies by length and not up to a NUL, since images are full of zero bytes.
std::string AsText(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A complete image with a single int, for tests in which only the source of the bytes matters.
std::vector<uint8_t> IntImage(const char* name, int32_t value) {
  return Image(1, Entry(1, name, ExBytes().I32(value).bytes()));
}

// A missing file counts as an empty source and not as an error, so the reader is valid and
// remembers its path. That is what lets a later Reload pick the file up.
TEST(EXLoader, MissingBinaryFileGivesAnEmptyReaderThatReadsTheFileOnceThere) {
  testsupport::TempDir dir;
  const std::string path = dir.engine() + "\\code.ex";
  testsupport::NoticeCapture notices;
  IEXReader* reader = CreateEXReaderFromBinaryFile(path.c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->Exists("a"));
  EXPECT_TRUE(reader->Reload());  // still missing
  dir.WriteFile("code.ex", AsText(IntImage("a", 3)));
  EXPECT_TRUE(reader->Reload());
  EXPECT_EQ(reader->GetInt("a"), 3);
  reader->Release();
  // The capture has been active since before the reader was made, so this covers the creation and
  // both reloads.
  EXPECT_TRUE(notices.Notices().empty());
}

// A folder cannot be read as a file, and ends the same way as a missing one.
TEST(EXLoader, AFolderInPlaceOfTheBinaryFileIsAnEmptySource) {
  testsupport::TempDir dir;
  dir.MakeFolder("code.ex");
  IEXReader* reader = CreateEXReaderFromBinaryFile((dir.engine() + "\\code.ex").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetType("a"), 0);
  reader->Release();
}

// Four bytes are too few for the tag and size. The notice shows the analyser's message first and
// then the one for the whole file, all in a single notice.
TEST(EXLoader, BrokenBinaryFileShowsTheLogAndGivesNull) {
  testsupport::TempDir dir;
  dir.WriteFile("code.ex", "HEAD");
  testsupport::NoticeCapture notices;
  EXPECT_EQ(CreateEXReaderFromBinaryFile((dir.engine() + "\\code.ex").c_str()), nullptr);
  ASSERT_EQ(notices.Notices().size(), 1u);
  EXPECT_EQ(notices.Notices()[0],
            Shown(std::string(kFailure) + "外部定義ファイル\nヘッダの読み込みに失敗しました。\n"
                                          "外部定義バイナリファイルの解析に失敗しました。\n"));
}

TEST(EXLoader, ReloadReadsTheFileAgainAndRetriesAfterAFailure) {
  testsupport::TempDir dir;
  dir.WriteFile("code.ex", AsText(IntImage("a", 1)));
  // Uses the class directly instead of the creator, because the log is reached through
  // GetAnalyser, which the test needs below.
  CEXReader* reader = new CEXReader;
  ASSERT_TRUE(reader->LoadBinaryFile(dir.engine() + "\\code.ex"));
  EXPECT_EQ(reader->GetInt("a"), 1);

  // A file that breaks part-way: the definitions before the failure stay.
  dir.WriteFile("code.ex",
                AsText(Image(2, extest::Concat({Entry(1, "b", ExBytes().I32(2).bytes()),
                                                Entry(9, "c", ExBytes().I32(0).bytes())}))));
  testsupport::NoticeCapture notices;
  EXPECT_FALSE(reader->Reload());
  // A reload drops the old definitions before it reads, so a failure does not bring "a" back.
  EXPECT_FALSE(reader->Exists("a"));
  // "b" was read before "c" failed on its unknown kind, and stays usable.
  EXPECT_EQ(reader->GetInt("b"), 2);
  EXPECT_TRUE(notices.Notices().empty());  // a reload shows nothing; the log keeps the messages
  // Searches the log instead of comparing all of it, since the message for the failed value stands
  // there too.
  EXPECT_NE(reader->GetAnalyser().GetLog().GetLog().find(
                common::TextFromUtf8("外部定義バイナリファイルの解析に失敗しました。")),
            std::string::npos);

  // The failed reload did not forget the file: mended, it reads again.
  dir.WriteFile("code.ex", AsText(IntImage("a", 4)));
  EXPECT_TRUE(reader->Reload());
  EXPECT_EQ(reader->GetInt("a"), 4);
  // The partial result of the failed reload is cleared as well.
  EXPECT_FALSE(reader->Exists("b"));
  reader->Release();
}

// The bytes are taken as binary when HEAD stands at offset 0 and EXTF at offset 8, and as text
// otherwise. The choice decides which parser's messages the notice shows.
TEST(EXLoader, MemoryFormIsChosenByItsTags) {
  const auto image = IntImage("a", 6);
  {
    IEXReader* reader = CreateEXReaderFromMemory(image.data(), image.size());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetInt("a"), 6);
    reader->Release();
  }
  // Eleven bytes end inside the second tag, so the form cannot be decided. The cut at 24 leaves
  // the head of 8 + 12 bytes and only the four-byte tag of the data chunk, hence the data message.
  // The last case has HEAD but EXTG at offset 8, so it is parsed as the text "HEAD = (EXTG / 0".
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string notice;
  } cases[] = {
      {"shorter than 12",
       {'H', 'E', 'A', 'D', 1, 2, 3, 4, 'E', 'X', 'T'},
       "外部定義ファイルが不正です\n"},
      {"both tags, cut short", std::vector<uint8_t>(image.begin(), image.begin() + 24),
       std::string(kFailure) + "外部定義ファイル\nデータの読み込みに失敗しました。\n" +
           "外部定義バイナリファイルの解析に失敗しました。\n"},
      {"no EXTF tag: read as text",
       {'H', 'E', 'A', 'D', ' ', '=', ' ', '(', 'E', 'X', 'T', 'G', ' ', '/', ' ', '0'},
       std::string(kFailure) +
           "式の構文が正しくありません　【Line：1】【Name：(】【Type：TOKEN_BLOCK_DEFINE_S】\n"
           "定義の解析に失敗しました　【Line：1】【Name：HEAD】【Type：TOKEN_DATANAME】\n"
           "外部定義ファイル【バイナリ】の解析に失敗しました。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A capture for each case, so that the count below starts from nothing.
    testsupport::NoticeCapture notices;
    EXPECT_EQ(CreateEXReaderFromMemory(c.bytes.data(), c.bytes.size()), nullptr);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], Shown(c.notice));
  }
  testsupport::NoticeCapture notices;
  // A null pointer with a size that is not 0 is refused, with a notice, before any tag is looked
  // at.
  EXPECT_EQ(CreateEXReaderFromMemory(nullptr, 100), nullptr);
  EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST(EXLoader, ReloadOfMemoryDataParsesTheKeptImageAgain) {
  auto image = IntImage("a", 8);
  IEXReader* reader = CreateEXReaderFromBinary(image.data(), image.size());
  ASSERT_NE(reader, nullptr);
  image.assign(image.size(), 0);  // the reader keeps its own copy
  EXPECT_TRUE(reader->Reload());
  EXPECT_EQ(reader->GetInt("a"), 8);
  // The second reload matters because Unscramble works in place: if the first one had unscrambled
  // the kept image itself, this one would find it unreadable.
  EXPECT_TRUE(reader->Reload());
  EXPECT_EQ(reader->GetInt("a"), 8);
  reader->Release();
}

// None of the three files has a matching extension. The folder therefore counts as one without
// files, and that is a success.
TEST(EXLoader, TextFoldersReadOnlyTxtexAndTxtFiles) {
  testsupport::TempDir dir;
  dir.WriteFile("ex/a.dat", "anything");
  dir.WriteFile("ex/sub/b.TXT", "ignored: the extension compares case-sensitively");
  dir.WriteFile("ex/c.txtexx", "ignored");
  testsupport::NoticeCapture quiet;
  IEXReader* reader = CreateEXReaderFromTextFolder((dir.engine() + "\\ex").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->Reload());
  reader->Release();
  // A folder that does not exist is treated in the same way as one with nothing to read in it.
  IEXReader* missing = CreateEXReaderFromTextFolder((dir.engine() + "\\none").c_str());
  ASSERT_NE(missing, nullptr);  // a folder with no files loads nothing and succeeds
  missing->Release();
  EXPECT_TRUE(quiet.Notices().empty());

  // A text file that does not parse fails with the file's failure message after its own.
  dir.WriteFile("ex/sub/d.txtex", "#EX\nx\n");
  testsupport::NoticeCapture notices;
  EXPECT_EQ(CreateEXReaderFromTextFolder((dir.engine() + "\\ex").c_str()), nullptr);
  ASSERT_EQ(notices.Notices().size(), 1u);
  // The parser's message comes first, then the one with the full path of the file. Shown doubles
  // the backslashes of that path, as the sink does.
  EXPECT_EQ(notices.Notices()[0],
            Shown(std::string(kFailure) +
                  "定義名の後が書かれていません　【Line：2】【Name：x】【Type：TOKEN_DATANAME】\n"
                  "外部定義ファイル【" + common::TextToUtf8(dir.engine()) +
                  "\\ex\\sub\\d.txtex】の解析に失敗しました。\n"));
}

TEST(EXLoader, TextFilesAndTextInMemory) {
  testsupport::TempDir dir;
  // Both files hold the same text, which does not parse. That notes.md succeeds and defs.txt fails
  // is therefore due to the extension alone.
  dir.WriteFile("notes.md", "x");
  dir.WriteFile("defs.txt", "x");
  {
    testsupport::NoticeCapture notices;
    IEXReader* reader = CreateEXReaderFromTextFile((dir.engine() + "\\notes.md").c_str());
    ASSERT_NE(reader, nullptr);  // another extension: skipped
    EXPECT_TRUE(reader->Reload());
    reader->Release();
    EXPECT_TRUE(notices.Notices().empty());
  }
  testsupport::NoticeCapture notices;
  EXPECT_EQ(CreateEXReaderFromTextFile((dir.engine() + "\\defs.txt").c_str()), nullptr);
  const char text[] = "#EX\nint a = 1;\n";
  // The size leaves out the literal's terminating NUL, which is not part of the text.
  EXPECT_EQ(CreateEXReaderFromText(text, sizeof text - 1), nullptr);
  // One notice for each failed creation, in the order of the calls: the file first, then the text
  // in memory.
  ASSERT_EQ(notices.Notices().size(), 2u);
  EXPECT_EQ(notices.Notices()[0],
            Shown(std::string(kFailure) +
                  "定義名の後が書かれていません　【Line：1】【Name：x】【Type：TOKEN_DATANAME】\n"
                  "外部定義ファイル【" + common::TextToUtf8(dir.engine()) +
                  "\\defs.txt】の解析に失敗しました。\n"));
  // A type word cannot start a definition.
  EXPECT_EQ(notices.Notices()[1],
            Shown(std::string(kFailure) +
                  "定義データは 必ず定義名から記述してください　【Line：2】【Name：int】【Type："
                  "TOKEN_DATATYPE】\n外部定義ファイル【バイナリ】の解析に失敗しました。\n"));
}

// A text file that cannot be read is an empty text, as a missing binary file is an empty image:
// a valid reader, no notice, and a reload that reads the file once it is there.
TEST(EXLoader, UnreadableTextFileGivesAnEmptyReaderThatReadsTheFileOnceThere) {
  // Covers both extensions, and the second name also lies in a folder that does not exist yet.
  for (const char* name : {"defs.txtex", "sub\\defs.txt"}) {
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    const std::string path = dir.engine() + "\\" + name;
    testsupport::NoticeCapture notices;
    IEXReader* reader = CreateEXReaderFromTextFile(path.c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->Exists("a"));
    EXPECT_TRUE(reader->Reload());  // still missing
    EXPECT_FALSE(reader->Exists("a"));
    // WriteFile takes forward slashes for subfolders while the reader's path uses backslashes, so
    // the name is spelled again here for the same file.
    dir.WriteFile(std::string(name).find('\\') == std::string::npos ? "defs.txtex" : "sub/defs.txt",
                  "a = 3\n");
    EXPECT_TRUE(reader->Reload());
    EXPECT_EQ(reader->GetInt("a"), 3);
    reader->Release();
    EXPECT_TRUE(notices.Notices().empty());
  }
  // A folder in place of the file reads as nothing too.
  testsupport::TempDir dir;
  dir.MakeFolder("folder.txt");
  testsupport::NoticeCapture notices;
  IEXReader* reader = CreateEXReaderFromTextFile((dir.engine() + "\\folder.txt").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->Reload());
  reader->Release();
  EXPECT_TRUE(notices.Notices().empty());
}

// Reporting takes the messages out of the reader, so that a later notice does not repeat them.
TEST(EXLoader, TheNoticeTakesTheLog) {
  CEXReader* reader = new CEXReader;
  const uint8_t broken[] = {'H', 'E', 'A', 'D'};
  EXPECT_FALSE(reader->LoadBinaryMemory(broken, sizeof broken));
  // A new load does not clear the log, so the same failure now stands in it twice.
  EXPECT_FALSE(reader->LoadBinaryMemory(broken, sizeof broken));  // the log grows
  testsupport::NoticeCapture notices;
  ReportLoadFailure(reader);
  // A null reader shows nothing, which is why three calls give two notices.
  ReportLoadFailure(nullptr);
  ReportLoadFailure(reader);
  ASSERT_EQ(notices.Notices().size(), 2u);
  const std::string once =
      "外部定義ファイル\nヘッダの読み込みに失敗しました。\n外部定義バイナリファイルの解析に失敗しま"
      "した。\n";
  // The first notice holds the messages of both loads; the second, made from the emptied log, is
  // the heading alone.
  EXPECT_EQ(notices.Notices()[0], Shown(kFailure + once + once));
  EXPECT_EQ(notices.Notices()[1], Shown(kFailure));
  reader->Release();
}

}  // namespace
}  // namespace exfile

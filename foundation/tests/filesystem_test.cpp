// Files, paths and folders: path rules, the position-tracking file, whole-file reads and atomic
// writes, folder searches and listings, folder creation and deletion.
#include "foundation/filesystem.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/refused_file_calls.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using filesystem::CFile;
using filesystem::CFilePath;
using filesystem::CFindFile;
using Strings = std::vector<std::string>;

// Builds a string from byte values, so that zeros and values above 0x7F can be written without a
// literal ending early or changing its encoding.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

using testsupport::ScopedEnv;

// The base folder is one setting for the whole process. This sets it for a scope and puts the old
// value back, even when an ASSERT leaves the test early.
class ScopedBaseFolder {
 public:
  explicit ScopedBaseFolder(const std::string& path) : old_(filesystem::GetBaseFolderPath()) {
    filesystem::SetBaseFolderPath(path);
  }
  ~ScopedBaseFolder() { filesystem::SetBaseFolderPath(old_); }

 private:
  std::string old_;
};

// ---------------------------------------------------------------------------------------------

TEST(CFilePath, SeparatorRules) {
  // 乗 is 0x81 0x5C in code page 936: its second byte is '\' but it is one character.
  const std::string jou = ENGINE_TEXT("乗");
  // Pins the encoding that the cases below rely on; if the second byte were not '\', they would
  // prove nothing.
  ASSERT_EQ(jou, Bytes({0x81, 0x5C}));
  struct Case {
    std::string path;
    std::string normalized;
    std::string with_separator;
    int32_t last_separator;
    std::string folder_part;
    std::string name_part;
  };
  // Normalize drops one trailing separator but keeps the one after a drive letter, so "C:\Game\\"
  // loses one and "C:\" none. AddSeparator adds none where one already ends the path, and none to
  // an empty path. In "a\乗" the bytes are 'a', '\', 0x81, 0x5C, and the last separator is at 1,
  // not 3.
  const Case cases[] = {
      {"", "", "", -1, "", ""},
      {"C:\\", "C:\\", "C:\\", 2, "C:", ""},
      {"z:\\", "z:\\", "z:\\", 2, "z:", ""},
      {"C:\\Game\\", "C:\\Game", "C:\\Game\\", 7, "C:\\Game", ""},
      {"C:\\Game", "C:\\Game", "C:\\Game\\", 2, "C:", "Game"},
      {"C:\\Game\\\\", "C:\\Game\\", "C:\\Game\\\\", 8, "C:\\Game\\", ""},
      {"name", "name", "name\\", -1, "", "name"},
      {"1:\\", "1:", "1:\\", 2, "1:", ""},  // not a drive letter
      {"a\\" + jou, "a\\" + jou, "a\\" + jou + "\\", 1, "a", jou},
      {"a\\" + jou + "b", "a\\" + jou + "b", "a\\" + jou + "b\\", 1, "a", jou + "b"},
      {jou + "\\", jou, jou + "\\", 2, jou, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CFilePath p(c.path);
    EXPECT_EQ(p.FindLastSeparator(), c.last_separator);
    EXPECT_EQ(p.GetFolderPart(), c.folder_part);
    EXPECT_EQ(p.GetNamePart(), c.name_part);
    // Normalize and AddSeparator change the path in place, so each starts from a new copy.
    CFilePath n(c.path);
    n.Normalize();
    EXPECT_EQ(n.GetPath(), c.normalized);
    CFilePath s(c.path);
    s.AddSeparator();
    EXPECT_EQ(s.GetPath(), c.with_separator);
  }
}

TEST(CFilePath, NamedRoots) {
  {
    // The trailing separator is there on purpose: the path comes back without it.
    ScopedBaseFolder base("Z:\\Game\\");
    CFilePath p;
    p.SetBaseFolder();
    EXPECT_EQ(p.GetPath(), "Z:\\Game");
    p.SetDebugDataFirstFolder();
    EXPECT_EQ(p.GetPath(), "Z:\\Game\\DebugData\\01_First");
    p.SetDebugDataLastFolder();
    EXPECT_EQ(p.GetPath(), "Z:\\Game\\DebugData\\02_Last");
  }
  {
    // A drive root keeps its separator, so joining must not put a second one before DebugData.
    ScopedBaseFolder base("Z:\\");
    CFilePath p;
    p.SetDebugDataFirstFolder();
    EXPECT_EQ(p.GetPath(), "Z:\\DebugData\\01_First");
  }
  CFilePath module;
  module.SetModulePath();
  // rfind with position 0 tests only the start of the string, so this checks for the prefix "Z:\".
  EXPECT_EQ(module.GetPath().rfind("Z:\\", 0), 0u) << module.GetPath();
  // Holds as long as the test program is built under this name.
  EXPECT_EQ(module.GetNamePart(), "foundation_tests");
  EXPECT_TRUE(filesystem::IsExistFile(module.GetPath()));
}

TEST(CFilePath, AppDataFolderIsCreatedOrFallsBackToBase) {
  testsupport::TempDir tmp;
  ScopedBaseFolder base("Z:\\Game");
  {
    // Neither share nor data exists yet, so both levels have to be made. The variable holds a host
    // path, while the result is in the engine's spelling.
    ScopedEnv env("XDG_DATA_HOME", tmp.HostPath("share/data"));
    CFilePath p;
    p.SetAppDataFolder();
    EXPECT_EQ(p.GetPath(), tmp.engine() + "\\share\\data");
    EXPECT_TRUE(std::filesystem::is_directory(tmp.HostPath("share/data")));
  }
  {
    // A folder that cannot be made (a file stands in the way): the base folder instead.
    tmp.WriteFile("blocker", "x");
    // No folder can be made below a plain file, which forces the fallback whatever rights the user
    // has.
    ScopedEnv env("XDG_DATA_HOME", tmp.HostPath("blocker/data"));
    CFilePath p;
    p.SetAppDataFolder();
    EXPECT_EQ(p.GetPath(), "Z:\\Game");
  }
}

// ---------------------------------------------------------------------------------------------

class CFileTest : public ::testing::Test {
 protected:
  // Writes through the host path and returns the engine's spelling of the same file, so the tests
  // go through the path mapping as well.
  std::string Put(const std::string& name, const std::string& bytes) {
    tmp_.WriteFile(name, bytes);
    return tmp_.engine() + "\\" + name;
  }
  testsupport::TempDir tmp_;
};

TEST_F(CFileTest, ReadStopsExactlyAtTheEndAndAFailedReadDoesNotMove) {
  CFile f;
  ASSERT_TRUE(f.Open(Put("six.bin", Bytes({0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB}))));
  EXPECT_EQ(f.GetSize(), 6u);
  uint32_t value = 0;
  ASSERT_TRUE(f.ReadUInt(value));
  // The first byte is the lowest: 01 02 03 04 reads as 0x04030201.
  EXPECT_EQ(value, 0x04030201u);
  EXPECT_EQ(f.GetPosition(), 4u);

  uint8_t buffer[4] = {};
  // 4 + 3 = 7 is past the size of 6. The read is refused as a whole instead of delivering the 2
  // bytes that are left.
  EXPECT_FALSE(f.Read(buffer, 3));  // one past the end
  EXPECT_EQ(f.GetPosition(), 4u);
  EXPECT_FALSE(f.ReadUInt(value));
  EXPECT_EQ(value, 0x04030201u);
  EXPECT_EQ(f.GetPosition(), 4u);
  ASSERT_TRUE(f.Read(buffer, 2));  // position + n == size
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[1], 0xBB);
  EXPECT_EQ(f.GetPosition(), 6u);
  // Reading nothing succeeds at the end of an open file; after Close the same request fails.
  EXPECT_TRUE(f.Read(buffer, 0));
  EXPECT_FALSE(f.Read(buffer, 1));

  EXPECT_TRUE(f.Close());
  // Closing twice is allowed and still reports success.
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.Read(buffer, 0));
}

TEST_F(CFileTest, Strings) {
  // "ABC\0" "DEFG" "HI\0" "JK" with no terminator.
  const std::string path = Put("s.bin", std::string("ABC\0DEFGHI\0JK", 13));
  CFile f;
  ASSERT_TRUE(f.Open(path));
  std::string text = "unchanged";
  EXPECT_TRUE(f.ReadFixedString(text, 0));
  EXPECT_EQ(text, "");
  // A negative length is treated like 0: success, empty text and no movement.
  EXPECT_TRUE(f.ReadFixedString(text, -3));
  EXPECT_EQ(f.GetPosition(), 0u);
  ASSERT_TRUE(f.ReadFixedString(text, 4));
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(f.GetPosition(), 4u);
  ASSERT_TRUE(f.ReadFixedString(text, 4));  // no NUL among them: all four
  EXPECT_EQ(text, "DEFG");
  ASSERT_TRUE(f.ReadString(text));
  EXPECT_EQ(text, "HI");
  // 4 + 4 bytes, then "HI" with its NUL, make 11.
  EXPECT_EQ(f.GetPosition(), 11u);

  // Running into the end: false, text unchanged, the bytes read before stay read.
  text = "unchanged";
  EXPECT_FALSE(f.ReadString(text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(f.GetPosition(), 13u);

  ASSERT_TRUE(f.Seek(11));
  // Two bytes are left for a request of 3. The position ends at 13, so a failed string read
  // consumes what is there, while a failed Read stays where it was.
  EXPECT_FALSE(f.ReadFixedString(text, 3));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(f.GetPosition(), 13u);

  // A string longer than any internal block.
  const std::string long_text(1000, 'x');
  const std::string long_path = Put("long.bin", long_text + std::string(1, '\0') + "y");
  // Opens a second file on the same object without a Close in between.
  ASSERT_TRUE(f.Open(long_path));
  ASSERT_TRUE(f.ReadString(text));
  EXPECT_EQ(text, long_text);
  // 1000 characters and the NUL; the 'y' behind them must not be consumed, however the file is
  // read in blocks.
  EXPECT_EQ(f.GetPosition(), 1001u);
}

TEST_F(CFileTest, Seek) {
  CFile f;
  EXPECT_FALSE(f.Seek(0));  // nothing open
  ASSERT_TRUE(f.Open(Put("four.bin", "abcd")));
  struct Case {
    uint32_t pos;
    bool ok;
  };
  // A position must be below the size. In a file of 4 bytes 3 is the last valid target and 4 is
  // refused, although reading can bring the position there.
  for (const Case& c : {Case{0, true}, Case{3, true}, Case{4, false}, Case{0xFFFFFFFF, false}}) {
    SCOPED_TRACE(c.pos);
    // Starts each case from 1, so a refused seek can be seen to leave the position alone.
    ASSERT_TRUE(f.Seek(1));
    EXPECT_EQ(f.Seek(c.pos), c.ok);
    EXPECT_EQ(f.GetPosition(), c.ok ? c.pos : 1u);
  }
  char ch = 0;
  ASSERT_TRUE(f.Seek(2));
  ASSERT_TRUE(f.Read(&ch, 1));
  EXPECT_EQ(ch, 'c');

  ASSERT_TRUE(f.Open(Put("empty.bin", "")));
  EXPECT_EQ(f.GetSize(), 0u);
  // With a size of 0 no position is below the size, so even 0 is refused.
  EXPECT_FALSE(f.Seek(0));
}

TEST_F(CFileTest, CreateWritesAndOpenRefusesWhatIsNotAFile) {
  const std::string path = tmp_.engine() + "\\out.bin";
  {
    // The inner scope closes the file before its contents are checked from outside.
    CFile f;
    ASSERT_TRUE(f.Create(path));
    // A file made for writing reports this fixed value, not the number of bytes written, so
    // GetSize cannot be used to measure output.
    EXPECT_EQ(f.GetSize(), 0xFFFFFFFFu);
    EXPECT_TRUE(f.WriteUInt(0x11223344));
    // The flag decides whether a NUL follows. The sizes are 4 for the number, 3 for "ab", 2 for
    // "cd", 1 for the empty string with a NUL and 0 without, 10 in all.
    EXPECT_TRUE(f.WriteString("ab", true));
    EXPECT_TRUE(f.WriteString("cd", false));
    EXPECT_TRUE(f.WriteString("", true));
    EXPECT_TRUE(f.WriteString("", false));
    EXPECT_EQ(f.GetPosition(), 10u);
    uint8_t byte;
    EXPECT_FALSE(f.Read(&byte, 1));  // a file made for writing cannot be read
    EXPECT_EQ(f.GetPosition(), 10u);
  }
  EXPECT_EQ(tmp_.ReadFile("out.bin"), Bytes({0x44, 0x33, 0x22, 0x11, 'a', 'b', 0, 'c', 'd', 0}));

  // Create truncates an existing file.
  CFile f;
  ASSERT_TRUE(f.Create(path));
  EXPECT_TRUE(f.Close());
  // The file is already empty after Create and Close alone, with no write in between.
  EXPECT_EQ(tmp_.ReadFile("out.bin"), "");

  // A file opened for reading refuses writes and does not move.
  ASSERT_TRUE(f.Open(Put("r.bin", "abc")));
  EXPECT_FALSE(f.WriteUInt(1));
  EXPECT_EQ(f.GetPosition(), 0u);

  tmp_.MakeFolder("folder");
  EXPECT_FALSE(f.Open(tmp_.engine() + "\\folder"));
  // The file that was open before is gone too: a failed Open leaves the object closed.
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.Open(tmp_.engine() + "\\missing.bin"));
  EXPECT_FALSE(f.Open("Q:\\not\\on\\this\\host"));
  // Create makes the file only; missing folders above it are an error.
  EXPECT_FALSE(f.Create(tmp_.engine() + "\\no\\such\\folder\\x.bin"));
}

TEST_F(CFileTest, OpenRefusesAFileLargerThanFourGiB) {
  const std::string host = tmp_.HostPath("big.bin");
  {
    // Sparse: takes no space.
    std::ofstream(host).close();
    // 2^32 + 1 does not fit a 32-bit size and would be cut to 1, so the file must be refused and
    // not opened as a tiny one.
    std::filesystem::resize_file(host, (uint64_t(1) << 32) + 1);
  }
  CFile f;
  EXPECT_FALSE(f.Open(tmp_.engine() + "\\big.bin"));
  // The size query answers 0 here, the same as for a missing file.
  EXPECT_EQ(filesystem::GetFileSize(tmp_.engine() + "\\big.bin"), 0u);
  // The largest size that 32 bits can hold, and still accepted.
  std::filesystem::resize_file(host, 0xFFFFFFFFull);
  ASSERT_TRUE(f.Open(tmp_.engine() + "\\big.bin"));
  EXPECT_EQ(f.GetSize(), 0xFFFFFFFFu);
  // The last byte is at 0xFFFFFFFE, and reading it moves the position to the size. For the read
  // after that, a 32-bit sum of position + 1 would wrap to 0, yet it has to fail.
  EXPECT_TRUE(f.Seek(0xFFFFFFFEu));
  uint8_t b = 1;
  EXPECT_TRUE(f.Read(&b, 1));
  // Unwritten parts of a sparse file read as 0; b started at 1, so the byte really was stored.
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(f.Read(&b, 1));
}

// ---------------------------------------------------------------------------------------------

TEST_F(CFileTest, LoadFileToMemory) {
  IMemory* empty = filesystem::LoadFileToMemory(Put("empty.bin", ""));
  // An empty file gives an object of size 0, so null is left to mean failure.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);
  // The caller owns the returned reference and has to give it back.
  empty->Release();

  EXPECT_EQ(filesystem::LoadFileToMemory(tmp_.engine() + "\\missing.bin"), nullptr);
  tmp_.MakeFolder("folder");
  EXPECT_EQ(filesystem::LoadFileToMemory(tmp_.engine() + "\\folder"), nullptr);

  IMemory* m = filesystem::LoadFileToMemory(Put("data.bin", Bytes({0, 1, 0xFE, 0xFF})));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetSize(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m->GetData()), 4), Bytes({0, 1, 0xFE, 0xFF}));
  m->Release();

  // Filled beforehand to show that LoadFile replaces the contents instead of appending.
  std::vector<uint8_t> bytes{9, 9};
  ASSERT_TRUE(filesystem::LoadFile(tmp_.engine() + "\\data.bin", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 0xFE, 0xFF}));
  ASSERT_TRUE(filesystem::LoadFile(tmp_.engine() + "\\empty.bin", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(filesystem::LoadFile(tmp_.engine() + "\\missing.bin", bytes));
  EXPECT_EQ(filesystem::GetFileSize(tmp_.engine() + "\\data.bin"), 4u);
  // A missing file and an empty one both give 0, so this call cannot tell whether a file exists.
  EXPECT_EQ(filesystem::GetFileSize(tmp_.engine() + "\\missing.bin"), 0u);
}

TEST_F(CFileTest, PathsFromDataFindFilesWhoseCaseDiffers) {
  tmp_.WriteFile("data/bg.png", "PNG!");
  const std::string path = tmp_.engine() + "\\Data\\BG.PNG";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(filesystem::LoadFile(path, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNG!");
  EXPECT_TRUE(filesystem::IsExistFile(path));
  EXPECT_TRUE(filesystem::IsExistFolder(tmp_.engine() + "\\DATA"));
  Strings files;
  filesystem::GetFileList(tmp_.engine() + "\\DATA", files);
  // The list shows the names as they are on disk, not in the case that was asked for.
  EXPECT_EQ(files, Strings{"bg.png"});

  // A name with a character whose second byte is '\' is not split there.
  tmp_.WriteFile("乗/x.txt", "jou");
  // The folder name ends in the byte 0x5C and a real separator follows. The path must be split at
  // the second one only, and the case of X.TXT is still ignored.
  ASSERT_TRUE(filesystem::LoadFile(tmp_.engine() + "\\" + ENGINE_TEXT("乗") + "\\X.TXT", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "jou");
}

// ---------------------------------------------------------------------------------------------

TEST_F(CFileTest, SaveFileWritesAndReplaces) {
  const std::string path = tmp_.engine() + "\\save.dat";
  ASSERT_TRUE(filesystem::SaveFile(path, "first", 5));
  EXPECT_EQ(tmp_.ReadFile("save.dat"), "first");
  ASSERT_TRUE(filesystem::SaveVectorToFile(path, {'2', 'n', 'd'}));
  EXPECT_EQ(tmp_.ReadFile("save.dat"), "2nd");
  // Null data is accepted when the size is 0, and the file is emptied.
  ASSERT_TRUE(filesystem::SaveFile(path, nullptr, 0));
  EXPECT_EQ(tmp_.ReadFile("save.dat"), "");
  ASSERT_TRUE(filesystem::SaveFile(path, "x", -5));  // a negative size writes nothing
  EXPECT_EQ(tmp_.ReadFile("save.dat"), "");
  // The case-insensitive mapping finds the existing file rather than making a second one.
  ASSERT_TRUE(filesystem::SaveFile(tmp_.engine() + "\\SAVE.DAT", "upper", 5));
  EXPECT_EQ(tmp_.ReadFile("save.dat"), "upper");
  // One entry means that neither a file named SAVE.DAT nor a temporary one remains next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.host()), {}), 1);
  // Saving does not create missing folders.
  EXPECT_FALSE(filesystem::SaveFile(tmp_.engine() + "\\missing\\save.dat", "x", 1));
  EXPECT_FALSE(filesystem::SaveFile("Q:\\save.dat", "x", 1));
}

// A settings file saved at every quit is written only when its bytes differ from the file's: an
// unchanged one keeps its inode (the safe replace would make a new one), any change is written.
TEST_F(CFileTest, SaveIfChangedWritesOnlyADifferentContent) {
  struct Case {
    const char* name;
    bool exists;
    std::string held;
    std::string saved;
    // Whether the save is expected to write; it is checked by comparing inode numbers before and
    // after.
    bool written;
  };
  const Case cases[] = {
      {"the same bytes", true, "TWS-abc", "TWS-abc", false},
      {"both empty", true, "", "", false},
      {"one byte changed", true, "TWS-abc", "TWS-abd", true},
      {"shorter", true, "TWS-abc", "TWS-ab", true},
      {"longer", true, "TWS-abc", "TWS-abcd", true},
      {"now empty", true, "abc", "", true},
      {"no file yet", false, "", "abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp_.engine() + "\\setting.dat";
    // Removes what the previous case left, which the case without a file depends on.
    std::filesystem::remove(tmp_.HostPath("setting.dat"));
    ino_t before = 0;
    if (c.exists) {
      tmp_.WriteFile("setting.dat", c.held);
      struct stat st {};
      ASSERT_EQ(::stat(tmp_.HostPath("setting.dat").c_str(), &st), 0);
      // Taken after the test's own write, so a different number later can only come from the save.
      before = st.st_ino;
    }
    ASSERT_TRUE(filesystem::SaveVectorToFileIfChanged(
        path, std::vector<uint8_t>(c.saved.begin(), c.saved.end())));
    EXPECT_EQ(tmp_.ReadFile("setting.dat"), c.saved);
    struct stat st {};
    ASSERT_EQ(::stat(tmp_.HostPath("setting.dat").c_str(), &st), 0);
    // Without an earlier file there is no inode to compare, and the contents checked above are
    // enough.
    if (c.exists) {
      EXPECT_EQ(st.st_ino != before, c.written);
    }
  }
  // A folder in the file's place is never taken for the same content.
  tmp_.MakeFolder("dir.dat");
  // The contents to save are empty here, so a folder that cannot be read must not pass for an
  // empty file.
  EXPECT_FALSE(filesystem::SaveVectorToFileIfChanged(tmp_.engine() + "\\dir.dat", {}));
}

TEST_F(CFileTest, SaveFileKeepsTheOldFileWhenWritingFails) {
  const std::string path = tmp_.engine() + "\\save.dat";
  ASSERT_TRUE(filesystem::SaveFile(path, "old contents", 12));

  // The write itself fails (the file size limit is hit part-way).
  {
    // 22 bytes do not fit a limit of 4, so the failure comes in the middle of the write and not at
    // its start.
    const bool saved = testsupport::WithFileSizeLimit(
        4, [&] { return filesystem::SaveFile(path, "a much longer new text", 22); });
    EXPECT_FALSE(saved);
  }
  // Writing straight into save.dat would already have destroyed the old text by now.
  EXPECT_EQ(tmp_.ReadFile("save.dat"), "old contents");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.host()), {}), 1);

  // The target is a folder: nothing can replace it.
  tmp_.WriteFile("dir.dat/inside", "keep");
  EXPECT_FALSE(filesystem::SaveFile(tmp_.engine() + "\\dir.dat", "x", 1));
  EXPECT_EQ(tmp_.ReadFile("dir.dat/inside"), "keep");
  // Two entries are expected, save.dat and dir.dat; a third would be a leftover temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.host()), {}), 2);
}

TEST_F(CFileTest, SaveFileKeepsTheOldFileInAReadOnlyFolder) {
  // The folder takes no new entry, the file in it stays writable: the kernel refuses the new
  // entries to the superuser too, as folder permissions would not.
  // The first save here also readies what a save needs once per process (the code-page
  // converter's tables), which the child could not open.
  tmp_.MakeFolder("ro");
  const std::string path = tmp_.engine() + "\\ro\\save.dat";
  ASSERT_TRUE(filesystem::SaveFile(path, "old", 3));
  // The save runs in a child process, so the refusal does not affect this one. An empty optional
  // means that the child could not be set up, which is different from a save that returned false.
  const std::optional<bool> saved =
      testsupport::RunWithRefusedFileCalls(testsupport::FileRefusal::kReadOnlyFolders,
                                           [&] { return filesystem::SaveFile(path, "new", 3); });
  ASSERT_TRUE(saved.has_value()) << "the child could not refuse the calls";
  // The file itself is still writable, so false shows that the save needs a new folder entry and
  // does not fall back to overwriting in place.
  EXPECT_FALSE(*saved);
  EXPECT_EQ(tmp_.ReadFile("ro/save.dat"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.HostPath("ro")), {}), 1);
  // Without the refusal the same save replaces the file.
  EXPECT_TRUE(filesystem::SaveFile(path, "new", 3));
  EXPECT_EQ(tmp_.ReadFile("ro/save.dat"), "new");
}

// ---------------------------------------------------------------------------------------------

class FolderListing : public ::testing::Test {
 protected:
  // Joins a relative engine path to the temporary folder; the argument brings its own '\' between
  // levels.
  std::string E(const std::string& relative_engine) const {
    return tmp_.engine() + "\\" + relative_engine;
  }
  testsupport::TempDir tmp_;
};

TEST_F(FolderListing, FlatListsAreSortedByByteValueAndSkipHiddenFiles) {
  for (const char* name : {"b.txt", "a.txt", "B.txt", "汉.txt", "_.txt", ".hidden"})
    tmp_.WriteFile(name, "x");
  tmp_.WriteFile("😀.txt", "x");  // no spelling in the engine's code page: left out
  tmp_.MakeFolder("sub");
  tmp_.MakeFolder(".git");
  tmp_.MakeFolder("Alpha");

  Strings files;
  filesystem::GetFileList(tmp_.engine(), files);
  // By byte value 'B' is 0x42, '_' 0x5F, 'a' 0x61 and 'b' 0x62, and the lead byte of the Chinese
  // name is above 0x80. Sorting without regard to case would give a different order.
  EXPECT_EQ(files, (Strings{"B.txt", "_.txt", "a.txt", "b.txt", ENGINE_TEXT("汉.txt")}));
  // A trailing separator on the folder does not matter.
  Strings again;
  filesystem::GetFileList(tmp_.engine() + "\\", again);
  EXPECT_EQ(again, files);

  Strings folders{"stale"};
  filesystem::GetFolderList(tmp_.engine(), folders);
  // Folders whose names start with a dot are listed, while such files are left out above. The old
  // entry "stale" is gone, so the list is replaced.
  EXPECT_EQ(folders, (Strings{".git", "Alpha", "sub"}));

  // files still holds the earlier result, so this shows that a missing folder empties the list.
  filesystem::GetFileList(E("missing"), files);
  EXPECT_TRUE(files.empty());
  filesystem::GetFolderList(E("missing"), folders);
  EXPECT_TRUE(folders.empty());
}

TEST_F(FolderListing, RecursiveOrder) {
  tmp_.WriteFile("A/a.txt", "x");
  tmp_.WriteFile("A/B/b.txt", "x");
  tmp_.WriteFile("A/B/.hidden", "x");
  tmp_.WriteFile("C/c.txt", "x");
  tmp_.WriteFile("z.txt", "x");
  tmp_.MakeFolder("C/.cache");
  tmp_.WriteFile("乗/j.txt", "x");
  const std::string jou = ENGINE_TEXT("乗");

  Strings files;
  filesystem::GetFileListRecursive(E("A"), files);
  // Files in the subfolders come first and the folder's own files last, so B\b.txt stands before
  // a.txt.
  EXPECT_EQ(files, (Strings{E("A\\B\\b.txt"), E("A\\a.txt")}));

  Strings folders;
  filesystem::GetFolderListRecursive(tmp_.engine(), folders);
  // A parent stands directly before its own subfolders, and each level is sorted by byte value.
  EXPECT_EQ(folders, (Strings{E("A"), E("A\\B"), E("C"), E("C\\.cache"), E(jou)}));

  filesystem::GetFileListRecursive(tmp_.engine() + "\\", files);  // no doubled separator
  // The walk takes the folders in the order of the recursive folder list and adds the files of
  // each, then those of the starting folder. That gives A, A\B, C and 乗, with z.txt at the end. It
  // is also why a.txt precedes B\b.txt here but follows it when the walk starts at A.
  EXPECT_EQ(files, (Strings{E("A\\a.txt"), E("A\\B\\b.txt"), E("C\\c.txt"), E(jou + "\\j.txt"),
                            E("z.txt")}));

  filesystem::GetFileListRecursive(E("missing"), files);
  EXPECT_TRUE(files.empty());
}

TEST_F(FolderListing, FindFilePatterns) {
  for (const char* name : {"a.txt", "B.TXT", "ab.txt", "汉.txt", "readme", ".hidden.txt"})
    tmp_.WriteFile(name, "x");
  tmp_.MakeFolder("dir.txt");

  // Runs a full search with an object of its own: FindFirst delivers the first name, and FindNext
  // the others until it returns false.
  auto find_all = [&](const std::string& pattern) {
    Strings names;
    CFindFile find;
    std::string name;
    for (bool more = find.FindFirst(tmp_.engine() + "\\" + pattern, name); more;
         more = find.FindNext(name))
      names.push_back(name);
    return names;
  };
  const std::string han = ENGINE_TEXT("汉.txt");
  // Unlike the file lists, a search also returns folders and hidden names; the entries "." and
  // ".." do not appear.
  EXPECT_EQ(find_all("*"),
            (Strings{".hidden.txt", "B.TXT", "a.txt", "ab.txt", "dir.txt", "readme", han}));
  // "*.*" also matches "readme", which has no dot, as it does on Windows.
  EXPECT_EQ(find_all("*.*"), find_all("*"));
  EXPECT_EQ(find_all("*.TXT"),
            (Strings{".hidden.txt", "B.TXT", "a.txt", "ab.txt", "dir.txt", han}));
  // "ab.txt" is left out because '?' stands for exactly one character, and the two bytes of the
  // Chinese one count as one.
  EXPECT_EQ(find_all("?.txt"), (Strings{"B.TXT", "a.txt", han}));  // one double-byte character
  EXPECT_EQ(find_all("A*"), (Strings{"a.txt", "ab.txt"}));
  EXPECT_EQ(find_all("*e*d*"), Strings{"readme"});  // needs the star to give back
  EXPECT_EQ(find_all("a*t"), (Strings{"a.txt", "ab.txt"}));
  EXPECT_EQ(find_all("README"), Strings{"readme"});
  EXPECT_EQ(find_all("nothing*"), Strings{});
  // The path then ends in a separator and names no entry, so nothing is found.
  EXPECT_EQ(find_all(""), Strings{});

  CFindFile find;
  std::string name;
  ASSERT_TRUE(find.FindFirst(tmp_.engine() + "\\dir*", name));
  // IsFolder and IsHiddenOrSystem describe the entry found last, so each pair of checks follows
  // its own FindFirst.
  EXPECT_TRUE(find.IsFolder());
  EXPECT_FALSE(find.IsHiddenOrSystem());
  // The same object starts a new search without a Close.
  ASSERT_TRUE(find.FindFirst(tmp_.engine() + "\\.h*", name));
  EXPECT_FALSE(find.IsFolder());
  EXPECT_TRUE(find.IsHiddenOrSystem());
  EXPECT_FALSE(find.FindNext(name));
  EXPECT_TRUE(find.Close());
  // A closed search has no next entry and reports that instead of continuing.
  EXPECT_FALSE(find.FindNext(name));
  EXPECT_FALSE(find.FindFirst(tmp_.engine() + "\\missing\\*", name));
}

TEST_F(FolderListing, ExistenceTestsNameOneEntryExactly) {
  tmp_.WriteFile("save1.dat", "x");
  tmp_.WriteFile("Folder/f.txt", "x");
  struct Case {
    std::string path;
    bool file;
    bool folder;
  };
  // '*' and '?' are compared as ordinary characters here, so "save*" does not find save1.dat,
  // though a search with that pattern would. Case is still ignored.
  const Case cases[] = {
      {"save1.dat", true, false},     {"SAVE1.DAT", true, false}, {"save*", false, false},
      {"save?.dat", false, false},    {"*", false, false},        {"*.dat", false, false},
      {"Folder", false, true},        {"FOLDER", false, true},    {"Fold*", false, false},
      {"folder\\F.TXT", true, false}, {"missing", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(filesystem::IsExistFile(E(c.path)), c.file);
    EXPECT_EQ(filesystem::IsExistFolder(E(c.path)), c.folder);
  }
  // A name that really holds '*' is found as itself.
  tmp_.WriteFile("save*", "x");
  EXPECT_TRUE(filesystem::IsExistFile(E("save*")));
  // The file that is literally named "save*" must not switch pattern matching on for other names.
  EXPECT_FALSE(filesystem::IsExistFile(E("save?.dat")));
  EXPECT_FALSE(filesystem::IsExistFile(""));
  EXPECT_FALSE(filesystem::IsExistFolder(""));
}

TEST_F(FolderListing, CreateFolderRecursive) {
  tmp_.WriteFile("existing/file.txt", "x");
  // Making an entry in a folder changes the folder's write time, so an equal time shows that
  // nothing was created in it, even briefly.
  const auto before = std::filesystem::last_write_time(tmp_.HostPath("existing"));
  EXPECT_TRUE(filesystem::CreateFolderRecursive(E("existing")));
  EXPECT_EQ(std::filesystem::last_write_time(tmp_.HostPath("existing")), before);

  EXPECT_TRUE(filesystem::CreateFolderRecursive(E("new\\deeper\\deepest")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.HostPath("new/deeper/deepest")));
  // Case-insensitive: "EXISTING" is the folder that is there.
  EXPECT_TRUE(filesystem::CreateFolderRecursive(E("EXISTING\\sub")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.HostPath("existing/sub")));
  EXPECT_TRUE(filesystem::CreateFolderRecursive(E("trailing\\")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.HostPath("trailing")));

  EXPECT_TRUE(filesystem::CreateFolderRecursive("X:\\"));
  EXPECT_TRUE(filesystem::CreateFolderRecursive("Z:\\"));
  // A file in the middle of the path stops the creation; it is not replaced by a folder.
  EXPECT_FALSE(filesystem::CreateFolderRecursive(E("existing\\file.txt\\sub")));
  EXPECT_FALSE(filesystem::CreateFolderRecursive("X:\\Game"));  // not on this host
}

// A tree with links that point out of it: listings neither follow them nor show what lies behind
// them, and deleting the tree leaves everything outside untouched.
TEST_F(FolderListing, SymbolicLinksAreNeverFollowed) {
  tmp_.WriteFile("outside/secret.txt", "keep");
  tmp_.WriteFile("outside/sub/deep.txt", "keep");
  tmp_.WriteFile("loose.txt", "keep");
  tmp_.WriteFile("tree/a.txt", "x");
  tmp_.WriteFile("tree/sub/b.txt", "x");
  namespace fs = std::filesystem;
  // Four kinds of link are tested: to a folder at the top, to a folder one level down, to a file,
  // and to a target that does not exist.
  fs::create_directory_symlink(tmp_.HostPath("outside"), tmp_.HostPath("tree/linked"));
  fs::create_directory_symlink(tmp_.HostPath("outside"), tmp_.HostPath("tree/sub/linked2"));
  fs::create_symlink(tmp_.HostPath("loose.txt"), tmp_.HostPath("tree/sub/file_link.txt"));
  fs::create_symlink(tmp_.HostPath("nowhere"), tmp_.HostPath("tree/dangling"));

  Strings folders, files;
  filesystem::GetFolderListRecursive(E("tree"), folders);
  // Neither linked nor linked2 is listed, nor is the sub folder that lies behind them.
  EXPECT_EQ(folders, Strings{E("tree\\sub")});
  filesystem::GetFileListRecursive(E("tree"), files);
  // file_link.txt is missing although its target is a real file: the entry itself counts, not what
  // it leads to.
  EXPECT_EQ(files, (Strings{E("tree\\sub\\b.txt"), E("tree\\a.txt")}));

  EXPECT_TRUE(filesystem::DeleteFolderRecursive(E("tree")));
  // symlink_status looks at the entry itself. A plain exists() follows links and would call one
  // with a missing target absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_.HostPath("tree"))));
  EXPECT_EQ(tmp_.ReadFile("outside/secret.txt"), "keep");
  EXPECT_EQ(tmp_.ReadFile("outside/sub/deep.txt"), "keep");
  EXPECT_EQ(tmp_.ReadFile("loose.txt"), "keep");

  // A path that is itself a link loses the link only.
  fs::create_directory_symlink(tmp_.HostPath("outside"), tmp_.HostPath("alias"));
  // The name is matched without regard to case before the link is removed.
  EXPECT_TRUE(filesystem::DeleteFolderRecursive(E("ALIAS")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_.HostPath("alias"))));
  EXPECT_EQ(tmp_.ReadFile("outside/secret.txt"), "keep");

  EXPECT_FALSE(filesystem::DeleteFolderRecursive(E("missing")));
  EXPECT_FALSE(filesystem::DeleteFolderRecursive(E("loose.txt")));  // not a folder
  EXPECT_EQ(tmp_.ReadFile("loose.txt"), "keep");
  // A drive root is refused, so a path cut short by mistake cannot start deleting from the top.
  EXPECT_FALSE(filesystem::DeleteFolderRecursive("Z:\\"));
}

}  // namespace

namespace {

// One file goes, found whatever its case; a folder or a missing name is refused; a link is
// removed as a link and its target stays.
TEST_F(FolderListing, DeleteFileRemovesOneFileOnly) {
  namespace fs = std::filesystem;
  tmp_.WriteFile("SystemSuspend.tsd", "x");
  tmp_.MakeFolder("Folder.tsd");
  tmp_.WriteFile("target.txt", "keep");
  fs::create_symlink(tmp_.HostPath("target.txt"), tmp_.HostPath("link.txt"));

  // The file was made as SystemSuspend.tsd, so it can only be found by ignoring case.
  EXPECT_TRUE(filesystem::DeleteFile(E("systemsuspend.TSD")));
  EXPECT_FALSE(fs::exists(tmp_.HostPath("SystemSuspend.tsd")));
  // The exact name fails now because the file is gone; deleting twice is reported as a failure.
  EXPECT_FALSE(filesystem::DeleteFile(E("SystemSuspend.tsd")));
  EXPECT_FALSE(filesystem::DeleteFile(E("Folder.tsd")));
  EXPECT_TRUE(fs::is_directory(tmp_.HostPath("Folder.tsd")));
  EXPECT_TRUE(filesystem::DeleteFile(E("link.txt")));
  // Asks about the link itself, since following it would test target.txt instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_.HostPath("link.txt"))));
  EXPECT_EQ(tmp_.ReadFile("target.txt"), "keep");
}

}  // namespace

// The FileOperation library on temporary folder trees: existence tests, copies with the
// destination first, deletions, file times and sizes, folder creation and tree deletion (which
// never goes through a symbolic link), and listings filled into a script's array of texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "host/file_operation_library.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeRefArrayString;
using brelvm::kTypeRefInt;
using brelvm::kTypeString;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// Stored in the result before a call. It differs from both 0 and 1, so a test can tell an answer
// from a result that was not written.
constexpr uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;

// GoogleTest builds a new fixture for each test, so every test starts with its own dir_ and sees
// no files from another one.
class FileOperation : public ::testing::Test {
 protected:
  // Builds the path as a script would pass it, with backslashes throughout: "tree/a.txt" becomes
  // the engine folder followed by "\tree\a.txt". Direct checks on disk use dir_.HostPath instead.
  std::string Path(const std::string& relative) const {
    std::string path = dir_.engine() + "\\" + relative;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }
  bool Exists(const std::string& relative) const {
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing. The link tests need this to prove that the link was removed.
    std::error_code error;
    return std::filesystem::symlink_status(dir_.HostPath(relative), error).type() !=
           std::filesystem::file_type::not_found;
  }
  // Calls a function with texts and int outputs; returns the stored result (or the sentinel).
  uint64_t Call(int32_t function, const std::vector<std::string>& texts,
                std::vector<int32_t>* outputs = nullptr) {
    std::vector<Text> holders;
    // The arguments hold the addresses of the elements in holders. Without the reserve, a growing
    // vector would move the texts and leave the earlier arguments pointing at freed memory.
    holders.reserve(texts.size());
    std::vector<uint64_t> args;
    for (const std::string& t : texts) {
      holders.emplace_back(t);
      args.push_back(hll::FromPointer(&holders.back()));
    }
    // Outputs follow the texts in the argument list and point straight into the caller's vector,
    // so the function's values show up there after the call. The vector must not be resized in
    // between.
    if (outputs != nullptr) {
      for (int32_t& out : *outputs) args.push_back(hll::FromPointer(&out));
    }
    // Fills the unused slots with zero up to the same length of 26 that the tests calling the
    // dispatcher directly use.
    args.resize(26, 0);
    uint64_t result = kSentinel;
    EXPECT_TRUE(FileOperation_Dispatch(function, args.data(), &result));
    return result;
  }

  testsupport::TempDir dir_;
};

TEST_F(FileOperation, ExistenceTestsTellFilesFromFolders) {
  dir_.WriteFile("file.txt", "x");
  dir_.MakeFolder("folder");
  struct Case {
    const char* path;
    uint64_t file, folder;
  };
  // A trailing backslash still names the folder, and "FILE.TXT" finds "file.txt", so the lookup
  // ignores letter case. No row answers 1 to both questions.
  for (const Case& c : {Case{"file.txt", 1, 0}, Case{"folder", 0, 1}, Case{"folder\\", 0, 1},
                        Case{"missing", 0, 0}, Case{"FILE.TXT", 1, 0}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Call(0, {Path(c.path)}), c.file);
    EXPECT_EQ(Call(7, {Path(c.path)}), c.folder);
  }
}

TEST_F(FileOperation, UnknownFunctionNumbersLeaveTheResultUntouched) {
  // The library's functions are numbered 0 to 11, so 12 is the first number past the end. An
  // unknown number is reported by the dispatcher's return value and not through the result.
  for (int32_t unknown : {12, -1, 100}) {
    uint64_t args[26] = {};
    uint64_t result = kSentinel;
    EXPECT_FALSE(FileOperation_Dispatch(unknown, args, &result));
    EXPECT_EQ(result, kSentinel);
  }
}

TEST_F(FileOperation, CopyTakesTheDestinationFirstAndReplacesIt) {
  // The explicit length of 8 keeps the zero byte and the "data" behind it; without it the string
  // would end after "new". The old target is longer than the source, so leftover bytes would show
  // if the copy did not shorten the file.
  dir_.WriteFile("source.bin", std::string("new\0data", 8));
  dir_.WriteFile("target.bin", "old contents that are longer");
  EXPECT_EQ(Call(2, {Path("target.bin"), Path("source.bin")}), 1u);
  EXPECT_EQ(dir_.ReadFile("target.bin"), std::string("new\0data", 8));
  EXPECT_EQ(dir_.ReadFile("source.bin"), std::string("new\0data", 8));
  EXPECT_EQ(Call(2, {Path("fresh.bin"), Path("source.bin")}), 1u);
  EXPECT_EQ(dir_.ReadFile("fresh.bin"), std::string("new\0data", 8));

  dir_.MakeFolder("folder");
  // A copy that fails for want of a source must not leave an empty destination behind.
  EXPECT_EQ(Call(2, {Path("other.bin"), Path("missing.bin")}), 0u);
  EXPECT_FALSE(Exists("other.bin"));
  EXPECT_EQ(Call(2, {Path("other.bin"), Path("folder")}), 0u);
  EXPECT_EQ(Call(2, {Path("folder"), Path("source.bin")}), 0u);  // a folder is not replaced
  EXPECT_TRUE(std::filesystem::is_directory(dir_.HostPath("folder")));
}

TEST_F(FileOperation, DeleteFileRemovesFilesOnly) {
  dir_.WriteFile("a.txt", "a");
  dir_.MakeFolder("folder");
  EXPECT_EQ(Call(1, {Path("a.txt")}), 1u);
  EXPECT_FALSE(Exists("a.txt"));
  // The file is already gone, so a second deletion answers 0, as does a folder given in place of a
  // file.
  EXPECT_EQ(Call(1, {Path("a.txt")}), 0u);
  EXPECT_EQ(Call(1, {Path("folder")}), 0u);
  EXPECT_TRUE(Exists("folder"));
}

TEST_F(FileOperation, FileTimesAreLocalCalendarFields) {
  dir_.WriteFile("dated.txt", "x");
  // 2021-03-14 15:09:26 local time, a Sunday; access a day later.
  struct tm written {};
  // struct tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021. The library
  // reports plain calendar numbers, hence 2021 and 3 in the expected lists.
  written.tm_year = 121;
  written.tm_mon = 2;
  written.tm_mday = 14;
  written.tm_hour = 15;
  written.tm_min = 9;
  written.tm_sec = 26;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  written.tm_isdst = -1;
  const time_t write_time = mktime(&written);
  // utimensat takes the access time first and the write time second. Setting them 86400 seconds,
  // or one day, apart shows whether functions 4 and 5 read the right one.
  const timespec times[2] = {{write_time + 86400, 0}, {write_time, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.HostPath("dated.txt").c_str(), times, 0), 0);

  // The seven outputs are year, month, day, weekday, hour, minute and second. The starting value
  // of 99 fits none of the expected fields, so one that was not written would stand out.
  std::vector<int32_t> out(7, 99);
  EXPECT_EQ(Call(5, {Path("dated.txt")}, &out), 1u);
  // The fourth value is the weekday, counted from Sunday as 0; the access time a day later gives 1
  // for Monday.
  EXPECT_EQ(out, (std::vector<int32_t>{2021, 3, 14, 0, 15, 9, 26}));
  out.assign(7, 99);
  EXPECT_EQ(Call(4, {Path("dated.txt")}, &out), 1u);
  EXPECT_EQ(out, (std::vector<int32_t>{2021, 3, 15, 1, 15, 9, 26}));

  // The creation time lies between the moments before and after the file was made.
  const time_t before = time(nullptr);
  dir_.WriteFile("new.txt", "x");
  const time_t after = time(nullptr);
  out.assign(7, 99);
  EXPECT_EQ(Call(3, {Path("new.txt")}, &out), 1u);
  struct tm created {};
  // Reverses the conversion: 1900 comes off the year and 1 off the month before mktime turns the
  // fields back into seconds. out[3] is skipped because mktime works out the weekday itself.
  created.tm_year = out[0] - 1900;
  created.tm_mon = out[1] - 1;
  created.tm_mday = out[2];
  created.tm_hour = out[4];
  created.tm_min = out[5];
  created.tm_sec = out[6];
  created.tm_isdst = -1;
  const time_t creation = mktime(&created);
  // A second of slack on either side allows for the fields holding whole seconds and for small
  // differences between the file's timestamp and time().
  EXPECT_GE(creation, before - 1);
  EXPECT_LE(creation, after + 1);
  // mktime has filled in tm_wday from the date, which gives a weekday to compare with that does
  // not come from the library.
  EXPECT_EQ(out[3], created.tm_wday);

  dir_.MakeFolder("folder");
  for (int32_t function : {3, 4, 5}) {
    for (const char* path : {"missing.txt", "folder"}) {
      SCOPED_TRACE(path);
      out.assign(7, 99);
      EXPECT_EQ(Call(function, {Path(path)}, &out), 0u);
      // Failure clears all seven outputs, so a script never sees stale values. Folders are refused
      // just like missing files.
      EXPECT_EQ(out, std::vector<int32_t>(7, 0));
    }
  }
}

TEST_F(FileOperation, FileSizeOfFilesOnly) {
  dir_.WriteFile("five.txt", "12345");
  dir_.WriteFile("empty.txt", "");
  dir_.MakeFolder("folder");
  struct Case {
    const char* path;
    uint64_t result;
    int32_t size;
  };
  for (const Case& c : {Case{"five.txt", 1, 5}, Case{"empty.txt", 1, 0}, Case{"folder", 0, 0},
                        Case{"missing", 0, 0}}) {
    SCOPED_TRACE(c.path);
    // The 77 must be overwritten in every case. An empty file and a failure both give size 0, so
    // only the result tells them apart.
    std::vector<int32_t> out = {77};
    EXPECT_EQ(Call(6, {Path(c.path)}, &out), c.result);
    EXPECT_EQ(out[0], c.size);
  }
}

TEST_F(FileOperation, CreateFolderMakesEveryLevelAndAcceptsAnExistingOne) {
  EXPECT_EQ(Call(8, {Path("a\\b\\c\\")}), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.HostPath("a/b/c")));
  // Asking for a folder that is already there counts as success, with or without a trailing
  // backslash on the path.
  EXPECT_EQ(Call(8, {Path("a\\b\\c\\")}), 1u);
  EXPECT_EQ(Call(8, {Path("a\\b\\d")}), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.HostPath("a/b/d")));
  dir_.WriteFile("blocker", "x");
  // A file stands where a folder is needed: first as a parent in the path, then as the final name
  // itself. Both fail.
  EXPECT_EQ(Call(8, {Path("blocker\\sub")}), 0u);
  EXPECT_EQ(Call(8, {Path("blocker")}), 0u);
}

TEST_F(FileOperation, DeleteFolderRemovesAWholeTree) {
  dir_.WriteFile("tree/top.txt", "1");
  dir_.WriteFile("tree/one/mid.txt", "2");
  dir_.WriteFile("tree/one/two/deep.txt", "3");
  // An empty subfolder and one whose name starts with a dot must not stop the deletion. A file
  // with such a name does, as the next test shows.
  dir_.MakeFolder("tree/one/empty");
  dir_.MakeFolder("tree/.hiddenfolder");
  EXPECT_EQ(Call(9, {Path("tree")}), 1u);
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(Call(9, {Path("tree")}), 0u);
  dir_.WriteFile("file.txt", "x");
  // A plain file is not accepted as a folder and must survive the call.
  EXPECT_EQ(Call(9, {Path("file.txt")}), 0u);
  EXPECT_TRUE(Exists("file.txt"));
}

TEST_F(FileOperation, DeleteFolderStopsAtAHiddenFileAfterDeletingTheRest) {
  dir_.WriteFile("tree/a.txt", "1");
  dir_.WriteFile("tree/sub/b.txt", "2");
  dir_.WriteFile("tree/.hidden", "3");
  // The result is 0, yet the deletion is not undone: a.txt and the whole of sub are gone, while
  // the hidden file and the folder holding it remain. A caller must not read 0 as "nothing
  // changed".
  EXPECT_EQ(Call(9, {Path("tree")}), 0u);
  EXPECT_FALSE(Exists("tree/a.txt"));
  EXPECT_FALSE(Exists("tree/sub"));
  EXPECT_EQ(dir_.ReadFile("tree/.hidden"), "3");
}

TEST_F(FileOperation, DeleteFolderRemovesLinksWithoutEnteringThem) {
  dir_.WriteFile("outside/keep.txt", "keep");
  dir_.MakeFolder("outside/inner");
  dir_.WriteFile("tree/a.txt", "1");
  // Both links lead out of the tree. If the deletion followed them, outside/keep.txt or
  // outside/inner would disappear, which the checks after the call would catch.
  std::filesystem::create_directory_symlink(dir_.HostPath("outside"), dir_.HostPath("tree/link"));
  std::filesystem::create_symlink(dir_.HostPath("outside/keep.txt"),
                                  dir_.HostPath("tree/filelink"));
  EXPECT_EQ(Call(9, {Path("tree")}), 1u);
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(dir_.ReadFile("outside/keep.txt"), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.HostPath("outside/inner")));

  // A link given as the folder itself loses only the link.
  std::filesystem::create_directory_symlink(dir_.HostPath("outside"), dir_.HostPath("top"));
  EXPECT_EQ(Call(9, {Path("top")}), 1u);
  EXPECT_FALSE(Exists("top"));
  EXPECT_EQ(dir_.ReadFile("outside/keep.txt"), "keep");
}

// ---- listings through an assembled script ------------------------------------------------------

class FileOperationScript : public FileOperation {
 protected:
  // The scripts reach the functions by library name, so the library has to be registered before
  // any of them runs. GoogleTest calls SetUp after the fixture's members are built, so saved_
  // already exists at this point.
  void SetUp() override { ASSERT_TRUE(RegisterFileOperationLibrary()); }

  // result global <- function(folder, array global), once per call.
  struct ListCall {
    const char* result;
    const char* function;
    std::string folder;
    const char* array;
  };
  // Builds a script whose main makes the listed calls in order and then returns 0. Each call
  // stores its answer in its own result global, which the test reads once the script has run.
  static scriptasm::Program Program(const std::vector<ListCall>& calls) {
    scriptasm::Program p;
    // The whole table in its order: the script calls a function by its place in it.
    std::vector<scriptasm::LibraryParameter> time = {{"path", kTypeString}};
    for (const char* field : {"year", "month", "day", "week", "hour", "minute", "second"}) {
      time.push_back({field, kTypeRefInt});
    }
    // Changing this order would make the script call other functions: CopyFile must stay at 2, and
    // the two listings at 10 and 11, to match the numbers the dispatcher uses.
    p.Library("FileOperation")
        .Function("ExistFile", kTypeBool, {{"path", kTypeString}})
        .Function("DeleteFile", kTypeBool, {{"path", kTypeString}})
        .Function("CopyFile", kTypeBool, {{"destination", kTypeString}, {"source", kTypeString}})
        .Function("GetCreationTime", kTypeBool, time)
        .Function("GetLastAccessTime", kTypeBool, time)
        .Function("GetLastWriteTime", kTypeBool, time)
        .Function("GetFileSize", kTypeBool, {{"path", kTypeString}, {"size", kTypeRefInt}})
        .Function("ExistFolder", kTypeBool, {{"path", kTypeString}})
        .Function("CreateFolder", kTypeBool, {{"path", kTypeString}})
        .Function("DeleteFolder", kTypeBool, {{"path", kTypeString}})
        .Function("GetFileList", kTypeBool,
                  {{"folder", kTypeString}, {"names", kTypeRefArrayString}})
        .Function("GetFolderList", kTypeBool,
                  {{"folder", kTypeString}, {"names", kTypeRefArrayString}});
    auto& f = p.Function("main", kTypeInt);
    std::set<std::string> arrays;
    for (const ListCall& call : calls) {
      p.Global(call.result, kTypeInt).Init(77);
      // Two calls may name the same array, as "reused" does below. insert reports true only for
      // the first of them, so the global is declared once. Result names have no such check and
      // must be unique.
      if (arrays.insert(call.array).second) p.Global(call.array, brelvm::kTypeArrayString, 1);
    }
    for (const ListCall& call : calls) {
      // The result global goes on the stack first so that it lies beneath the call's answer when
      // ASSIGN runs. The folder text and the array reference follow in the order of the declared
      // parameters, and POP clears what ASSIGN leaves behind.
      f.PushGlobal(call.result).Emit("S_PUSH", call.folder).PushGlobal(call.array).Emit("REF");
      f.Emit("CALLHLL", "FileOperation", call.function);
      f.Emit("ASSIGN").Emit("POP");
    }
    f.Emit("PUSH", 0).Emit("RETURN");
    return p;
  }

  brelvm::testing::SavedBuiltinRegistration saved_{"FileOperation"};
};

TEST_F(FileOperationScript, ListingsAreSortedByByteValueAndReplaceTheArray) {
  dir_.WriteFile("list/b.txt", "b");
  dir_.WriteFile("list/A.txt", "a");
  dir_.WriteFile("list/.hidden.txt", "h");
  dir_.WriteFile("list/sub/inner.txt", "i");
  dir_.MakeFolder("list/Zed");
  dir_.MakeFolder("list/.config");
  dir_.MakeFolder("empty");
  // The link to an empty folder is there to show that GetFolderList names links to folders too.
  std::filesystem::create_directory_symlink(dir_.HostPath("empty"), dir_.HostPath("list/linked"));

  brelvm::testing::VMHarness vm;
  scriptasm::Program p = Program({
      {"rFiles", "GetFileList", Path("list"), "files"},
      {"rFolders", "GetFolderList", Path("list\\"), "folders"},
      {"rEmpty", "GetFileList", Path("empty"), "emptyFiles"},
      {"rMissing", "GetFolderList", Path("missing"), "missingFolders"},
      // The same array filled twice: the second listing replaces the first.
      {"rFirst", "GetFolderList", Path("list"), "reused"},
      {"rSecond", "GetFileList", Path("list\\sub"), "reused"},
  });
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("rFiles"), 1);
  // Byte order puts capital letters before small ones, so "A.txt" precedes "b.txt". The hidden
  // file is left out and subfolders are not searched.
  EXPECT_EQ(vm.StringArray("files"), (std::vector<std::string>{"A.txt", "b.txt"}));
  EXPECT_EQ(vm.Int("rFolders"), 1);
  // Unlike hidden files, folders starting with a dot are listed. The dot sorts before the letters,
  // and "Zed" comes before "linked" because capitals have lower byte values.
  EXPECT_EQ(vm.StringArray("folders"),
            (std::vector<std::string>{".config", "Zed", "linked", "sub"}));
  EXPECT_EQ(vm.Int("rEmpty"), 1);
  EXPECT_TRUE(vm.StringArray("emptyFiles").empty());
  // A missing folder is not a failure for a listing: the answer is 1 and the array is empty, the
  // same as for an empty folder.
  EXPECT_EQ(vm.Int("rMissing"), 1);
  EXPECT_TRUE(vm.StringArray("missingFolders").empty());
  EXPECT_EQ(vm.Int("rFirst"), 1);
  EXPECT_EQ(vm.Int("rSecond"), 1);
  EXPECT_EQ(vm.StringArray("reused"), std::vector<std::string>{"inner.txt"});
  // The only message is the one saying that main has finished, so none of the six calls reported
  // an error.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
}

TEST_F(FileOperationScript, ListingWithoutAnArrayFails) {
  dir_.WriteFile("list/a.txt", "a");
  Text folder(Path("list"));
  for (int32_t function : {10, 11}) {
    // The folder is valid and only the array pointer is null. The dispatcher still returns true
    // because it knows the function number; the failure shows in the result of 0.
    uint64_t args[26] = {hll::FromPointer(&folder), hll::FromPointer(nullptr)};
    uint64_t result = kSentinel;
    EXPECT_TRUE(FileOperation_Dispatch(function, args, &result));
    EXPECT_EQ(result, 0u);
  }
}

TEST_F(FileOperationScript, IsRegisteredAsTheBuiltinLibrary) {
  EXPECT_EQ(hllbinder::CHLLBinder("FileOperation").GetBuiltinDispatch(), &FileOperation_Dispatch);
}

}  // namespace
}  // namespace tarn

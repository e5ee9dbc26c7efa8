// The link-free folder walk and the removal beside it, on a real tree with links planted in it.
#include "platform/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using Status = FolderHandle::Status;
using Removed = FolderHandle::RemoveResult;

// Builds a fresh tree for each test and works on it through a handle to its base folder. Inside
// the base are a save folder, an empty folder and two links that lead to a sibling folder outside
// it. The tests open children and remove entries through handles, then look at the disk by path to
// see what changed and that the outside file survived. The last test covers the helpers that take
// plain paths.
class FolderWalkTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("outside/keep.txt", "keep");
    dir_.WriteFile("base/SaveData/file.txt", "x");
    dir_.MakeFolder("base/folder");
    std::filesystem::create_directory_symlink(dir_.HostPath("outside"), dir_.HostPath("base/link"));
    std::filesystem::create_symlink(dir_.HostPath("outside/keep.txt"),
                                    dir_.HostPath("base/SaveData/filelink"));
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on an open
    // base_.
    ASSERT_EQ(FolderHandle::Open(dir_.HostPath("base"), base_), Status::Ok);
  }
  // Declared before base_ so that it is destroyed after it: the handle goes first, then the tree.
  testsupport::TempDir dir_;
  FolderHandle base_;
};

TEST_F(FolderWalkTest, ChildrenAreOpenedWithoutFollowingLinks) {
  // Asking for creation changes nothing for a name that exists: a folder opens and a link is still
  // turned down. Empty names, dot names and names with a slash are refused.
  const struct {
    const char* name;
    bool create;
    Status status;
  } cases[] = {
      {"SaveData", false, Status::Ok},
      {"savedata", false, Status::Ok},  // the case of a save made on Windows
      {"folder", true, Status::Ok},
      {"link", false, Status::NotAFolder},
      {"link", true, Status::NotAFolder},
      {"missing", false, Status::Missing},
      {"", false, Status::Refused},
      {".", false, Status::Refused},
      {"..", true, Status::Refused},
      {"SaveData/..", false, Status::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FolderHandle child;
    EXPECT_EQ(base_.OpenChild(c.name, c.create, child), c.status);
    EXPECT_EQ(child.IsOpen(), c.status == Status::Ok);
  }
  FolderHandle save;
  ASSERT_EQ(base_.OpenChild("SaveData", false, save), Status::Ok);
  FolderHandle notFolder;
  // A file is not replaced by a folder, even when creation is asked for.
  EXPECT_EQ(save.OpenChild("file.txt", true, notFolder), Status::NotAFolder);
  EXPECT_EQ(FolderHandle::Open(dir_.HostPath("base/SaveData/file.txt"), notFolder),
            Status::NotAFolder);
  EXPECT_EQ(FolderHandle::Open(dir_.HostPath("nothing"), notFolder), Status::Missing);
}

TEST_F(FolderWalkTest, CreateMakesOneLevel) {
  FolderHandle made;
  ASSERT_EQ(base_.OpenChild("new", true, made), Status::Ok);
  FolderHandle deeper;
  // The second level is made through the handle of the first, since a name may hold no slash.
  ASSERT_EQ(made.OpenChild("deeper", true, deeper), Status::Ok);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.HostPath("base/new/deeper")));
}

TEST_F(FolderWalkTest, RemovesFilesAndLinksButNoFolderAndNoTarget) {
  FolderHandle save;
  ASSERT_EQ(base_.OpenChild("SaveData", false, save), Status::Ok);
  // The name matches file.txt despite its case, which is why the exact name is missing on the next
  // line.
  EXPECT_EQ(save.RemoveFile("FILE.TXT"), Removed::Removed);
  EXPECT_EQ(save.RemoveFile("file.txt"), Removed::Missing);
  EXPECT_EQ(save.RemoveFile("filelink"), Removed::Removed);
  EXPECT_EQ(base_.RemoveFile("folder"), Removed::NotAFile);
  EXPECT_EQ(base_.RemoveFile("link"), Removed::Removed);  // the link, not the folder it names
  EXPECT_EQ(base_.RemoveFile("../outside/keep.txt"), Removed::NotAFile);
  EXPECT_FALSE(std::filesystem::exists(dir_.HostPath("base/SaveData/filelink")));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.HostPath("base/folder")));
  EXPECT_EQ(dir_.ReadFile("outside/keep.txt"), "keep");
}

TEST_F(FolderWalkTest, WriteProtectedFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "the super-user writes anywhere";
  FolderHandle save;
  ASSERT_EQ(base_.OpenChild("SaveData", false, save), Status::Ok);
  // Deleting or adding an entry needs write permission on the folder, not on the file. The handle
  // was opened before the change, so an open handle does not get round it.
  ASSERT_EQ(chmod(dir_.HostPath("base/SaveData").c_str(), 0555), 0);
  EXPECT_EQ(save.RemoveFile("file.txt"), Removed::Failed);
  FolderHandle made;
  EXPECT_EQ(save.OpenChild("new", true, made), Status::Failed);
  // Write permission is given back so that the tree can be deleted. The checks above are EXPECTs,
  // so a failure there still reaches this line.
  chmod(dir_.HostPath("base/SaveData").c_str(), 0755);
  EXPECT_EQ(dir_.ReadFile("base/SaveData/file.txt"), "x");
}

TEST_F(FolderWalkTest, PlainPathQuestions) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile(dir_.HostPath("outside/keep.txt"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep");
  // The limit cuts the four bytes to two and still counts as success; the earlier contents of the
  // vector are replaced, not added to.
  EXPECT_TRUE(ReadWholeFile(dir_.HostPath("outside/keep.txt"), bytes, 2));
  EXPECT_EQ(bytes.size(), 2u);
  EXPECT_FALSE(ReadWholeFile(dir_.HostPath("outside"), bytes));
  EXPECT_FALSE(ReadWholeFile(dir_.HostPath("gone"), bytes));
  // The path helper follows the link, whereas OpenChild answers NotAFolder for the same one.
  EXPECT_TRUE(IsFolder(dir_.HostPath("base/link")));
  EXPECT_FALSE(IsFolder(dir_.HostPath("outside/keep.txt")));
  EXPECT_TRUE(IsRegularFile(dir_.HostPath("outside/keep.txt")));
  EXPECT_FALSE(IsRegularFile(dir_.HostPath("outside")));
  EXPECT_TRUE(MakeFolder(dir_.HostPath("made")));
  EXPECT_FALSE(MakeFolder(dir_.HostPath("made")));
}

}  // namespace
}  // namespace platform

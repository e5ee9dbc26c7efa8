// Engine paths to host paths and back, the case-insensitive lookup on a real tree, and the
// "inside this folder" check.

#include "platform/host_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/known_folders.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// "昞" in code page 936 is 0x95 0x5C: its second byte is the engine's separator.
const std::string kBackslashTrail = FromUtf8("昞");

// The mapping tables below rest on these two bytes. With any other encoding of 昞, their rows would
// no longer show that a 0x5C inside a character is left alone.
TEST(HostPath, GbkCharacterEndingInBackslashByte) {
  ASSERT_EQ(kBackslashTrail, std::string("\x95\x5C", 2));
}

TEST(HostPath, EngineToHostMapping) {
  const struct {
    std::string engine;
    std::string host;
  } cases[] = {
      {"Z:\\a\\b", "/a/b"},
      {"z:\\a\\b\\", "/a/b/"},
      {"Z:\\", "/"},
      {"Z:", "/"},
      {"Z:a", "/a"},
      {"Z:/a/b", "/a/b"},
      {"\\a\\b", "/a/b"},  // root of the current drive, which is Z:
      {"data\\bg.png", "data/bg.png"},
      {".\\save\\..\\x", "./save/../x"},
      {"C:\\Games\\x", ""},
      {"c:", ""},
      {"\\\\server\\share\\x", ""},
      {"\\\\?\\Z:\\x", ""},
      {"Z:\\dir\\" + kBackslashTrail + "\\f", "/dir/昞/f"},
      {"rel\\" + kBackslashTrail, "rel/昞"},
      {"Z:\\" + FromUtf8("中文") + "\\x", "/中文/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    EXPECT_EQ(EngineToHostPath(c.engine), c.host);
  }
}

TEST(HostPath, HostToEngineMapping) {
  const struct {
    std::string host;
    std::string engine;
  } cases[] = {
      {"/a/b", "Z:\\a\\b"},
      {"/", "Z:\\"},
      {"/a/b/", "Z:\\a\\b\\"},
      {"rel/x", "rel\\x"},
      {"/dir/昞", "Z:\\dir\\" + kBackslashTrail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(HostToEnginePath(c.host), c.engine);
    // The way back holds here because these rows use the one spelling HostToEnginePath produces.
    // The table above could not be reversed like this: Z:a gives /a, which comes back as Z:\a.
    EXPECT_EQ(EngineToHostPath(c.engine), c.host);
  }
}

class ResolveHostPathTest : public testing::Test {
 protected:
  // The tree mixes cases on purpose, and pick holds two names that differ in nothing else, so the
  // tests need a case-sensitive file system.
  void SetUp() override {
    tmp_.WriteFile("data/bg.png", "png");
    tmp_.WriteFile("data/Sub/File.TXT", "txt");
    tmp_.WriteFile("pick/ABC", "upper");
    tmp_.WriteFile("pick/abc", "lower");
    tmp_.WriteFile("dir/昞.txt", "gbk");
  }
  testsupport::TempDir tmp_;
};

TEST_F(ResolveHostPathTest, FindsComponentsIgnoringCase) {
  const std::string root = tmp_.engine();
  const std::string host = tmp_.host();
  const struct {
    std::string engine;
    std::string host;
  } cases[] = {
      {"\\data\\bg.png", "/data/bg.png"},  // exact
      {"\\Data\\BG.PNG", "/data/bg.png"},
      {"\\DATA\\sub\\file.txt", "/data/Sub/File.TXT"},
      {"\\Data\\", "/data/"},                           // the trailing separator stays
      {"\\Data\\New\\Save.DAT", "/data/New/Save.DAT"},  // missing: kept as written from there on
      {"\\Missing\\DATA", "/Missing/DATA"},
      {"\\pick\\Abc", "/pick/ABC"},  // two matches: the first in byte order
      {"\\pick\\abc", "/pick/abc"},  // an exact match wins
      {"\\Data\\.\\Sub\\..\\BG.png", "/data/./Sub/../bg.png"},
      {"\\DIR\\" + FromUtf8("昞") + ".TXT", "/dir/昞.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    // root and host name the same folder in engine and host form, so each row describes just the
    // part below it. For Abc neither file matches exactly, and ABC wins because 'A' (0x41) sorts
    // before 'a' (0x61).
    EXPECT_EQ(ResolveHostPath(root + c.engine), host + c.host);
  }
  // Dots are kept in the result, so it must still work when the system follows them.
  EXPECT_TRUE(std::filesystem::exists(ResolveHostPath(root + "\\Data\\Sub\\..\\BG.PNG")));
  EXPECT_EQ(ResolveHostPath("C:\\data"), "");
}

TEST_F(ResolveHostPathTest, RelativePathsStayRelativeToTheCurrentFolder) {
  const std::string old = CurrentFolder();
  // The current folder belongs to the whole process. Results are collected first and checked after
  // the switch back, so a failed check cannot leave later tests in the temporary folder.
  ASSERT_EQ(chdir(tmp_.host().c_str()), 0);
  const std::string found = ResolveHostPath("Data\\SUB\\file.txt");
  const std::string missing = ResolveHostPath("nothing\\here");
  const std::string dot = ResolveHostPath(".\\DATA\\bg.PNG");
  ASSERT_EQ(chdir(old.c_str()), 0);
  EXPECT_EQ(found, "data/Sub/File.TXT");
  EXPECT_EQ(missing, "nothing/here");
  EXPECT_EQ(dot, "./data/bg.png");
}

TEST(IsInsideFolder, FoldsDotsByText) {
  const struct {
    const char* root;
    const char* path;
    bool inside;
  } cases[] = {
      {"/a/b", "/a/b/c", true},
      {"/a/b", "/a/b", true},
      {"/a/b/", "/a/b/c/", true},
      {"/a/b", "/a/bc", false},
      {"/a/b", "/a", false},
      {"/a/b", "/a/b/../c", false},
      {"/a/b", "/a/b/./c/../d", true},
      {"/a/b", "/a/b/c/../../b/d", true},
      {"/a/b", "/a/b/../../../a/b/x", true},
      {"/a/./b/", "/a/b/x", true},
      {"/", "/anything", true},
      {"/a/b", "//a//b//c", true},
      {"/a/b", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.root << " " << c.path);
    // None of these folders has to exist. Whole components are compared, so /a/bc is outside /a/b,
    // while /a/b/c/../../b/d folds to /a/b/d and is inside. Surplus .. steps stop at the root, and
    // an empty path is outside rather than standing for the current folder.
    EXPECT_EQ(IsInsideFolder(c.root, c.path), c.inside);
  }
}

TEST(IsInsideFolder, RelativePathsAreTakenFromTheCurrentFolder) {
  const std::string cwd = CurrentFolder();
  EXPECT_TRUE(IsInsideFolder(cwd, "x/y"));
  EXPECT_TRUE(IsInsideFolder(cwd, "x/../y"));
  EXPECT_FALSE(IsInsideFolder(cwd, "../x"));
  // Folded, the path is y in the current folder, a sibling of x, although its text starts with x.
  EXPECT_FALSE(IsInsideFolder(cwd + "/x", "x/../y"));
}

}  // namespace
}  // namespace platform

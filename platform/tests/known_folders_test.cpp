// Known folders from the environment and the XDG files.

#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using testsupport::ScopedEnv;

TEST(KnownFolders, XdgVariablesAndTheirFallbacks) {
  // The trailing slash must be gone from the results, both from HomeFolder and from the fallbacks
  // built on it in the second block.
  ScopedEnv home("HOME", "/home/tester/");
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/here/");
    ScopedEnv config("XDG_CONFIG_HOME", "/config/here");
    EXPECT_EQ(HomeFolder(), "/home/tester");
    EXPECT_EQ(AppDataFolder(), "/data/here");
    EXPECT_EQ(ConfigFolder(), "/config/here");
  }
  {
    // Relative or empty values are ignored, as the XDG rules say.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(AppDataFolder(), "/home/tester/.local/share");
    EXPECT_EQ(ConfigFolder(), "/home/tester/.config");
  }
}

TEST(KnownFolders, DocumentsFromUserDirs) {
  testsupport::TempDir tmp;
  ScopedEnv home("HOME", "/home/tester");
  // DocumentsFolder looks for user-dirs.dirs in the config folder, so this points it at the
  // temporary one. The file is rewritten between calls and each call must see the new content; a
  // remembered answer would fail here.
  ScopedEnv config("XDG_CONFIG_HOME", tmp.host().c_str());
  EXPECT_EQ(DocumentsFolder(), "/home/tester/Documents");  // no user-dirs.dirs
  tmp.WriteFile("user-dirs.dirs",
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Papers/\"\n");
  // $HOME is expanded, the final slash dropped, and the comment and desktop lines passed over.
  EXPECT_EQ(DocumentsFolder(), "/home/tester/Papers");
  tmp.WriteFile("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(DocumentsFolder(), "/srv/docs");
  tmp.WriteFile("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative\"\n");
  // A relative entry counts as no entry, giving the same default as a missing file.
  EXPECT_EQ(DocumentsFolder(), "/home/tester/Documents");
}

TEST(KnownFolders, RuntimeFolderIsPrivate) {
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242/");
    EXPECT_EQ(RuntimeFolder(), "/run/user/4242");
  }
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const std::string folder = RuntimeFolder();
  struct stat st;
  // Without the variable, the fallback folder must already exist when RuntimeFolder returns. lstat
  // does not follow links, so a symbolic link in its place would fail the directory check below.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  // The mask drops the file type bits, leaving the permissions: owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KnownFolders, ProcessFolders) {
  EXPECT_EQ(CurrentFolder(), std::filesystem::current_path().string());
  // This ties the test to the name of its own binary; renaming the test program means changing it
  // here too.
  EXPECT_EQ(std::filesystem::path(ExecutablePath()).filename(), "platform_tests");
}

}  // namespace
}  // namespace platform

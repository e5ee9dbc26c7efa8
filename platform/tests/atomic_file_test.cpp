// Whole-or-nothing writes: permissions and links of the target, what the folder shows while a file
// is written, the clean-up of temporaries left by dead writers, and failures that keep the old
// file.
#include "platform/atomic_file.h"
#include "tests/support/file_size_limit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// The tests loop over both kinds, since the visible result must be the same whether or not the
// temporary has a name.
const TemporaryKind kKinds[] = {TemporaryKind::kUnnamedWherePossible, TemporaryKind::kNamed};

const char* KindName(TemporaryKind kind) {
  return kind == TemporaryKind::kNamed ? "named temporary" : "unnamed temporary";
}

class AtomicFileTest : public testing::Test {
 protected:
  // The names directly inside the test folder. Hidden files are included, so a leftover temporary
  // makes a comparison with the expected set fail.
  Names List() const {
    Names names;
    for (const auto& e : fs::directory_iterator(tmp_.host())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  // Uses lstat so that a symbolic link shows up as a link rather than as the file behind it; the
  // check for a regular file depends on that.
  mode_t ModeOf(const std::string& relative) const {
    struct stat st {};
    EXPECT_EQ(lstat(tmp_.HostPath(relative).c_str(), &st), 0) << relative;
    return st.st_mode;
  }
  // Runs a whole open, write and commit cycle. A false return from any step ends it, and the local
  // AtomicFile's destructor then deals with whatever is left.
  bool Write(const std::string& relative, const std::string& bytes, TemporaryKind kind,
             FileModeRule rule = FileModeRule::kKeepExisting, unsigned mode = 0666) const {
    AtomicFile file;
    if (!file.Open(tmp_.HostPath(relative), rule, mode, kind)) return false;
    // Two pieces, the second first: a file is written at offsets, not appended.
    const size_t half = bytes.size() / 2;
    // With "whole", half is 2: three bytes go to offset 2 first, then two bytes to offset 0.
    if (!file.WriteAt(half, bytes.data() + half, bytes.size() - half)) return false;
    if (!file.WriteAt(0, bytes.data(), half)) return false;
    return file.Commit();
  }

  testsupport::TempDir tmp_;
};

// A process ID that belonged to a process that has ended.
pid_t DeadProcessID() {
  const pid_t child = fork();
  // The child leaves through _exit so that it runs none of the exit handlers or buffer flushes
  // inherited from the test process.
  if (child == 0) _exit(0);
  int status = 0;
  // Waiting reaps the child. Until then it would be a zombie whose ID still counts as existing.
  waitpid(child, &status, 0);
  return child;
}

TEST_F(AtomicFileTest, ReplacesTheTargetKeepingOrSettingPermissions) {
  // The mask can be read only by setting it, so the second call puts it back. With a mask of 022,
  // a new file asked for with 0666 is expected to have 0644.
  const mode_t mask = umask(0);
  umask(mask);
  struct Case {
    const char* name;
    mode_t existing;  // 0: no file; S_IFLNK: a link to "outside"
    FileModeRule rule;
    unsigned mode;
    mode_t expected;
  };
  const Case cases[] = {
      {"new file", 0, FileModeRule::kKeepExisting, 0666, 0666 & ~mask},
      {"existing file keeps its mode", 0640, FileModeRule::kKeepExisting, 0666, 0640},
      {"exact mode on a new file", 0, FileModeRule::kExact, 0600, 0600},
      {"exact mode over an existing file", 0644, FileModeRule::kExact, 0600, 0600},
      {"a link is replaced, not followed", S_IFLNK, FileModeRule::kKeepExisting, 0666,
       0666 & ~mask},
  };
  for (TemporaryKind kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.name);
      // Each case starts from an empty folder, so the exact listing at its end can't be upset by
      // files of the case before.
      fs::remove_all(tmp_.host());
      fs::create_directory(tmp_.host());
      tmp_.WriteFile("outside/file", "linked");
      // 0604 differs from every mode the cases ask for, so a change of permissions that went
      // through the link would be noticed.
      chmod(tmp_.HostPath("outside/file").c_str(), 0604);
      if (c.existing == S_IFLNK) {
        fs::create_symlink(tmp_.HostPath("outside/file"), tmp_.HostPath("t.bin"));
      } else if (c.existing != 0) {
        tmp_.WriteFile("t.bin", "old");
        // Set explicitly because the mode a file gets at creation depends on the umask.
        chmod(tmp_.HostPath("t.bin").c_str(), c.existing);
      }
      ASSERT_TRUE(Write("t.bin", "new contents", kind, c.rule, c.mode));
      EXPECT_EQ(tmp_.ReadFile("t.bin"), "new contents");
      EXPECT_TRUE(S_ISREG(ModeOf("t.bin")));
      EXPECT_EQ(ModeOf("t.bin") & 07777, c.expected);
      EXPECT_EQ(tmp_.ReadFile("outside/file"), "linked");
      EXPECT_EQ(ModeOf("outside/file") & 07777, 0604u);
      EXPECT_EQ(List(), (Names{"outside", "t.bin"}));
    }
  }
  // An empty file and a file in the current folder (a name without a folder part).
  AtomicFile file;
  // Committing without a single write must still produce the file, with zero length.
  ASSERT_TRUE(file.Open(tmp_.HostPath("empty.bin")));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(fs::file_size(tmp_.HostPath("empty.bin")), 0u);
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is restored before the result is
  // checked.
  fs::current_path(tmp_.host());
  const bool here = WriteFileAtomically("here.bin", "abc", 3);
  fs::current_path(previous);
  EXPECT_TRUE(here);
  EXPECT_EQ(tmp_.ReadFile("here.bin"), "abc");
}

TEST_F(AtomicFileTest, AnUnnamedFileLeavesNoNameWhileItIsWritten) {
  // Where O_TMPFILE is refused, an unnamed temporary isn't possible and the listing below could
  // not hold, so the test is skipped.
  const int probe = open(tmp_.host().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system refuses unnamed files";
  close(probe);
  tmp_.WriteFile("t.bin", "old");
  for (TemporaryKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    AtomicFile file;
    ASSERT_TRUE(file.Open(tmp_.HostPath("t.bin"), FileModeRule::kKeepExisting, 0666, kind));
    ASSERT_TRUE(file.WriteAt(0, "new", 3));
    const Names during = List();
    if (kind == TemporaryKind::kNamed) {
      ASSERT_EQ(during.size(), 2u);
      // The temporary sorts first in the set because '.' comes before 't', so begin() is the one
      // to compare. Its name carries the target's name and the writer's process ID.
      const std::string prefix = ".t.bin.tmp-" + std::to_string(getpid()) + "-";
      EXPECT_EQ(during.begin()->compare(0, prefix.size(), prefix), 0) << *during.begin();
    } else {
      EXPECT_EQ(during, Names{"t.bin"});
    }
    EXPECT_EQ(tmp_.ReadFile("t.bin"), "old");
    // Discard drops the new contents for good: a later Commit must fail and leave the target as it
    // was.
    file.Discard();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(List(), Names{"t.bin"});
    EXPECT_EQ(tmp_.ReadFile("t.bin"), "old");
  }
}

TEST_F(AtomicFileTest, TemporariesOfDeadWritersOfTheTargetGoBeforeAWrite) {
  const std::string dead = std::to_string(DeadProcessID());
  // The parent process serves as a live writer other than this one.
  const std::string alive = std::to_string(getppid());
  const std::string self = std::to_string(getpid());
  // Names that resemble a stale temporary of t.bin but each miss one condition for removal: a dead
  // writer, the same target, a plain numeric ID, a separator after it, or the leading dot.
  const Names kept = {
      ".t.bin.tmp-" + alive + "-0-00000000",  // a live writer's, about to be renamed
      ".t.bin.tmp-" + self + "-9-00000000",   // another thread of this process
      ".other.tmp-" + dead + "-0-00000000",   // another target's
      ".t.bin.tmp-x" + dead + "-0",           // not a process ID
      ".t.bin.tmp--" + dead + "-0",
      ".t.bin.tmp-" + dead,                 // no separator after the ID
      "t.bin.tmp-" + dead + "-0-00000000",  // not hidden: not ours
  };
  for (TemporaryKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    for (const std::string& name : kept) tmp_.WriteFile(name, "k");
    // Two stale temporaries, one with contents and one empty. Both must go, whatever their size,
    // sequence number or suffix.
    tmp_.WriteFile(".t.bin.tmp-" + dead + "-3-0badf00d", "stale save data");
    tmp_.WriteFile(".t.bin.tmp-" + dead + "-4-12345678", "");
    ASSERT_TRUE(Write("t.bin", "whole", kind));
    // Comparing the full set checks both directions at once: the stale names are gone and none of
    // the look-alikes was taken with them.
    Names expected = kept;
    expected.insert("t.bin");
    EXPECT_EQ(List(), expected);
    EXPECT_EQ(tmp_.ReadFile("t.bin"), "whole");
  }
}

TEST_F(AtomicFileTest, AFailureKeepsTheOldFileAndLeavesNoTemporary) {
  EXPECT_FALSE(WriteFileAtomically(tmp_.HostPath("missing/t.bin"), "x", 1));
  // A path ending in a slash has no file name to write to.
  EXPECT_FALSE(WriteFileAtomically(tmp_.HostPath("dir/"), "x", 1));
  for (TemporaryKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    fs::remove_all(tmp_.host());
    fs::create_directory(tmp_.host());
    tmp_.WriteFile("t.bin", "old contents");

    // The file size limit is hit part-way through the write.
    AtomicFile file;
    // Results are collected under the limit and checked after it, so that the test's own output is
    // not written while the limit holds.
    bool opened = false, written = false, later = false, committed = false;
    testsupport::WithFileSizeLimit(4, [&] {
      opened = file.Open(tmp_.HostPath("t.bin"), FileModeRule::kKeepExisting, 0666, kind);
      written = file.WriteAt(0, "a much longer new text", 22);
      // Two bytes would fit under the limit of 4, so this refusal can come only from the earlier
      // failure being remembered.
      later = file.WriteAt(0, "ok", 2);  // a failed file stays failed
      committed = file.Commit();
      return true;
    });
    EXPECT_TRUE(opened);
    EXPECT_FALSE(written);
    EXPECT_FALSE(later);
    EXPECT_FALSE(committed);
    EXPECT_EQ(tmp_.ReadFile("t.bin"), "old contents");
    EXPECT_EQ(List(), Names{"t.bin"});

    // The target has become a folder with something in it.
    ASSERT_TRUE(file.Open(tmp_.HostPath("dir.bin"), FileModeRule::kKeepExisting, 0666, kind));
    // The folder appears only after Open, so the failure comes at the final step: a file can't be
    // renamed over a folder.
    tmp_.WriteFile("dir.bin/inside", "keep");
    ASSERT_TRUE(file.WriteAt(0, "x", 1));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(tmp_.ReadFile("dir.bin/inside"), "keep");
    EXPECT_EQ(List(), (Names{"dir.bin", "t.bin"}));

    // The folder is removed while the file is written.
    tmp_.MakeFolder("gone");
    ASSERT_TRUE(file.Open(tmp_.HostPath("gone/t.bin"), FileModeRule::kKeepExisting, 0666, kind));
    ASSERT_TRUE(file.WriteAt(0, "x", 1));
    // This takes a named temporary away too; an unnamed one has no folder left to be given a name
    // in.
    fs::remove_all(tmp_.HostPath("gone"));
    EXPECT_FALSE(file.Commit());
    // Commit must not bring the removed folder back.
    EXPECT_FALSE(fs::exists(tmp_.HostPath("gone")));
  }
}

}  // namespace
}  // namespace platform

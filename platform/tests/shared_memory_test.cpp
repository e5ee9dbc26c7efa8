// Named shared memory: per-user names, owner-only objects, sharing between mappings, and sizes
// that never shrink under someone who maps them.

#include "platform/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

// A name of this test run, removed at the end.
class SharedMemoryTest : public testing::Test {
 protected:
  // A shared memory object outlives the process until it is unlinked. TearDown runs even when an
  // ASSERT ends the test early, and if the object is already gone the call just fails without
  // effect.
  void TearDown() override { shm_unlink(SharedMemory::HostName(name_).c_str()); }
  // The process id and test name keep runs side by side from sharing an object. The space and the
  // slash also send every test through the escaping in HostName.
  std::string name_ = "test " + std::to_string(getpid()) + "/" +
                      testing::UnitTest::GetInstance()->current_test_info()->name();
};

// The user id in the name keeps users apart. A slash, a space, a percent sign and bytes outside
// ASCII become a percent sign and two upper-case hex digits, while dots, underscores and hyphens
// stay. Escaping the percent sign itself keeps a name that already contains %2F distinct from one
// with a slash.
TEST(SharedMemoryName, PerUserAndEscaped) {
  const std::string uid = std::to_string(geteuid());
  EXPECT_EQ(SharedMemory::HostName("DorvVMOutput"), "/playhost." + uid + ".DorvVMOutput");
  EXPECT_EQ(SharedMemory::HostName("a/b c.%_-"), "/playhost." + uid + ".a%2Fb%20c.%25_-");
  EXPECT_EQ(SharedMemory::HostName("\xD6\xD0"), "/playhost." + uid + ".%D6%D0");
  EXPECT_EQ(SharedMemory::HostName("../x"), "/playhost." + uid + "." + "..%2Fx");
}

TEST_F(SharedMemoryTest, CreatedOwnerOnlyAndSharedBetweenMappings) {
  SharedMemory a;
  ASSERT_TRUE(a.Create(name_, 1000));
  // The size is the one asked for, not rounded up to a whole page.
  EXPECT_EQ(a.size(), 1000u);
  const int fd = shm_open(SharedMemory::HostName(name_).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());

  // Six bytes are the five letters and the terminator that the string comparison below needs.
  std::memcpy(a.data(), "hello", 6);
  SharedMemory b;
  ASSERT_TRUE(b.Open(name_));
  EXPECT_EQ(b.size(), 1000u);
  EXPECT_STREQ(static_cast<const char*>(b.data()), "hello");
  static_cast<char*>(b.data())[999] = 'z';
  EXPECT_EQ(static_cast<const char*>(a.data())[999], 'z');
}

// Create on an existing name maps the larger of the old size and the requested one. Asking for 100
// bytes of an 8192-byte object gives 8192, and asking for 20000 grows it.
TEST_F(SharedMemoryTest, ExistingObjectIsNeverShrunkAndGrowsSafely) {
  SharedMemory big;
  ASSERT_TRUE(big.Create(name_, 8192));
  SharedMemory small;
  ASSERT_TRUE(small.Create(name_, 100));
  EXPECT_EQ(small.size(), 8192u);              // the whole existing object is mapped
  static_cast<char*>(big.data())[8191] = 'q';  // would fault had the object been cut to 100 bytes
  EXPECT_EQ(static_cast<const char*>(small.data())[8191], 'q');

  SharedMemory larger;
  ASSERT_TRUE(larger.Create(name_, 20000));
  EXPECT_EQ(larger.size(), 20000u);
  static_cast<char*>(larger.data())[19999] = 'w';
  // The older, smaller mapping must still see its data after the object has grown.
  EXPECT_EQ(static_cast<const char*>(big.data())[8191], 'q');
}

TEST_F(SharedMemoryTest, OwnObjectOpenToOthersIsNarrowed) {
  const int fd = shm_open(SharedMemory::HostName(name_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // The umask can strip bits from the mode given to shm_open but not from fchmod, so this is sure
  // to open the object to others.
  ASSERT_EQ(fchmod(fd, 0666), 0);
  ASSERT_EQ(ftruncate(fd, 128), 0);
  SharedMemory m;
  ASSERT_TRUE(m.Open(name_));
  struct stat st;
  // The descriptor from before Open still refers to the same object, so it shows the mode that
  // Open narrowed.
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(m.size(), 128u);
}

TEST_F(SharedMemoryTest, RefusedCases) {
  SharedMemory m;
  EXPECT_FALSE(m.Open(name_));       // nothing there
  EXPECT_FALSE(m.Create(name_, 0));  // nothing to map
  EXPECT_EQ(m.data(), nullptr);
  ASSERT_TRUE(m.Create(name_, 64));
  // The true argument also removes the name, which is why the Open below finds nothing.
  m.Close(true);
  EXPECT_EQ(m.data(), nullptr);
  EXPECT_EQ(m.size(), 0u);
  EXPECT_FALSE(m.Open(name_));  // unlinked
}

TEST_F(SharedMemoryTest, ObjectOfAnotherUserIsRefused) {
  // Root could open the object whatever its mode, so the refusals below must come from a look at
  // its owner. The size matches the request, which rules that out as the cause.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give an object to another user";
  const int fd = shm_open(SharedMemory::HostName(name_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  ASSERT_EQ(fchown(fd, 65534, 65534), 0);
  close(fd);
  SharedMemory m;
  EXPECT_FALSE(m.Create(name_, 4096));
  EXPECT_FALSE(m.Open(name_));
  EXPECT_EQ(m.data(), nullptr);
}

}  // namespace
}  // namespace platform

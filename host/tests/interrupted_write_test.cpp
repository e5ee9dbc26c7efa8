// Files written by the engine are whole or not there: a writer process killed at any moment leaves
// the old or the new contents, never a cut file, and the next write leaves no temporary behind.
// Also the TextFile writer's handling of a linked target and of a failure at EndWrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/filesystem.h"
#include "host/text_file_library.h"
#include "platform/atomic_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// The TextFile functions, as a script calls them; the result slot as a bool.
bool CallTextFile(int32_t function, const std::string& argument = {}) {
  common::CStringWrapper text(argument);
  uint64_t args[26] = {hll::FromPointer(&text)};
  uint64_t result = 0;
  return TextFile_Dispatch(function, args, &result) && result == 1;
}

// One byte down the pipe to the parent for each step of a write (nothing in the parent itself).
void Step(int fd) {
  if (fd >= 0 && write(fd, "s", 1) != 1) _exit(1);
}

constexpr int kPieces = 8;

std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  const size_t size = text.size() / kPieces;
  for (int i = 0; i < kPieces; ++i) {
    pieces.push_back(text.substr(size_t(i) * size, i + 1 == kPieces ? std::string::npos : size));
  }
  return pieces;
}

struct Writer {
  const char* name;
  // Writes `text` to the target, stepping before it starts, between pieces and before the end.
  std::function<bool(const testsupport::TempDir& dir, const std::string& text, int steps)> write;
  int steps;  // steps per write
  bool crlf;  // lone line feeds become CR LF on disk
  int kills;
};

const Writer kWriters[] = {
    {"TextFile",
     [](const testsupport::TempDir& dir, const std::string& text, int steps) {
       Step(steps);
       if (!CallTextFile(0, dir.engine() + "\\target")) return false;
       for (const std::string& piece : Pieces(text)) {
         if (!CallTextFile(2, piece)) return false;
         Step(steps);
       }
       return CallTextFile(1);
     },
     1 + kPieces, true, 50},
    {"SaveFile",
     [](const testsupport::TempDir& dir, const std::string& text, int steps) {
       Step(steps);
       return filesystem::SaveFile(dir.engine() + "\\target", text.data(), int32_t(text.size()));
     },
     1, false, 40},
    // What every writer falls back to where the file system refuses unnamed files.
    {"named temporary",
     [](const testsupport::TempDir& dir, const std::string& text, int steps) {
       Step(steps);
       platform::AtomicFile file;
       if (!file.Open(dir.HostPath("target"), platform::FileModeRule::kKeepExisting, 0666,
                      platform::TemporaryKind::kNamed)) {
         return false;
       }
       uint64_t offset = 0;
       for (const std::string& piece : Pieces(text)) {
         if (!file.WriteAt(offset, piece.data(), piece.size())) return false;
         offset += piece.size();
         Step(steps);
       }
       return file.Commit();
     },
     1 + kPieces, false, 25},
};

void PrintTo(const Writer& writer, std::ostream* out) {
  *out << writer.name;
}

// Lines of text of about `size` bytes, each line marked with `mark`.
std::string FilledText(char mark, size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += std::string(60, mark) + std::to_string(line) + "\n";
  }
  return text;
}

std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

Names List(const testsupport::TempDir& dir) {
  Names names;
  for (const auto& e : fs::directory_iterator(dir.host())) names.insert(e.path().filename());
  return names;
}

class InterruptedWrite : public testing::TestWithParam<Writer> {
 protected:
  void TearDown() override { textfile::DestroyTextFileWriter(); }
  testsupport::TempDir dir_;
};

TEST_P(InterruptedWrite, AKilledWriterLeavesTheOldOrTheNewFile) {
  const Writer& writer = GetParam();
  const std::string texts[2] = {FilledText('a', 12 * 1024), FilledText('b', 8 * 1024)};
  std::string on_disk[2];
  for (int i = 0; i < 2; ++i) on_disk[i] = writer.crlf ? CrLf(texts[i]) : texts[i];
  ASSERT_TRUE(writer.write(dir_, texts[0], -1));

  std::mt19937 random(20261217);
  int cut = 0;
  for (int kill_number = 0; kill_number < writer.kills; ++kill_number) {
    SCOPED_TRACE(kill_number);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      // Saves in a loop, the two texts in turn, until it is killed.
      for (int i = 0; i < 10000; ++i) writer.write(dir_, texts[(kill_number + i) % 2], pipe_fds[1]);
      _exit(0);
    }
    close(pipe_fds[1]);
    // Killed somewhere in its first two writes: at the start, between pieces, at the end.
    const int wanted = 1 + int(random() % unsigned(2 * writer.steps));
    char buffer[64];
    for (int got = 0; got < wanted;) {
      const ssize_t n = read(pipe_fds[0], buffer, size_t(std::min(wanted - got, 64)));
      if (n <= 0) break;
      got += int(n);
    }
    // A little work of varying length first, so that the kill also lands late in a write.
    volatile uint32_t spin = uint32_t(random() % 100000);
    while (spin > 0) spin = spin - 1;
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(pipe_fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const std::string left = dir_.ReadFile("target");
    if (left != on_disk[0] && left != on_disk[1]) ++cut;
    // The next write cleans up whatever the killed writer left.
    const int next = kill_number % 2;
    ASSERT_TRUE(writer.write(dir_, texts[next], -1));
    EXPECT_EQ(dir_.ReadFile("target"), on_disk[next]);
    EXPECT_EQ(List(dir_), Names{"target"});
  }
  EXPECT_EQ(cut, 0) << "cut files after " << writer.kills << " kills";
}

INSTANTIATE_TEST_SUITE_P(Writers, InterruptedWrite, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

class TextFileTarget : public testing::Test {
 protected:
  void TearDown() override { textfile::DestroyTextFileWriter(); }
  testsupport::TempDir dir_;
};

TEST_F(TextFileTarget, ALinkIsReplacedAndWhatItNamesIsUntouched) {
  dir_.WriteFile("outside/real.txt", "untouched");
  fs::create_symlink(dir_.HostPath("outside/real.txt"), dir_.HostPath("link.txt"));
  ASSERT_TRUE(CallTextFile(0, dir_.engine() + "\\link.txt"));
  ASSERT_TRUE(CallTextFile(2, "new\n"));
  EXPECT_EQ(dir_.ReadFile("link.txt"), "untouched");  // nothing shows before EndWrite
  ASSERT_TRUE(CallTextFile(1));
  EXPECT_EQ(fs::symlink_status(dir_.HostPath("link.txt")).type(), fs::file_type::regular);
  EXPECT_EQ(dir_.ReadFile("link.txt"), "new\r\n");
  EXPECT_EQ(dir_.ReadFile("outside/real.txt"), "untouched");
}

TEST_F(TextFileTarget, AFailedWriteOrEndWriteKeepsTheOldFile) {
  // The file size limit is hit part-way: the piece fails and so does EndWrite.
  dir_.WriteFile("t.txt", "old contents");
  ASSERT_TRUE(CallTextFile(0, dir_.engine() + "\\t.txt"));
  ASSERT_TRUE(CallTextFile(2, "short\n"));
  bool written = false, ended = false;
  testsupport::WithFileSizeLimit(16, [&] {
    written = CallTextFile(2, "a piece that goes past the limit\n");
    ended = CallTextFile(1);
    return true;
  });
  EXPECT_FALSE(written);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(textfile::HasTextFileWriter());  // kept after a failed close, without a file
  EXPECT_FALSE(CallTextFile(2, "more"));
  EXPECT_TRUE(CallTextFile(1));
  EXPECT_FALSE(textfile::HasTextFileWriter());
  EXPECT_EQ(dir_.ReadFile("t.txt"), "old contents");
  EXPECT_EQ(List(dir_), Names{"t.txt"});

  // The folder is removed before EndWrite: nothing is put anywhere.
  dir_.WriteFile("sub/t.txt", "old");
  ASSERT_TRUE(CallTextFile(0, dir_.engine() + "\\sub\\t.txt"));
  ASSERT_TRUE(CallTextFile(2, "new"));
  fs::remove_all(dir_.HostPath("sub"));
  EXPECT_FALSE(CallTextFile(1));
  EXPECT_TRUE(CallTextFile(1));
  EXPECT_EQ(List(dir_), Names{"t.txt"});
}

}  // namespace
}  // namespace tarn

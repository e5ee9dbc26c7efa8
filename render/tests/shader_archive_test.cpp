// The SLK shader archive: reader against archives laid down by hand, in memory (copied or read in
// place) and file modes, with lying tables; the packer's output read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/shader_archive.h"
#include "render/slk_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/slk_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using graphengine::CShaderArchive;
using testsupport::SlkEntry;
using testsupport::WriteSlk;

// Turns a failed read into the text "<fail>", so tests compare success and failure with one string
// equality. No payload used here may be that text.
std::string ReadText(CShaderArchive& archive, uint32_t index) {
  std::vector<uint8_t> out;
  if (!archive.Read(index, out)) return "<fail>";
  return std::string(out.begin(), out.end());
}

// Opens the same bytes in memory mode (copied, and read in place from a block the fixture keeps)
// and, through a file, in file mode.
class ShaderArchiveTest : public ::testing::Test {
 protected:
  // Opens the bytes three ways and requires the modes to agree on success or failure. The result
  // is true only if all three opened. A test that expects false relies on the equality checks to
  // show that every mode refused, not just one.
  bool OpenBoth(const std::vector<uint8_t>& bytes) {
    dir_.WriteFile("a.slk", std::string(bytes.begin(), bytes.end()));
    const bool memory = memory_.OpenMemory(bytes);
    const bool file = file_.OpenFile(FilePath());
    // Closed before kept_ changes: an in-place archive still points into the old block, which the
    // assignment may overwrite or free.
    inPlace_.Close();
    kept_ = bytes;
    const bool inPlace = inPlace_.OpenProgramMemory(kept_.data(), kept_.size());
    EXPECT_EQ(memory, file);
    EXPECT_EQ(memory, inPlace);
    EXPECT_EQ(memory_.GetMode(), inPlace_.GetMode());
    return memory && file && inPlace;
  }
  // The path as the engine spells it, with a backslash. It names the same file that
  // dir_.WriteFile("a.slk") writes; host calls such as std::remove need HostPath instead.
  std::string FilePath() const { return dir_.engine() + "\\a.slk"; }

  testsupport::TempDir dir_;
  CShaderArchive memory_, file_, inPlace_;
  // The block inPlace_ reads from. It must stay unchanged for as long as that archive is open.
  std::vector<uint8_t> kept_;
};

TEST_F(ShaderArchiveTest, ReadsRawAndZlibEntriesInBothModes) {
  ASSERT_TRUE(OpenBoth(WriteSlk({{3, "raw text", 0}, {7, "packed text, packed text", 1}})));
  EXPECT_EQ(memory_.GetMode(), CShaderArchive::kModeMemory);
  EXPECT_EQ(file_.GetMode(), CShaderArchive::kModeFile);
  for (CShaderArchive* archive : {&memory_, &file_, &inPlace_}) {
    EXPECT_EQ(ReadText(*archive, 3), "raw text");
    EXPECT_EQ(ReadText(*archive, 7), "packed text, packed text");
    EXPECT_EQ(ReadText(*archive, 7), "packed text, packed text");  // a file is opened again
    // Index 4 lies between the two stored ones but has no row: lookup goes by the index stored in
    // the row, not by position.
    EXPECT_EQ(ReadText(*archive, 4), "<fail>");
  }
}

// The two rows differ in flags as well as text, so the winner has to replace the whole row. Three
// rows leave two table entries, 5 and 6.
TEST_F(ShaderArchiveTest, TheLaterOfTwoEntriesWithOneIndexWins) {
  ASSERT_TRUE(OpenBoth(WriteSlk({{5, "first", 1}, {5, "second", 0}, {6, "other", 1}})));
  EXPECT_EQ(ReadText(memory_, 5), "second");
  EXPECT_EQ(ReadText(file_, 5), "second");
  EXPECT_EQ(memory_.GetTable().size(), 2u);
}

TEST_F(ShaderArchiveTest, BadHeadersAndTablesAreRefusedAndLeaveTheArchiveClosed) {
  const std::vector<uint8_t> good = WriteSlk({{1, "x", 0}});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"magic SLKX", good});
  // The magic is four bytes, "SLK" and a zero; this overwrites the zero. The cases below build it
  // with std::string("SLK", 4), which takes in the literal's terminator.
  cases.back().bytes[3] = 'X';
  cases.push_back({"version 1",
                   testsupport::LeBytes().Chars(std::string("SLK", 4)).U32(1).U32(4).U32(0).bytes});
  cases.push_back({"version 3",
                   testsupport::LeBytes().Chars(std::string("SLK", 4)).U32(3).U32(4).U32(0).bytes});
  cases.push_back(
      {"no table size", testsupport::LeBytes().Chars(std::string("SLK", 4)).U32(2).bytes});
  // Six bytes: the magic is whole, but the version stops halfway.
  cases.push_back({"header cut", {'S', 'L', 'K', 0, 2, 0}});
  // Count 2, but the second row stops after its offset.
  cases.push_back({"table cut in a row", testsupport::LeBytes()
                                             .Chars(std::string("SLK", 4))
                                             .U32(2)
                                             .U32(44)
                                             .U32(2)
                                             .U32(0)
                                             .U32(56)
                                             .U32(1)
                                             .U32(1)
                                             .U32(0)
                                             .U32(0)
                                             .U32(56)
                                             .bytes});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A previous archive is closed by the failed open.
    ASSERT_TRUE(memory_.OpenMemory(good));
    dir_.WriteFile("a.slk", std::string(good.begin(), good.end()));
    // inPlace_ needs no good archive first, because OpenBoth closes it itself before each attempt.
    ASSERT_TRUE(file_.OpenFile(FilePath()));
    EXPECT_FALSE(OpenBoth(c.bytes));
    for (CShaderArchive* archive : {&memory_, &file_, &inPlace_}) {
      EXPECT_EQ(archive->GetMode(), CShaderArchive::kModeNone);
      EXPECT_TRUE(archive->GetTable().empty());
      // Index 1 exists in the good archive, so a table left over from it would give "x" here.
      EXPECT_EQ(ReadText(*archive, 1), "<fail>");
    }
  }
}

TEST_F(ShaderArchiveTest, EmptyTablesOpenWithNothingToRead) {
  // Table size 0: open, nothing read. Count 0: open, no index known.
  ASSERT_TRUE(OpenBoth(testsupport::LeBytes().Chars(std::string("SLK", 4)).U32(2).U32(0).bytes));
  // A successful open doesn't mean there is an archive to read: with table size 0 the call returns
  // true and the mode stays kModeNone.
  EXPECT_EQ(memory_.GetMode(), CShaderArchive::kModeNone);
  EXPECT_EQ(file_.GetMode(), CShaderArchive::kModeNone);
  ASSERT_TRUE(OpenBoth(WriteSlk({})));
  EXPECT_EQ(ReadText(memory_, 0), "<fail>");
  EXPECT_EQ(ReadText(file_, 0), "<fail>");
  // No bytes at all also count as an empty archive, unlike the six-byte header above, which is
  // refused.
  std::vector<uint8_t> none;
  EXPECT_TRUE(memory_.OpenMemory(none));
  EXPECT_EQ(memory_.GetMode(), CShaderArchive::kModeNone);
}

// The rows lie but the table itself is well formed, so the open must succeed and each Read must
// catch its own row. Indexes equal positions in the list, which lets the loop below walk them.
TEST_F(ShaderArchiveTest, LyingEntriesFailToReadWithoutHarm) {
  // Payloads lie right after the table of 10 rows: at 216.
  const std::string text = "a shader's text, long enough to pack";
  // The true packed length, needed to cut the stream of entry 9. A zlib stream ends with a
  // four-byte checksum, so taking off 4 removes just that.
  const uint32_t packed = uint32_t(testsupport::ZlibStream(text).size());
  // After index, text and flags come optional overrides for offset, packed size and unpacked size;
  // nullopt keeps the true value. In entry 8, 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which would
  // pass an end check done without widening.
  std::vector<SlkEntry> entries = {
      {0, text, 2},                                                         // unknown flags
      {1, text, 0, std::nullopt, 0u},                                       // packed size 0
      {2, text, 0, 100000u},                                                // offset past the end
      {3, text, 0, std::nullopt, 100000u},                                  // runs past the end
      {4, text, 1, std::nullopt, std::nullopt, uint32_t(text.size() - 1)},  // inflates to more
      {5, text, 1, std::nullopt, std::nullopt, uint32_t(text.size() + 1)},  // inflates to less
      {6, text, 1, std::nullopt, std::nullopt, 0u},                         // size 0
      {7, text, 1, std::nullopt, std::nullopt, CShaderArchive::kMaxEntrySize + 1},  // too large
      {8, text, 0, 0xFFFFFFF0u, 0x20u},        // offset + size wraps
      {9, text, 1, std::nullopt, packed - 4},  // stream cut short
      {10, text, 0, 0u},                       // offset = the size, below
  };
  // The offset has to equal the archive's size, known only once it is laid out. The first WriteSlk
  // measures it and the second writes the real bytes. This entry must stay last, since back()
  // patches it.
  entries.back().offset = uint32_t(WriteSlk(entries).size());
  const std::vector<uint8_t> bytes = WriteSlk(entries);
  ASSERT_TRUE(OpenBoth(bytes));
  for (uint32_t index = 0; index < entries.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ReadText(memory_, index), "<fail>");
    EXPECT_EQ(ReadText(file_, index), "<fail>");
    EXPECT_EQ(ReadText(inPlace_, index), "<fail>");
  }
}

TEST_F(ShaderArchiveTest, FileModeRereadsTheFileEveryTime) {
  std::vector<uint8_t> bytes = WriteSlk({{1, "text", 0}, {2, "more", 0}});
  ASSERT_TRUE(OpenBoth(bytes));
  EXPECT_EQ(ReadText(file_, 1), "text");
  // Deleting the file makes later reads fail; the table stays.
  std::remove(dir_.HostPath("a.slk").c_str());
  EXPECT_EQ(ReadText(file_, 1), "<fail>");
  EXPECT_EQ(file_.GetTable().size(), 2u);
  EXPECT_EQ(ReadText(memory_, 2), "more");  // the memory copy is the archive's own
  // A table size beyond the file is refused before anything is sized from it.
  bytes = testsupport::LeBytes().Chars(std::string("SLK", 4)).U32(2).U32(0x7FFFFFF0).U32(1).bytes;
  // Puts the deleted file back with 16 bytes that claim a table of nearly 2 GB.
  dir_.WriteFile("a.slk", std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(file_.OpenFile(FilePath()));
  EXPECT_FALSE(file_.OpenFile(dir_.engine() + "\\missing.slk"));
}

TEST(ShaderArchivePacker, OutputFollowsTheTableAndReadsBack) {
  // Out of index order on purpose, so the sorted rows checked below prove that the packer sorts.
  std::vector<graphengine::ShaderArchiveEntry> entries = {
      {9, {'n', 'i', 'n', 'e'}}, {2, {'t', 'w', 'o'}}, {4, {'f', 'o', 'u', 'r'}}};
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(graphengine::WriteShaderArchive(entries, compress, bytes));
    // Header, table size 4 + 3 * 20, rows sorted by index, payloads right after the table.
    const std::vector<uint8_t> head =
        testsupport::LeBytes().Chars(std::string("SLK", 4)).U32(2).U32(64).U32(3).bytes;
    // An assertion, not an expectation: field() below reads up to byte 76 without checks of its
    // own. 76 is 12 bytes before the table plus its 64.
    ASSERT_GE(bytes.size(), 76u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), head);
    // Reads a little-endian value from a row. Rows start at byte 16, after the count, and hold
    // flags, offset, packed size, size and index. So field(1, 4), the second row's index, is at 16
    // + 20 + 16 = 52.
    auto field = [&](size_t row, size_t column) {
      const uint8_t* p = bytes.data() + 16 + row * 20 + column * 4;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    // Payloads must follow each other without gaps. Uncompressed, "two", "four" and "nine" start
    // at 76, 79 and 83 and end at 87, the file's size.
    uint32_t expected_offset = 76;
    const uint32_t indexes[3] = {2, 4, 9};
    for (size_t row = 0; row < 3; ++row) {
      // With compression on, even payloads this short are flagged as packed.
      EXPECT_EQ(field(row, 0), compress ? 1u : 0u);
      EXPECT_EQ(field(row, 1), expected_offset);
      EXPECT_EQ(field(row, 4), indexes[row]);
      expected_offset += field(row, 2);
    }
    EXPECT_EQ(expected_offset, bytes.size());
    CShaderArchive archive;
    ASSERT_TRUE(archive.OpenMemory(bytes));
    for (const auto& entry : entries) {
      std::vector<uint8_t> out;
      ASSERT_TRUE(archive.Read(entry.index, out));
      EXPECT_EQ(out, entry.bytes);
    }
  }
  std::vector<uint8_t> bytes;
  // An entry without bytes makes the packer fail.
  EXPECT_FALSE(graphengine::WriteShaderArchive({{1, {}}}, true, bytes));
}

TEST(ShaderArchivePacker, ManifestRangesMakeOneEntryPerNumber) {
  // Serves a single path, so a successful parse also shows that the folder and file name are
  // joined with a slash. Any other name acts as an unreadable file.
  auto read = [](const std::string& path, std::string& text) {
    if (path != "dir/a.glsl") return false;
    text = "void main() {}\n";
    return true;
  };
  std::vector<graphengine::ShaderArchiveEntry> entries;
  std::string error;
  ASSERT_TRUE(graphengine::ParseShaderManifest("# comment\n\n3-5 pixel a.glsl\n9 vertex a.glsl\n",
                                               "dir", read, entries, error))
      << error;
  // Ranges include both ends: 3-5 gives three entries and 9 one more. The comment and the blank
  // line give none.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].index, 3u);
  EXPECT_EQ(entries[3].index, 9u);
  const std::string text(entries[1].bytes.begin(), entries[1].bytes.end());
  // Entry 1 is number 4. Each number of a range gets its own copy of the source, with its own
  // SHADER_NUMBER in the header.
  EXPECT_EQ(text, "// stage: pixel\n#version 330 core\n#define SHADER_NUMBER 4\nvoid main() {}\n");
  // The stage is recovered from the entry's bytes alone.
  EXPECT_EQ(graphengine::GetShaderEntryStage(entries[3].bytes.data(), entries[3].bytes.size()),
            "vertex");
  // In order: reversed range, unknown stage, no number, unreadable file, no file name, trailing
  // characters after the range, and an extra word.
  for (const char* bad :
       {"5-3 pixel a.glsl", "1 compute a.glsl", "x pixel a.glsl", "1 pixel missing.glsl", "1 pixel",
        "1-2x pixel a.glsl", "1 pixel a.glsl extra"}) {
    SCOPED_TRACE(bad);
    entries.clear();
    EXPECT_FALSE(graphengine::ParseShaderManifest(bad, "dir", read, entries, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace

// Archive sets: the reader against archives laid down byte by byte from the file layout, the
// failures and their debug lines, entry reading (including offsets that would wrap), the name
// rules of lookups and the three find operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/kpa_archive.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kpafactory {
namespace {

using testsupport::KPAArchiveDesc;
using testsupport::KPAEntryDesc;

// Little-endian bytes laid down field by field.
struct Bytes {
  std::string s;
  Bytes& U32(uint32_t v) {
    testsupport::PutLe32(s, v);
    return *this;
  }
  // Adds the bytes as they are, with no length and no terminator. A plain literal stops at its
  // first zero byte, so text containing one has to come as a std::string with an explicit length.
  Bytes& Raw(const std::string& text) {
    s += text;
    return *this;
  }
};

std::string Utf8(const std::string& engine) {
  return common::TextToUtf8(engine);
}

// Takes over the caller's reference. The bytes are copied before Release, because the block's
// memory may go with it, and a refused entry turns into a visible text instead of a crash.
std::string Contents(IMemory* block) {
  if (block == nullptr) return "<null>";
  std::string out(reinterpret_cast<const char*>(block->GetData()), block->GetSize());
  block->Release();
  return out;
}

std::vector<std::string> Keys(CKPAFile& set) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < set.GetEntryCount(); ++i) out.push_back(set.GetEntryName(i));
  return out;
}

std::vector<std::string> Found(CKPAFile& set) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < set.GetFoundCount(); ++i) out.push_back(set.GetFoundName(i));
  return out;
}

// A temporary game folder as the base folder, and the debugger channel sent to a file in it.
class KPAArchiveTest : public ::testing::Test {
 protected:
  KPAArchiveTest() : previousBase_(filesystem::GetBaseFolderPath()) {
    filesystem::SetBaseFolderPath(dir_.engine());
  }
  ~KPAArchiveTest() override { filesystem::SetBaseFolderPath(previousBase_); }

  void Write(const std::string& name, const std::string& bytes) { dir_.WriteFile(name, bytes); }
  std::string EnginePath(const std::string& name) const { return dir_.engine() + "\\" + name; }
  // Everything the debugger channel received so far (UTF-8).
  std::string DebugText() const { return dir_.ReadFile("debugger.txt"); }
  // Puts the path in place of the first %s and adds the newline that ends a debug line. A format
  // without %s would make replace throw. The path is converted because the debug file is UTF-8
  // while paths are in the engine's encoding.
  std::string Line(const char* format_utf8, const std::string& path) const {
    std::string text = format_utf8;
    text.replace(text.find("%s"), 2, Utf8(path));
    return text + "\n";
  }

  // Has to stand before debugger_, whose initializer asks it for a path. Being first, it is also
  // destroyed last, after the variable that points into it.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv debugger_{"PLAYHOST_DEBUG_OUTPUT", dir_.HostPath("debugger.txt")};
  std::string previousBase_;
};

// Which message appears tells how far loading got: the file could not be opened, the header or the
// packed table was bad, or an entry in the unpacked table was. The tests call them message one,
// two and three.
const char kOpenFailed[] = "KPAファイルのオープンに失敗しました。【%s】";
const char kHeaderFailed[] = "KPAファイルのヘッダ解析に失敗しました。【%s】";
const char kInfoFailed[] = "KPAファイルのファイルインフォ解析に失敗しました。【%s】";

// Two entries, data three bytes after the table, stored words and unexamined fields filled.
std::string HandLaidArchive(uint32_t rebuilt = 1) {
  // An entry is L, P, a name field of P bytes of which L count, two stored words, offset and size.
  // The first has L 8 and P 12, so it takes 4 + 4 + 12 + 16 = 36 bytes, and the table 72. The
  // padding is not zero, so a reader that took all P bytes as the name would be caught.
  const std::string table = Bytes()
                                .U32(8)   // L
                                .U32(12)  // P: four bytes of padding
                                .Raw("BG01.QNT")
                                .Raw(std::string("\xEE\xEE\xEE\xEE", 4))
                                .U32(0xAAAA5555)  // stored words
                                .U32(7)
                                .U32(4)  // offset from the data base
                                .U32(5)  // size
                                .U32(12)
                                .U32(12)
                                .Raw("Face\\A01.qnt")
                                .U32(0)
                                .U32(0)
                                .U32(0)
                                .U32(3)
                                .s;
  const std::string packed = testsupport::ZlibCompress(table);
  // The fields before the packed table take 44 bytes and the three dashes follow it, so entry
  // offsets count from the start of "xyz". Entry 1 covers 0 to 2, the gap is 3 and entry 0 covers
  // 4 to 8: the data order differs from the table order.
  const uint32_t dataBase = 44 + uint32_t(packed.size()) + 3;
  // The failure cases rely on these positions: magic at 8, version at 16, info size at 32, table
  // size at 36, count at 40, packed table at 44. The info size counts the 16 bytes from position
  // 28 on plus the packed table.
  return Bytes()
      .Raw("\x01\x02\x03\x04\x05\x06\x07\x08")
      .Raw("VareArch")
      .U32(2)
      .U32(rebuilt)
      .U32(dataBase)
      .U32(0x12345678)  // not examined
      .U32(16 + uint32_t(packed.size()))
      .U32(uint32_t(table.size()))
      .U32(2)
      .Raw(packed)
      .Raw("---")    // between the table and the data base
      .Raw("xyz")    // entry 1 at offset 0
      .Raw("@")      // gap
      .Raw("hello")  // entry 0 at offset 4
      .s;
}

TEST_F(KPAArchiveTest, ReadsAnArchiveLaidDownByHand) {
  Write("cg.kpa", HandLaidArchive());
  CKPAFile set;
  ASSERT_TRUE(set.Open(EnginePath("cg.kpa")));
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"bg01", "face\\a01"}));
  const KPAEntryInfo* bg = set.FindEntry("bg01");
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->rawName, "BG01.QNT");
  EXPECT_EQ(bg->word1, 0xAAAA5555u);
  EXPECT_EQ(bg->word2, 7u);
  EXPECT_EQ(bg->size, 5u);
  EXPECT_EQ(*bg->archivePath, EnginePath("cg.kpa"));
  EXPECT_EQ(Contents(set.LoadEntry("BG01.QNT")), "hello");
  EXPECT_EQ(Contents(set.LoadEntry("face/a01.bmp")), "xyz");
  EXPECT_TRUE(set.IsRebuilt());
  EXPECT_EQ(DebugText(), "");
}

TEST_F(KPAArchiveTest, HeaderAndTableFailuresKeepTheSetAndReportMessageTwo) {
  const std::string good = HandLaidArchive();
  // Overwrites one 32-bit field in a copy, so a case differs from the good archive in that field
  // alone and keeps its length.
  auto patched = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    Bytes word;
    word.U32(value);
    bytes.replace(at, 4, word.s);
    return bytes;
  };
  std::string badMagic = good;
  badMagic[8] = 'v';
  std::string damagedStream = good;
  // The last byte of the stream is part of its checksum.
  const uint32_t infoSize = uint32_t(uint8_t(good[32])) | uint32_t(uint8_t(good[33])) << 8;
  // The packed table starts at 44 and is info size - 16 bytes long, which gives the index of its
  // last byte. The two low bytes of the size field are enough for so small a table.
  damagedStream[44 + infoSize - 16 - 1] ^= 0x5A;
  struct Case {
    const char* label;
    std::string bytes;
  };
  // Several values sit right at a limit: 27 is one byte short of the 28 before the info block, 40
  // leaves out the entry count, and 15 is one below the fixed part of that block. With 10 stated,
  // the table of 72 bytes does not fit.
  const std::vector<Case> cases = {
      {"shorter than the header", good.substr(0, 27)},
      {"ends inside the info block", good.substr(0, 40)},
      {"wrong magic", badMagic},
      {"version 1", patched(16, 1)},
      {"version 3", patched(16, 3)},
      {"info size below 16", patched(32, 15)},
      {"packed table past the end of the file", patched(32, 16 + 100000)},
      {"damaged table stream", damagedStream},
      {"table inflates past its stated size", patched(36, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    filesystem::SetBaseFolderPath(dir.engine());
    testsupport::ScopedEnv debugger("PLAYHOST_DEBUG_OUTPUT", dir.HostPath("debugger.txt"));
    dir.WriteFile("good.kpa", good);
    dir.WriteFile("bad.kpa", c.bytes);
    CKPAFile set;
    ASSERT_TRUE(set.AddArchive("good"));
    EXPECT_FALSE(set.AddArchive("bad"));
    // Both entries and the one name come from good.kpa, loaded first: a failure at this stage
    // leaves the set as it was.
    EXPECT_EQ(set.GetEntryCount(), 2);
    EXPECT_EQ(set.GetArchiveNames(), std::vector<std::string>{"good"});
    EXPECT_EQ(dir.ReadFile("debugger.txt"), Line(kHeaderFailed, dir.engine() + "\\bad.kpa"));
  }
}

TEST_F(KPAArchiveTest, AMissingFileReportsMessageOne) {
  CKPAFile set;
  EXPECT_FALSE(set.AddArchive("none"));
  EXPECT_EQ(DebugText(), Line(kOpenFailed, EnginePath("none.kpa")));
  EXPECT_TRUE(set.GetArchiveNames().empty());
}

TEST_F(KPAArchiveTest, ABadTableEntryReportsMessageThreeAndKeepsTheEntriesBeforeIt) {
  const KPAEntryDesc a{"a.qnt", "A"}, b{"b.qnt", "B"};
  struct Case {
    const char* label;
    std::string table;  // unpacked; packed and framed below
    int32_t count;
  };
  const std::string two = testsupport::BuildKPATable({{a, b}});
  // All four claim three entries while only two are whole: nothing follows them, a name field of
  // 1000 bytes has one byte left, a name of 9 does not fit a field of 1, or just one of the four
  // closing words is there.
  const std::vector<Case> cases = {
      {"count past the entries", two, 3},
      {"name field runs past the table", two + Bytes().U32(1).U32(1000).Raw("c").s, 3},
      {"name longer than its field",
       two + Bytes().U32(9).U32(1).Raw("c").U32(0).U32(0).U32(0).U32(0).s, 3},
      {"fixed words cut off", two + Bytes().U32(1).U32(1).Raw("c").U32(0).s, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string packed = testsupport::ZlibCompress(c.table);
    const std::string file = Bytes()
                                 .Raw("12345678VareArch")
                                 .U32(2)
                                 .U32(0)
                                 .U32(44 + uint32_t(packed.size()))
                                 .U32(0)
                                 .U32(16 + uint32_t(packed.size()))
                                 .U32(uint32_t(c.table.size()))
                                 .U32(uint32_t(c.count))
                                 .Raw(packed)
                                 .Raw("AB")
                                 .s;
    testsupport::TempDir dir;
    filesystem::SetBaseFolderPath(dir.engine());
    testsupport::ScopedEnv debugger("PLAYHOST_DEBUG_OUTPUT", dir.HostPath("debugger.txt"));
    dir.WriteFile("t.kpa", file);
    CKPAFile set;
    EXPECT_FALSE(set.AddArchive("t"));
    // Unlike a header failure, this one changes the set: the two entries parsed before the bad one
    // stay and can be read, yet AddArchive answers false and the archive's name is not recorded.
    EXPECT_EQ(Keys(set), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Contents(set.LoadEntry("b")), "B");
    EXPECT_TRUE(set.GetArchiveNames().empty());
    EXPECT_EQ(dir.ReadFile("debugger.txt"), Line(kInfoFailed, dir.engine() + "\\t.kpa"));
  }
}

TEST_F(KPAArchiveTest, NoEntriesOpensAndAddsNothing) {
  for (int32_t count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    // The table still holds one whole entry, but a count of zero or less is taken as no entries
    // and is not an error.
    KPAArchiveDesc desc{{{"a", "A"}}};
    desc.overrideCount = true;
    desc.count = count;
    Write("e.kpa", testsupport::BuildKPA(desc));
    CKPAFile set;
    EXPECT_TRUE(set.AddArchive("e"));
    EXPECT_EQ(set.GetEntryCount(), 0);
  }
  // An empty table.
  Write("none.kpa", testsupport::BuildKPA({}));
  CKPAFile set;
  EXPECT_TRUE(set.AddArchive("none"));
  EXPECT_EQ(set.GetEntryCount(), 0);
  EXPECT_EQ(DebugText(), "");
}

TEST_F(KPAArchiveTest, EntryBytesOutsideTheFileAreRefusedWithoutAMessage) {
  // In 32 bits these sums would wrap. For "wrap", 0xFFFFFFF0 + 20 would become 4, where real bytes
  // lie; for "past", the end 0xFFFFFFF0 + 1000 would become 984; for "tail", offset 16 would give
  // 0. Since "tail" has size 0, it also shows that an empty entry is refused when it starts past
  // the file.
  const std::string table = Bytes()
                                .U32(4)
                                .U32(4)
                                .Raw("wrap")
                                .U32(0)
                                .U32(0)
                                .U32(0x10 + 4)  // base + this wraps to 4 in 32 bits
                                .U32(4)
                                .U32(4)
                                .U32(4)
                                .Raw("past")
                                .U32(0)
                                .U32(0)
                                .U32(0)
                                .U32(1000)
                                .U32(4)
                                .U32(4)
                                .Raw("tail")
                                .U32(0)
                                .U32(0)
                                .U32(0xFFFFFFFFu - 0xFFFFFFF0u + 1)
                                .U32(0)
                                .s;
  const std::string packed = testsupport::ZlibCompress(table);
  // The data base 0xFFFFFFF0 lies far past the file: only a 32-bit sum would reach real bytes.
  const std::string file = Bytes()
                               .Raw("12345678VareArch")
                               .U32(2)
                               .U32(1)
                               .U32(0xFFFFFFF0u)
                               .U32(0)
                               .U32(16 + uint32_t(packed.size()))
                               .U32(uint32_t(table.size()))
                               .U32(3)
                               .Raw(packed)
                               .s;
  Write("w.kpa", file);
  CKPAFile set;
  // Opening succeeds although the data base lies outside the file: the ranges matter only once an
  // entry is loaded, and lookups by name work without them.
  ASSERT_TRUE(set.AddArchive("w"));
  for (const char* name : {"wrap", "past", "tail"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(set.ExistEntry(name));
    EXPECT_EQ(set.LoadEntry(name), nullptr);
  }
  EXPECT_EQ(DebugText(), "");
}

TEST_F(KPAArchiveTest, EntriesAtTheEdgesOfTheFile) {
  Write("edge.kpa", testsupport::BuildKPA({{{"first", "0123"}, {"last", "xyz"}, {"empty", ""}}}));
  CKPAFile set;
  ASSERT_TRUE(set.AddArchive("edge"));
  EXPECT_EQ(Contents(set.LoadEntry("last")), "xyz");
  // An empty entry sits exactly at the end of the file.
  IMemory* empty = set.LoadEntry("empty");
  // Start and end both equal the file size, which is allowed: the answer is a block of size 0, not
  // the null of a refused entry.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);
  empty->Release();
  // The archive is opened anew for every read: a file cut short later refuses the entry.
  const std::string whole = dir_.ReadFile("edge.kpa");
  // The cut takes the z of "last". A range one byte too long is refused as a whole, not returned
  // shortened, while "first", lying before the cut, still loads from the same set.
  Write("edge.kpa", whole.substr(0, whole.size() - 1));
  EXPECT_EQ(set.LoadEntry("last"), nullptr);
  EXPECT_EQ(Contents(set.LoadEntry("first")), "0123");
  Write("edge.kpa", "");
  EXPECT_EQ(set.LoadEntry("first"), nullptr);
}

TEST(KPANames, NormalizeEntryName) {
  // The extension runs from the last dot that has no '\' separator after it. So "a.b/c" loses
  // ".b/c", while the same name with a backslash keeps its dot. Where "A.B" is followed by a
  // two-byte character ending in '\', that byte does not guard the dot, and only "a" remains.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"BG01.QNT", "bg01"},
      {"bg01", "bg01"},
      {"bg01.png", "bg01"},
      {"a.b/c", "a"},  // the extension goes before '/' turns into '\'
      {"a.b\\c", "a.b\\c"},
      {"Face\\A01.qnt", "face\\a01"},
      {"Face/A01.qnt", "face\\a01"},
      {"x.y.z", "x.y"},
      {".qnt", ""},
      {"", ""},
      {"dir.v1\\", "dir.v1\\"},
      // Two-byte characters: the trail bytes '\', '.', '/' and 'A' are neither separators, dots
      // nor lowered.
      {"A\x81\\.B", "a\x81\\"},
      {"A.B\x81\\", "a"},
      {"X\x81.Y", "x\x81.y"},
      {"\x81/C", "\x81/c"},
      {"\x81"
       "A",
       "\x81"
       "A"},
      {"AB\x81", "ab\x81"},  // a lead byte at the end stands alone
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(NormalizeEntryName(name), key);
  }
}

TEST_F(KPAArchiveTest, LookupOrderAcrossArchivesAndDuplicates) {
  Write("one.kpa",
        testsupport::BuildKPA({{{"bg01.qnt", "one"}, {"BG01.png", "one-b"}, {"only1", "1"}}}));
  Write("two.kpa", testsupport::BuildKPA({{{"bg01.qnt", "two"}, {"only2", "2"}}}));
  CKPAFile set;
  ASSERT_TRUE(set.AddArchive("one"));
  ASSERT_TRUE(set.AddArchive("two.kpa"));
  // Case and extension do not tell these names apart, so LoadEntry takes the first match in the
  // order of adding. The entries holding "one-b" and "two" can be listed but not reached by name.
  for (const char* name : {"BG01.QNT", "bg01", "bg01.png", "Bg01.anything"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Contents(set.LoadEntry(name)), "one");
  }
  EXPECT_EQ(Contents(set.LoadEntry("only2.x")), "2");
  EXPECT_FALSE(set.ExistEntry("bg02"));
  EXPECT_EQ(set.LoadEntry("bg02"), nullptr);
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"bg01", "bg01", "only1", "bg01", "only2"}));
  // Five entries have the indexes 0 to 4; an index on either side of them answers an empty string,
  // not null.
  EXPECT_STREQ(set.GetEntryName(-1), "");
  EXPECT_STREQ(set.GetEntryName(5), "");
}

TEST_F(KPAArchiveTest, NamesAreAddedOnceAsGiven) {
  Write("CG.kpa", testsupport::BuildKPA({{{"a", "x"}}}));
  CKPAFile set;
  ASSERT_TRUE(set.AddArchive("CG"));
  ASSERT_TRUE(set.AddArchive("CG"));  // not read again
  EXPECT_EQ(set.GetEntryCount(), 1);
  // A different spelling of the same file is another name: read a second time.
  ASSERT_TRUE(set.AddArchive("CG.kpa"));
  EXPECT_EQ(set.GetEntryCount(), 2);
  EXPECT_EQ(set.GetArchiveNames(), (std::vector<std::string>{"CG", "CG.kpa"}));
}

TEST_F(KPAArchiveTest, TheSetTakesTheRebuiltFlagOfTheArchiveAddedLast) {
  Write("old.kpa", HandLaidArchive(0));
  Write("new.kpa", HandLaidArchive(1));
  // The flag is overwritten by each archive, not combined: after old, new and odd it goes false,
  // true, false.
  Write("odd.kpa", HandLaidArchive(2));  // only 1 means rebuilt
  CKPAFile set;
  EXPECT_TRUE(set.IsRebuilt());  // a new set
  ASSERT_TRUE(set.AddArchive("old"));
  EXPECT_FALSE(set.IsRebuilt());
  ASSERT_TRUE(set.AddArchive("new"));
  EXPECT_TRUE(set.IsRebuilt());
  ASSERT_TRUE(set.AddArchive("odd"));
  EXPECT_FALSE(set.IsRebuilt());
}

TEST_F(KPAArchiveTest, NamesOutsideTheGameFolderAreRefused) {
  dir_.MakeFolder("sub");
  Write("sub/in.kpa", testsupport::BuildKPA({{{"a", "x"}}}));
  // This file lies inside the base folder, so "sub/../up" and the full path both lead to a real
  // archive. They are still refused: the rule goes by the form of the name, not by where it ends
  // up.
  Write("up.kpa", testsupport::BuildKPA({{{"a", "x"}}}));
  CKPAFile set;
  for (const std::string& name :
       std::vector<std::string>{"..\\up", "sub\\..\\..\\up", "sub/../up", "..", "\\tmp\\up",
                                "/tmp/up", "Z:up", dir_.engine() + "\\up"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ArchivePathOf(name), "");
    EXPECT_FALSE(set.AddArchive(name));
  }
  EXPECT_EQ(set.GetEntryCount(), 0);
  // Sub-folders, and names that merely contain dots, stay allowed.
  EXPECT_TRUE(set.AddArchive("sub\\in"));
  EXPECT_TRUE(set.AddArchive("sub/./in.kpa"));
  // No such file exists here; ArchivePathOf only builds the path. Dots inside a longer part do no
  // harm, and another extension is replaced by .kpa, as In.dat shows on the next line.
  EXPECT_EQ(ArchivePathOf("a..b\\...c.kpa"), EnginePath("a..b\\...c.kpa"));
  EXPECT_EQ(ArchivePathOf("Sub\\In.dat"), EnginePath("Sub\\In.kpa"));
}

TEST_F(KPAArchiveTest, FindOperations) {
  Write("f.kpa", testsupport::BuildKPA({{{"Face\\A01.qnt", ""},
                                         {"face\\b01.QNT", ""},
                                         {"bg\\a01.png", ""},
                                         {"x.y.z", ""},
                                         {"ev_face01", ""}}}));
  CKPAFile set;
  ASSERT_TRUE(set.AddArchive("f"));
  const std::vector<std::string> all = {"face\\a01", "face\\b01", "bg\\a01", "x.y", "ev_face01"};
  struct Case {
    const char* label;
    int32_t (CKPAFile::*find)(const char*);
    const char* filter;
    std::vector<std::string> found;
  };
  // Filters are normalized like entry names, so ".qnt" becomes empty, which matches every key. The
  // comparison uses the key normalized again, but the name reported is the stored key: that is why
  // "x" finds "x.y".
  const std::vector<Case> cases = {
      {"empty filter lists all", &CKPAFile::FindEntries, "", all},
      {"an extension alone is the empty key", &CKPAFile::FindEntriesBySuffix, ".qnt", all},
      {"contains", &CKPAFile::FindEntries, "FACE", {"face\\a01", "face\\b01", "ev_face01"}},
      {"contains, '/' as '\\'", &CKPAFile::FindEntries, "e/a", {"face\\a01"}},
      {"prefix", &CKPAFile::FindEntriesByPrefix, "face\\", {"face\\a01", "face\\b01"}},
      {"prefix, extension ignored",
       &CKPAFile::FindEntriesByPrefix,
       "Face.qnt",
       {"face\\a01", "face\\b01"}},
      {"suffix", &CKPAFile::FindEntriesBySuffix, "a01.bmp", {"face\\a01", "bg\\a01"}},
      // The key "x.y" is normalized once more to "x" before the test.
      {"keys lose one more extension", &CKPAFile::FindEntriesBySuffix, "x", {"x.y"}},
      {"nothing", &CKPAFile::FindEntriesByPrefix, "zz", {}},
      {"longer than every key", &CKPAFile::FindEntries, "face\\a01\\more", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ((set.*c.find)(c.filter), int32_t(c.found.size()));
    EXPECT_EQ(Found(set), c.found);
  }
  ASSERT_EQ(set.FindEntries("face"), 3);
  EXPECT_STREQ(set.GetFoundName(3), "");
  EXPECT_STREQ(set.GetFoundName(-1), "");
  // A find replaces the earlier result even when nothing matches, so index 0, valid a moment
  // before, is now out of range.
  EXPECT_EQ(set.FindEntries("zz"), 0);
  EXPECT_STREQ(set.GetFoundName(0), "");
}

}  // namespace
}  // namespace kpafactory

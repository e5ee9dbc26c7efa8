// The 3D resource archive: bytes laid down by hand from the layout and archives from the test
// writer, with each edge of the index and of the entry reads.
#include "engine3d/core/resources/zrc_loader.h"

#include <gtest/gtest.h>

#include "foundation/format_constants.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zrc_writer.h"

namespace {

using testsupport::LeBytes;
using testsupport::ZRCArchiveDesc;
using testsupport::ZRCEntryDesc;

class ZRCLoader : public testing::Test {
 protected:
  // Writes the archive and opens it; the result of Open.
  bool OpenBytes(const std::vector<uint8_t>& bytes) {
    dir_.WriteFile("3DData.red", std::string(bytes.begin(), bytes.end()));
    return loader_.Open(dir_.engine() + "\\3DData.red");
  }
  bool OpenDesc(const ZRCArchiveDesc& desc) { return OpenBytes(testsupport::BuildZRC(desc)); }
  // The entry's bytes, or "<null>".
  std::string Read(const std::string& name) {
    IMemory* memory = loader_.Load(name);
    if (memory == nullptr) return "<null>";
    std::string bytes(reinterpret_cast<const char*>(memory->GetData()), memory->GetSize());
    memory->Release();
    return bytes;
  }
  static std::string Masked(const std::string& name) { return testsupport::MaskZRCName(name); }

  testsupport::TempDir dir_;
  teskengine::CZRCLoader loader_;
};

TEST_F(ZRCLoader, EachVersionFromHandLaidBytes) {
  // Version 0: plain names. The table is 12 + 12 + 6 bytes, so the data starts at 30.
  ASSERT_TRUE(OpenBytes(LeBytes()
                            .Text("ZRC")
                            .U32(0)
                            .U32(1)
                            .U32(30)
                            .U32(5)
                            .U32(1)
                            .Text("a.txt")
                            .Chars("hello")
                            .bytes));
  EXPECT_EQ(Read("A.TXT"), "hello");

  // Version 1: the name masked, its masked zero before the NUL.
  const std::string name1 = Masked("Chara\\Hero.pol");
  const uint32_t data1 = uint32_t(24 + name1.size() + 1);
  ASSERT_TRUE(OpenBytes(
      LeBytes().Text("ZRC").U32(1).U32(1).U32(data1).U32(3).U32(2).Text(name1).Chars("pol").bytes));
  EXPECT_EQ(Read("chara\\hero.pol"), "pol");
  EXPECT_FALSE(loader_.IsLink("chara\\hero.pol"));

  // Version 2: a link name after each name; an empty link is the masked zero alone.
  const std::string a = Masked("a"), b = Masked("b"), none = Masked("");
  const uint32_t data2 = uint32_t(12 + 2 * 12 + a.size() + none.size() + b.size() + a.size() + 4);
  ASSERT_TRUE(OpenBytes(LeBytes()
                            .Text("ZRC")
                            .U32(2)
                            .U32(2)
                            .U32(data2)
                            .U32(2)
                            .U32(1)
                            .Text(a)
                            .Text(none)
                            .U32(0)
                            .U32(0)
                            .U32(1)
                            .Text(b)
                            .Text(a)
                            .Chars("AA")
                            .bytes));
  EXPECT_EQ(Read("a"), "AA");
  EXPECT_EQ(Read("b"), "AA");
  EXPECT_TRUE(loader_.IsLink("B"));
  EXPECT_EQ(loader_.GetLinkName("b"), "a");

  // Version 3 and a wrong magic are refused.
  EXPECT_FALSE(OpenBytes(LeBytes().Text("ZRC").U32(3).U32(0).bytes));
  EXPECT_FALSE(OpenBytes(LeBytes().Text("ZRD").U32(0).U32(0).bytes));
  EXPECT_FALSE(loader_.Contains("a"));
}

TEST_F(ZRCLoader, IndexEdges) {
  // No entries, a zero count and a negative count: valid, empty archives.
  for (int32_t count : {0, -5}) {
    ZRCArchiveDesc desc;
    desc.count = count;
    desc.entries.push_back({"x", "data"});
    EXPECT_TRUE(OpenDesc(desc)) << count;
    EXPECT_FALSE(loader_.Contains("x")) << count;
  }
  // A count that lies about the table: a short index fails and no entry can be read.
  ZRCArchiveDesc lying;
  lying.entries.push_back({"x", "data"});
  lying.count = 2;
  EXPECT_FALSE(OpenDesc(lying));
  EXPECT_EQ(Read("x"), "<null>");
  // A header cut short.
  EXPECT_FALSE(OpenBytes(LeBytes().Text("ZRC").U32(0).bytes));
  EXPECT_FALSE(loader_.Open(dir_.engine() + "\\missing.red"));
}

TEST_F(ZRCLoader, NamesCaseAndDuplicates) {
  ZRCArchiveDesc desc;
  desc.entries.push_back({"Model\\A.POL", "first"});
  desc.entries.push_back({"model\\a.pol", "second"});
  // A double-byte character whose trail byte is an ASCII capital is not lowered.
  desc.entries.push_back({"\x82\x41.txt", "wide"});
  ASSERT_TRUE(OpenDesc(desc));
  EXPECT_EQ(Read("MODEL\\a.Pol"), "first");
  EXPECT_TRUE(loader_.Contains("\x82\x41.TXT"));
  EXPECT_FALSE(loader_.Contains("\x82\x61.txt"));
  EXPECT_EQ(Read("\x82\x41.txt"), "wide");
}

TEST_F(ZRCLoader, Links) {
  ZRCArchiveDesc desc;
  ZRCEntryDesc target{"target", "payload"};
  ZRCEntryDesc link{"link", ""};
  link.link = "Target";
  link.noData = true;
  ZRCEntryDesc chain{"chain", "own"};  // a link to a link: the second entry's data, unchanged
  chain.link = "link";
  ZRCEntryDesc broken{"broken", ""};
  broken.link = "nowhere";
  broken.noData = true;
  desc.entries = {target, link, chain, broken};
  ASSERT_TRUE(OpenDesc(desc));
  EXPECT_EQ(Read("link"), "payload");
  EXPECT_EQ(loader_.GetLinkName("LINK"), "Target");
  EXPECT_EQ(Read("chain"), "");  // the link entry's own (empty) data; its link is not followed
  EXPECT_TRUE(loader_.Contains("broken"));
  EXPECT_TRUE(loader_.IsLink("broken"));
  EXPECT_EQ(Read("broken"), "<null>");
  EXPECT_EQ(loader_.GetLinkName("missing"), "");
}

TEST_F(ZRCLoader, EntryReads) {
  const std::string big(5000, 'z');
  struct Case {
    const char* what;
    ZRCEntryDesc entry;
    std::string expected;
  };
  auto packed = [](std::string data) {
    ZRCEntryDesc e{"e", std::move(data)};
    e.packed = true;
    return e;
  };
  std::vector<Case> cases;
  cases.push_back({"stored", {"e", "stored bytes"}, "stored bytes"});
  {
    ZRCEntryDesc e{"e", "abc"};  // some bytes follow, so the offset lies inside the file
    e.size = 0;
    cases.push_back({"stored, size 0", e, ""});
  }
  cases.push_back({"packed", packed(big), big});
  {
    ZRCEntryDesc e = packed("abc");
    e.unpacked = 6;
    cases.push_back(
        {"a block larger than the stream ends in zeros", e, std::string("abc\0\0\0", 6)});
  }
  {
    ZRCEntryDesc e = packed(big);
    e.unpacked = 100;
    cases.push_back({"a stream that needs more room", e, "<null>"});
  }
  {
    ZRCEntryDesc e = packed("abc");
    e.packedSize = 0;
    cases.push_back({"packed size 0", e, ""});
  }
  {
    ZRCEntryDesc e = packed("abc");
    e.packedSize = 0x80000000u;  // negative as signed
    cases.push_back({"negative packed size", e, ""});
  }
  {
    ZRCEntryDesc e = packed("abc");
    e.blockMagic = "ZLC";
    cases.push_back({"block magic", e, "<null>"});
  }
  {
    ZRCEntryDesc e = packed("abc");
    e.blockVersion = 1;
    cases.push_back({"block version", e, "<null>"});
  }
  {
    ZRCEntryDesc e = packed("abc");
    e.packedSize = 1000;
    cases.push_back({"a packed size past the end of the file", e, "<null>"});
  }
  {
    ZRCEntryDesc e = packed("abc");
    e.unpacked = 0xFFFFFFF0u;
    cases.push_back({"an unpacked size no stream of this length gives", e, "<null>"});
  }
  {
    ZRCEntryDesc e{"e", "abc"};
    e.size = 0xFFFFFFF0u;
    cases.push_back({"a stored size past the end of the file", e, "<null>"});
  }
  {
    ZRCEntryDesc e{"e", "abc"};
    e.kind = 3;
    cases.push_back({"kind 3", e, "<null>"});
  }
  {
    ZRCEntryDesc e{"e", "abc"};
    e.kind = 2;
    cases.push_back({"kind 2", e, "abc"});
  }
  for (const Case& c : cases) {
    ZRCArchiveDesc desc;
    desc.entries.push_back(c.entry);
    ASSERT_TRUE(OpenDesc(desc)) << c.what;
    EXPECT_EQ(Read("e"), c.expected) << c.what;
  }
}

TEST_F(ZRCLoader, CorruptStreamAndOffsetsAtTheEnd) {
  ZRCArchiveDesc desc;
  ZRCEntryDesc e{"e", std::string(300, 'q')};
  e.packed = true;
  desc.entries.push_back(e);
  std::vector<uint8_t> bytes = testsupport::BuildZRC(desc);
  bytes[bytes.size() - 8] ^= 0xFF;  // inside the deflate data / Adler-32
  ASSERT_TRUE(OpenBytes(bytes));
  EXPECT_EQ(Read("e"), "<null>");

  // Offsets at and past the file's end, stored and packed.
  for (bool packedKind : {false, true}) {
    ZRCArchiveDesc end;
    ZRCEntryDesc at{"e", "x"};
    at.packed = packedKind;
    end.entries.push_back(at);
    const size_t size = testsupport::BuildZRC(end).size();
    end.entries[0].offset = uint32_t(size);
    ASSERT_TRUE(OpenDesc(end));
    EXPECT_EQ(Read("e"), "<null>") << packedKind;
    end.entries[0].offset = 0xFFFFFFFFu;
    ASSERT_TRUE(OpenDesc(end));
    EXPECT_EQ(Read("e"), "<null>") << packedKind;
  }
}

TEST_F(ZRCLoader, TheMaskIsTheFormatConstant) {
  const formatconst::FormatConstants saved = formatconst::Get();
  formatconst::FormatConstants other = saved;
  other.zrcNameMask = 0x21;
  formatconst::Set(other);
  ZRCArchiveDesc desc;
  desc.version = 1;
  desc.entries.push_back({"name", "v"});
  const bool opened = OpenDesc(desc);
  const std::string read = Read("name");
  formatconst::Set(saved);
  ASSERT_TRUE(opened);
  EXPECT_EQ(read, "v");
  const std::string unmasked{char(0x41 - saved.zrcNameMask), char(0x42 - saved.zrcNameMask)};
  EXPECT_EQ(teskengine::UnmaskZRCName("\x41\x42"), unmasked);
}

}  // namespace

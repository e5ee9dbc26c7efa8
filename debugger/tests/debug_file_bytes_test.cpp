// The debug-file reader against bytes laid down by hand from the format's tables (not through the
// test writer): every field of every record, every truncation point, lying counts and sizes, and
// the container's checks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/debug_file.h"
#include "debugger/tests/debug_file_fixture.h"
#include "foundation/engine_text.h"
#include "tests/support/le_bytes.h"
#include "tests/support/notice_capture.h"

namespace {

using debugfiletest::DebugFolder;
using debugfiletest::SourceText;

// Each append lays down the next field, so the order of the chained calls is the byte layout of
// the file.
class Bytes : public testsupport::LeBytesOf<Bytes> {};

// compressBound gives the worst-case size that compress needs as room, and compress writes the
// real size back into the variable. Without the final resize, the unused tail would be counted in
// the packed size that the container announces.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& body) {
  uLongf size = compressBound(uLong(body.size()));
  std::vector<uint8_t> packed(size);
  EXPECT_EQ(compress(packed.data(), &size, body.data(), uLong(body.size())), Z_OK);
  packed.resize(size);
  return packed;
}

// "PDBG", version, "KEYC", key word, packed size, unpacked size, stream.
std::vector<uint8_t> Container(const std::vector<uint8_t>& body, int32_t version = 4,
                               int32_t unpacked = -1, uint32_t key = 0x4B455931) {
  const std::vector<uint8_t> packed = Deflate(body);
  Bytes file;
  file.Tag("PDBG").I32(version).Tag("KEYC").U32(key).I32(int32_t(packed.size()));
  // A negative argument means the true length of the body. Tests pass a size of their own to
  // announce more than the stream delivers.
  file.I32(unpacked < 0 ? int32_t(body.size()) : unpacked).Raw(packed);
  return file.bytes;
}

// A body of format 4 with one record of every kind (and two functions, two members and two
// variable-source lists), variable-source format 1.
std::vector<uint8_t> FullBody() {
  Bytes b;
  // Address maps: one file of four lines, the second without code.
  b.I32(1).I32(4).U32(0x100).U32(0xFFFFFFFF).U32(0x120).U32(0x140);
  // Sources: a text of five bytes and an empty one.
  b.I32(2).Text("main.jaf").U32(5).Chars("ab\ncd").Text("empty.jaf").U32(0);
  // Functions.
  b.I32(2);
  b.U32(0x11223344).Text("main").I32(10).I32(0).Text("");  // head, name, return int
  b.I32(2);                                              // two arguments
  b.I32(12).I32(0).Text("").Text("text").I32(1);           // string text = "hi"
  // The default fields are an integer, a float and three texts. They are all present whatever the
  // argument's type is, so this string argument still carries 7 and 1.5.
  b.I32(7).F32(1.5f).Text("hi").Text("second").Text("third");
  b.I32(17).I32(2).Text("Pt").Text("pts").I32(2);  // has-default 2: no default fields follow
  b.Text("main.jaf").I32(3);
  // The negative argument count must be read as no arguments, so the definition file follows it
  // directly.
  b.U32(0).Text(ENGINE_TEXT("开始")).I32(0).I32(0).Text("").I32(-1);  // negative argument count
  b.Text(ENGINE_TEXT("脚本.jaf")).I32(9);
  // Structs: Pt with two members of the same name.
  b.I32(1).Text("Pt").Text("pt.jaf").I32(2).I32(2);
  // Member functions have the same record layout as free functions. The two share a name but
  // differ in return type and line, so a lookup by name can be told from access by index.
  b.U32(1).Text("Pt@Get").I32(10).I32(0).Text("").I32(0).Text("pt.jaf").I32(4);
  b.U32(2).Text("Pt@Get").I32(11).I32(0).Text("").I32(0).Text("pt.jaf").I32(8);
  // Constants.
  b.I32(1).Text("MAX").I32(11).I32(0).Text("").I32(3).F32(2.25f).Text("s").Text("c.jaf").I32(1);
  // Variable sources.
  b.Tag("PDG2").I32(1).I32(2);
  // The head word, the name and the first five numbers come first, then the type's three fields
  // and the sixth number. The line holding the seventh number, the values and the text exists only
  // in format 1.
  b.I32(1).U32(0xCAFEBABE).Text("gVar").I32(1).I32(2).I32(3).I32(4).I32(5);
  b.I32(13).I32(1).Text("Pt").I32(6);
  b.I32(7).I32(-8).F32(0.5f).Text("str");
  // The second list is empty, so the body ends with a bare count and the reader must still report
  // two lists.
  b.I32(0);
  return b.bytes;
}

// The values in FullBody are mostly distinct, so a field read from the wrong place shows up as a
// wrong number here. A good file must also load without raising a notice.
TEST(DebugFileBytes, EveryFieldOfEveryRecord) {
  DebugFolder folder;
  debugfile::CDebugFile file;
  testsupport::NoticeCapture notices;
  ASSERT_TRUE(folder.Load(file, Container(FullBody())));
  EXPECT_TRUE(notices.Notices().empty());
  EXPECT_TRUE(file.IsDebugMode());

  ASSERT_EQ(file.GetNumofAddressMap(), 1);
  EXPECT_EQ(file.GetAddressMap(0)->GetLineCount(), 4);
  EXPECT_EQ(file.GetAddressMap(0)->GetLowest(), 0x100u);
  // The marker of the line without code takes part in the comparison as an ordinary unsigned
  // number, so it is the highest entry instead of 0x140.
  EXPECT_EQ(file.GetAddressMap(0)->GetHighest(), 0xFFFFFFFFu);

  ASSERT_EQ(file.GetNumofSourceFile(), 2);
  EXPECT_STREQ(file.GetSourceFileName(0), "main.jaf");
  EXPECT_EQ(SourceText(file, 0), "ab\ncd");
  EXPECT_STREQ(file.GetSourceFileName(1), "empty.jaf");
  // An empty source text is reported as a null pointer and not as an empty string, so callers must
  // test for it before reading.
  EXPECT_EQ(file.GetSourceFileText(1), nullptr);

  ASSERT_EQ(file.GetNumofFunction(), 2);
  IDebugFileFunction* main = file.GetFunction(0);
  ASSERT_NE(main, nullptr);
  // The head word, like the second and third default texts below, is not read through the
  // interface but through the concrete class, hence the cast.
  EXPECT_EQ(static_cast<debugfile::CFunction*>(main)->head_word(), 0x11223344u);
  EXPECT_STREQ(main->GetName(), "main");
  EXPECT_EQ(main->GetReturnTypeCode(), 10);
  EXPECT_EQ(main->GetReturnRank(), 0);
  EXPECT_STREQ(main->GetReturnTypeName(), "");
  ASSERT_EQ(main->GetNumofArgument(), 2);
  EXPECT_STREQ(main->GetArgumentName(0), "text");
  EXPECT_EQ(main->GetArgumentTypeCode(0), 12);
  EXPECT_TRUE(main->HasDefaultValue(0));
  EXPECT_EQ(main->GetDefaultInt(0), 7);
  // The record has no boolean field; the value comes from the default integer, where 7 is not
  // zero.
  EXPECT_TRUE(main->GetDefaultBool(0));
  EXPECT_EQ(main->GetDefaultFloat(0), 1.5f);
  EXPECT_STREQ(main->GetDefaultText(0), "hi");
  EXPECT_EQ(static_cast<debugfile::CFunction*>(main)->arguments()[0].second_text, "second");
  EXPECT_EQ(static_cast<debugfile::CFunction*>(main)->arguments()[0].third_text, "third");
  EXPECT_STREQ(main->GetArgumentName(1), "pts");
  EXPECT_EQ(main->GetArgumentTypeCode(1), 17);
  EXPECT_EQ(main->GetArgumentRank(1), 2);
  EXPECT_STREQ(main->GetArgumentTypeName(1), "Pt");
  EXPECT_FALSE(main->HasDefaultValue(1));
  // Without default fields the getters still answer, with zero, false and an empty text, so only
  // HasDefaultValue tells a missing default from a default of 0.
  EXPECT_EQ(main->GetDefaultInt(1), 0);
  EXPECT_FALSE(main->GetDefaultBool(1));
  EXPECT_EQ(main->GetDefaultFloat(1), 0.0f);
  EXPECT_STREQ(main->GetDefaultText(1), "");
  EXPECT_STREQ(main->GetDefinitionFile(), "main.jaf");
  EXPECT_EQ(main->GetDefinitionLine(), 3);

  IDebugFileFunction* start = file.GetFunction(1);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->GetName(), ENGINE_TEXT("开始"));
  EXPECT_EQ(start->GetNumofArgument(), 0);
  EXPECT_EQ(start->GetDefinitionFile(), ENGINE_TEXT("脚本.jaf"));
  EXPECT_EQ(start->GetDefinitionLine(), 9);
  EXPECT_EQ(file.FindFunction(ENGINE_TEXT("开始").c_str()), start);

  ASSERT_EQ(file.GetNumofStruct(), 1);
  IDebugFileStruct* pt = file.FindStruct("Pt");
  ASSERT_NE(pt, nullptr);
  EXPECT_EQ(pt, file.GetStruct(0));
  EXPECT_STREQ(pt->GetDefinitionFile(), "pt.jaf");
  EXPECT_EQ(pt->GetDefinitionLine(), 2);
  ASSERT_EQ(pt->GetNumofFunction(), 2);
  // With two members of the same name the lookup returns the first, and the second can be reached
  // only by index. Names must match in full and in case, as the two failing lookups below show.
  EXPECT_EQ(pt->FindFunction("Pt@Get"), pt->GetFunction(0));
  EXPECT_EQ(pt->GetFunction(0)->GetDefinitionLine(), 4);
  EXPECT_EQ(pt->GetFunction(1)->GetReturnTypeCode(), 11);
  EXPECT_EQ(pt->GetFunction(1)->GetDefinitionLine(), 8);
  EXPECT_EQ(pt->FindFunction("Pt@get"), nullptr);
  EXPECT_EQ(pt->FindFunction("Pt@Ge"), nullptr);

  ASSERT_EQ(file.GetNumofConstVariable(), 1);
  IDebugFileConstVariable* max = file.FindConstVariable("MAX");
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max->GetTypeCode(), 11);
  EXPECT_EQ(max->GetIntValue(), 3);
  // As with argument defaults, the boolean is derived from the integer, here 3.
  EXPECT_TRUE(max->GetBoolValue());
  EXPECT_EQ(max->GetFloatValue(), 2.25f);
  EXPECT_STREQ(max->GetStringValue(), "s");
  EXPECT_STREQ(max->GetDefinitionFile(), "c.jaf");
  EXPECT_EQ(max->GetDefinitionLine(), 1);

  ASSERT_EQ(file.GetNumofVarSourceList(), 2);
  ASSERT_EQ(file.GetNumofVarSource(0), 1);
  EXPECT_EQ(file.GetNumofVarSource(1), 0);
  IDebugFileVarSource* v = file.GetVarSource(0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetHeadWord(), 0xCAFEBABEu);
  EXPECT_STREQ(v->GetName(), "gVar");
  EXPECT_EQ(v->GetNumber1(), 1);
  EXPECT_EQ(v->GetNumber2(), 2);
  EXPECT_EQ(v->GetNumber3(), 3);
  EXPECT_EQ(v->GetNumber4(), 4);
  EXPECT_EQ(v->GetNumber5(), 5);
  EXPECT_EQ(v->GetTypeCode(), 13);
  EXPECT_EQ(v->GetRank(), 1);
  EXPECT_STREQ(v->GetTypeName(), "Pt");
  EXPECT_EQ(v->GetNumber6(), 6);
  EXPECT_EQ(v->GetNumber7(), 7);
  EXPECT_EQ(v->GetIntValue(), -8);
  EXPECT_EQ(v->GetFloatValue(), 0.5f);
  EXPECT_STREQ(v->GetStringValue(), "str");

  // The line table as the debugger uses it.
  int32_t index = 0, line = 0;
  file.GetSourcePosition(&index, &line, 0x110);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(line, 0);
  uint32_t address = 0;
  EXPECT_TRUE(file.GetCodeAddress(0, 1, &address));
  EXPECT_EQ(address, 0x100u);
}

// Format 3 has no constants section: the variable sources follow the structs directly. Format 0
// variable sources end with the sixth number.
TEST(DebugFileBytes, Version3AndVarSourceFormat0) {
  Bytes b;
  b.I32(0).I32(0).I32(0).I32(0);  // no maps, sources, functions, structs
  // One list of two variable sources follows. The second matters: its head word comes straight
  // after the sixth number of the first, so a reader that expected the format 1 fields would take
  // them from the next record.
  b.Tag("PDG2").I32(0).I32(1).I32(2);
  b.U32(1).Text("a").I32(1).I32(2).I32(3).I32(4).I32(5).I32(10).I32(0).Text("").I32(6);
  b.U32(2).Text("b").I32(0).I32(0).I32(0).I32(0).I32(0).I32(12).I32(0).Text("").I32(0);
  DebugFolder folder;
  debugfile::CDebugFile file;
  ASSERT_TRUE(folder.Load(file, Container(b.bytes, 3)));
  EXPECT_TRUE(file.IsDebugMode());
  EXPECT_EQ(file.GetNumofConstVariable(), 0);
  ASSERT_EQ(file.GetNumofVarSource(0), 2);
  // The fields that format 0 lacks must read as fixed values, and the seventh number reads as -1
  // rather than 0.
  for (int32_t i = 0; i < 2; ++i) {
    IDebugFileVarSource* v = file.GetVarSource(0, i);
    EXPECT_EQ(v->GetNumber7(), -1);
    EXPECT_EQ(v->GetIntValue(), 0);
    EXPECT_EQ(v->GetFloatValue(), 0.0f);
    EXPECT_STREQ(v->GetStringValue(), "");
  }
  EXPECT_EQ(file.GetVarSource(0, 0)->GetNumber6(), 6);
  EXPECT_STREQ(file.GetVarSource(0, 1)->GetName(), "b");

  // The same body announced as format 4 reads the variable-source tag as a constant count.
  debugfile::CDebugFile as4;
  EXPECT_FALSE(folder.Load(as4, Container(b.bytes, 4)));
}

// The cuts run from an empty file to one byte short of the whole, through the header fields and
// then the packed stream. A refusal is silent: it raises no notice and leaves debug mode off. Each
// length gets a new reader, so nothing carries over from the last attempt.
TEST(DebugFileBytes, EveryPrefixOfTheFileIsRefused) {
  const std::vector<uint8_t> whole = Container(FullBody());
  DebugFolder folder;
  testsupport::NoticeCapture notices;
  for (size_t n = 0; n < whole.size(); ++n) {
    debugfile::CDebugFile file;
    EXPECT_FALSE(folder.Load(file, std::vector<uint8_t>(whole.begin(), whole.begin() + n)))
        << "prefix of " << n << " bytes";
    EXPECT_FALSE(file.IsDebugMode());
  }
  EXPECT_TRUE(notices.Notices().empty());
}

// Each prefix of the body, packed and announced with its own length: every field is needed, so
// every cut fails some read, down to the NUL of the last variable source's text.
TEST(DebugFileBytes, EveryPrefixOfTheBodyIsRefused) {
  const std::vector<uint8_t> body = FullBody();
  DebugFolder folder;
  for (size_t n = 0; n < body.size(); ++n) {
    debugfile::CDebugFile file;
    const std::vector<uint8_t> cut(body.begin(), body.begin() + n);
    // The container announces the length of the cut itself, so its own checks pass for every cut
    // but the empty one, and the refusal has to come from reading the records.
    EXPECT_FALSE(folder.Load(file, Container(cut))) << "body prefix of " << n << " bytes";
    EXPECT_FALSE(file.IsDebugMode());
    // Functions that were read before the cut must not stay visible after the failure, so a
    // refused load leaves no partial data.
    EXPECT_EQ(file.GetNumofFunction(), 0);
  }
}

// The inflated buffer is zero-filled to the announced size, so a stream that stops after the
// variable-source tag still reads format 0 and no lists from the zeros.
TEST(DebugFileBytes, ShortStreamReadsZerosUpToTheAnnouncedSize) {
  Bytes b;
  b.I32(0).I32(0).I32(0).I32(0).I32(0).Tag("PDG2");
  DebugFolder folder;
  debugfile::CDebugFile file;
  EXPECT_FALSE(folder.Load(file, Container(b.bytes, 4, int32_t(b.bytes.size()))));
  // Eight more announced bytes are exactly the two missing integers, the format and the list
  // count, both read as 0. The same reader was refused just before, which shows that a failed load
  // does not prevent a later good one.
  EXPECT_TRUE(folder.Load(file, Container(b.bytes, 4, int32_t(b.bytes.size()) + 8)));
  EXPECT_TRUE(file.IsDebugMode());
  EXPECT_EQ(file.GetNumofVarSourceList(), 0);
}

TEST(DebugFileBytes, BytesAfterTheStreamAndAnyKeyWordAreIgnored) {
  std::vector<uint8_t> bytes = Container(FullBody(), 4, -1, 0xFFFFFFFF);
  // The packed size bounds the stream, so whatever follows it in the file is not looked at.
  bytes.insert(bytes.end(), {'j', 'u', 'n', 'k', 0, 0xFF});
  DebugFolder folder;
  debugfile::CDebugFile file;
  EXPECT_TRUE(folder.Load(file, bytes));
  EXPECT_EQ(file.GetNumofFunction(), 2);
}

struct ContainerCase {
  const char* what;
  std::vector<uint8_t> bytes;
};

// Each case departs from a loadable container in one respect, so its refusal can be traced to a
// single check.
TEST(DebugFileBytes, BrokenContainersAreRefused) {
  const std::vector<uint8_t> body = FullBody();
  const std::vector<uint8_t> packed = Deflate(body);
  const int32_t packed_size = int32_t(packed.size());
  const int32_t body_size = int32_t(body.size());
  // The two size fields are passed separately from the stream, so that they can disagree with it.
  auto make = [&](const char* tag1, int32_t version, const char* tag2, int32_t packed_field,
                  int32_t unpacked_field, const std::vector<uint8_t>& stream) {
    Bytes f;
    f.Tag(tag1).I32(version).Tag("KEYC");
    // The second tag starts at byte 8, after the four bytes of the first tag and the four of the
    // version. Copying exactly four bytes keeps a tag that contains a NUL at full length, so the
    // fields after it do not move.
    std::memcpy(f.bytes.data() + 8, tag2, 4);
    f.U32(0).I32(packed_field).I32(unpacked_field).Raw(stream);
    return f.bytes;
  };
  std::vector<uint8_t> corrupt = packed;
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt.back() ^= 0x01;  // the checksum, so even a lucky flip is caught
  // A zlib stream ends in a four-byte checksum, so dropping six bytes also takes the last two
  // bytes of compressed data. The case announces the shortened size, which leaves only the
  // inflating step to notice.
  const std::vector<uint8_t> short_stream(packed.begin(), packed.end() - 6);

  // The sizes are tried at their edges: 0, negative, and one byte past the end of the file. A
  // stream that inflates to one byte more than announced is refused, whereas one that inflates to
  // less is filled up with zeros, as the test of short streams shows.
  const ContainerCase cases[] = {
      {"first tag", make("PDBH", 4, "KEYC", packed_size, body_size, packed)},
      {"first tag, lower case", make("pdbg", 4, "KEYC", packed_size, body_size, packed)},
      {"version 2", make("PDBG", 2, "KEYC", packed_size, body_size, packed)},
      {"version 1", make("PDBG", 1, "KEYC", packed_size, body_size, packed)},
      {"negative version", make("PDBG", -4, "KEYC", packed_size, body_size, packed)},
      {"second tag", make("PDBG", 4, "KEY\0", packed_size, body_size, packed)},
      {"packed size 0", make("PDBG", 4, "KEYC", 0, body_size, packed)},
      {"packed size negative", make("PDBG", 4, "KEYC", -1, body_size, packed)},
      {"unpacked size 0", make("PDBG", 4, "KEYC", packed_size, 0, packed)},
      {"unpacked size negative", make("PDBG", 4, "KEYC", packed_size, INT32_MIN, packed)},
      {"packed size past the end", make("PDBG", 4, "KEYC", packed_size + 1, body_size, packed)},
      {"corrupt stream", make("PDBG", 4, "KEYC", packed_size, body_size, corrupt)},
      {"stream cut short", make("PDBG", 4, "KEYC", packed_size - 6, body_size, short_stream)},
      {"stream longer than announced", make("PDBG", 4, "KEYC", packed_size, body_size - 1, packed)},
      {"no stream at all", make("PDBG", 4, "KEYC", 4, 16, {0, 0, 0, 0})},
  };
  DebugFolder folder;
  testsupport::NoticeCapture notices;
  for (const ContainerCase& c : cases) {
    debugfile::CDebugFile file;
    EXPECT_FALSE(folder.Load(file, c.bytes)) << c.what;
    EXPECT_FALSE(file.IsDebugMode()) << c.what;
  }
  EXPECT_TRUE(notices.Notices().empty());
  // The good container the cases are built from does load.
  debugfile::CDebugFile good;
  EXPECT_TRUE(folder.Load(good, make("PDBG", 4, "KEYC", packed_size, body_size, packed)));
}

// Counts and lengths that the rest of the data cannot hold are refused without reserving room
// for them (the sanitizer build would fail on a 2 GiB reservation).
TEST(DebugFileBytes, LyingCountsAreRefused) {
  // This is the largest value that stays positive as a signed 32-bit count. A larger one would
  // turn negative, and a negative count can mean none, as it does for arguments.
  const uint32_t huge = 0x7FFFFFFF;
  auto tail = [](Bytes& b) { b.Tag("PDG2").I32(1).I32(0); };
  // Each body is correct up to its lying field, with zero counts for the sections before it, so
  // that field is the first thing that can fail. The blocks only limit the scope of the buffer,
  // which is copied into the list.
  std::vector<std::pair<const char*, Bytes>> cases;
  {
    Bytes b;
    b.I32(int32_t(huge));
    cases.push_back({"map count", b});
  }
  {
    Bytes b;
    b.I32(1).I32(int32_t(huge)).U32(0);
    cases.push_back({"line count", b});
  }
  {
    Bytes b;
    b.I32(0).I32(int32_t(huge)).Text("a").U32(0);
    cases.push_back({"source count", b});
  }
  {
    Bytes b;
    // As a signed number this length would be -1, and added to a 32-bit offset it would wrap to a
    // position before the text. It has to be compared with the bytes that are left.
    b.I32(0).I32(1).Text("a").U32(0xFFFFFFFF).Chars("abc");
    cases.push_back({"text length", b});
  }
  {
    Bytes b;
    // The smallest possible lie: four bytes announced and three present, which catches a bound
    // that is off by one.
    b.I32(0).I32(1).Text("a").U32(4).Chars("abc");
    cases.push_back({"text one byte short", b});
  }
  {
    Bytes b;
    // One complete function follows the count, so the reader gets through the first record and
    // must fail on the second.
    b.I32(0).I32(0).I32(int32_t(huge)).U32(0).Text("f").I32(0).I32(0).Text("").I32(0).Text("").I32(0);
    cases.push_back({"function count", b});
  }
  {
    Bytes b;
    b.I32(0).I32(0).I32(1).U32(0).Text("f").I32(0).I32(0).Text("").I32(int32_t(huge));
    cases.push_back({"argument count", b});
  }
  {
    Bytes b;
    b.I32(0).I32(0).I32(0).I32(1).Text("S").Text("s.jaf").I32(1).I32(int32_t(huge));
    cases.push_back({"member count", b});
  }
  {
    Bytes b;
    b.I32(0).I32(0).I32(0).I32(0).I32(int32_t(huge));
    cases.push_back({"constant count", b});
  }
  {
    Bytes b;
    b.I32(0).I32(0).I32(0).I32(0).I32(0).Tag("PDG2").I32(1).I32(int32_t(huge)).I32(0);
    cases.push_back({"list count", b});
  }
  {
    Bytes b;
    b.I32(0).I32(0).I32(0).I32(0).I32(0).Tag("PDG2").I32(1).I32(1).I32(int32_t(huge));
    cases.push_back({"var source count", b});
  }
  {
    Bytes b;
    // The only case without a false count: the layout is right and just the last character of the
    // tag differs. The control below has the same five zero counts and the right tag, and it
    // loads.
    b.I32(0).I32(0).I32(0).I32(0).I32(0).Tag("PDG3").I32(1).I32(0);
    cases.push_back({"variable-source tag", b});
  }
  {
    Bytes b;
    b.I32(0).I32(0).I32(0).I32(0).I32(0);
    tail(b);
    cases.push_back({"(control: loads)", b});
  }
  DebugFolder folder;
  for (const auto& [what, body] : cases) {
    debugfile::CDebugFile file;
    const bool control = std::strcmp(what, "(control: loads)") == 0;
    // Container packs each body with its true sizes, so the refusal comes from the counts inside.
    // The control is the one case expected to load and to turn debug mode on.
    EXPECT_EQ(folder.Load(file, Container(body.bytes)), control) << what;
    EXPECT_EQ(file.IsDebugMode(), control) << what;
  }
}

// A has-default value other than 1 brings no default fields: the next argument starts right after
// it. Read as 1, the same bytes would misalign and fail.
TEST(DebugFileBytes, HasDefaultOtherThanOneReadsNoDefaults) {
  for (int32_t flag : {0, 2, -1}) {
    Bytes b;
    b.I32(0).I32(0).I32(1);
    b.U32(0).Text("f").I32(0).I32(0).Text("").I32(2);
    b.I32(10).I32(0).Text("").Text("a").I32(flag);
    // The second argument starts right after the flag of the first and carries real defaults. Had
    // the reader taken default fields for the first argument, it would have used up these bytes.
    b.I32(11).I32(0).Text("").Text("b").I32(1).I32(-3).F32(-0.25f).Text("d").Text("").Text("");
    b.Text("f.jaf").I32(12);
    b.I32(0).I32(0).Tag("PDG2").I32(1).I32(0);
    DebugFolder folder;
    debugfile::CDebugFile file;
    ASSERT_TRUE(folder.Load(file, Container(b.bytes))) << flag;
    IDebugFileFunction* f = file.GetFunction(0);
    EXPECT_FALSE(f->HasDefaultValue(0)) << flag;
    EXPECT_TRUE(f->HasDefaultValue(1)) << flag;
    EXPECT_EQ(f->GetArgumentTypeCode(1), 11);
    EXPECT_EQ(f->GetDefaultInt(1), -3);
    // The boolean is true for any integer other than zero, so -3 counts as well.
    EXPECT_TRUE(f->GetDefaultBool(1));
    EXPECT_EQ(f->GetDefaultFloat(1), -0.25f);
    EXPECT_STREQ(f->GetDefaultText(1), "d");
    EXPECT_EQ(f->GetDefinitionLine(), 12);
  }
}

}  // namespace

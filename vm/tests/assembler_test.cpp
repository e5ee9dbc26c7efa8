// The script assembler: the bytes it writes for small programs against layouts laid down by hand
// from the file format's tables, its label and name resolution, the container header, the text
// form, its error reports, and the loader reading back what it wrote.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/assembler/chunk_writer.h"
#include "tests/support/assembler/program.h"
#include "tests/support/assembler/script_file.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "vm/plb_file.h"

namespace scriptasm {
namespace {

// Matches a part of a longer message and prints the whole text on failure. The macro expands
// `text` twice, so pass an expression that gives the same value each time.
#define EXPECT_CONTAINS(text, part) \
  EXPECT_NE(std::string(text).find(part), std::string::npos) << "in: " << (text)

// Bytes laid down field by field, for the expected sides.
struct Hand {
  std::vector<uint8_t> b;
  // Appends a 32-bit word, lowest byte first: w(0x11223344) adds 44 33 22 11. Like the other
  // helpers it returns the object, so a record can be written as one chain.
  Hand& w(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // Opcodes are 16 bits wide, low byte first, so op(244) adds F4 00. An instruction therefore
  // takes 2 bytes plus 4 for each operand word, which is the arithmetic behind the offsets in
  // these tests.
  Hand& op(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  // Table texts carry no length; a zero byte ends them. Message texts are stored with a length
  // word instead and are laid down with w and raw.
  Hand& z(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return *this;
  }
  Hand& raw(std::initializer_list<uint8_t> bytes) {
    b.insert(b.end(), bytes);
    return *this;
  }
};

// Gives the bit pattern that a float operand or initial value has in the file, for example
// 0x3F800000 for 1.0f. memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Builds the chunk list anew on each call, so later changes to the program show up. The content is
// returned by value because the list dies here. A missing chunk and an empty one both give an
// empty vector.
std::vector<uint8_t> ChunkContent(const Program& p, const char* tag) {
  ChunkList chunks = p.Chunks();
  const Chunk* c = chunks.Find(tag);
  return c ? c->content : std::vector<uint8_t>{};
}

TEST(ScriptAssembler, LabelsResolveForwardAndBackwardAsCodeOffsets) {
  Program p;
  p.Function("first", kTypeVoid)
      .Emit("PUSH", 1)
      .Label("top")
      .Emit("IFZ", "end")
      .Emit("JUMP", "top")
      .Label("end")
      .Emit("RETURN");
  // The same label names in the next function mean its own places, counted from the code start.
  p.Function("second", kTypeVoid).Label("top").Emit("JUMP", "top").Label("end").Emit("RETURN");

  // The first function takes 6 + 6 + 6 + 2 = 20 bytes, so the second starts at 20. Its JUMP must
  // hold 20, its own "top", and not 6, the "top" of the first function.
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //  0: PUSH 1
      0x2D, 0x00, 0x12, 0x00, 0x00, 0x00,  //  6: IFZ 18
      0x2C, 0x00, 0x06, 0x00, 0x00, 0x00,  // 12: JUMP 6
      0x2F, 0x00,                          // 18: RETURN
      0x2C, 0x00, 0x14, 0x00, 0x00, 0x00,  // 20: JUMP 20
      0x2F, 0x00,                          // 26: RETURN
  };
  ScriptImage image = p.Image();
  EXPECT_EQ(image.code, expected);
  ASSERT_EQ(image.functions.size(), 2u);
  EXPECT_EQ(image.functions[0].codeOffset, 0u);
  EXPECT_EQ(image.functions[1].codeOffset, 20u);
  Hand code;
  // The chunk holds a length word, 20 + 6 + 2 = 28, and then the code. w(28) grows the vector, so
  // it has to run before code.b.end() is taken; C++17 guarantees that order.
  code.w(28).b.insert(code.b.end(), expected.begin(), expected.end());
  EXPECT_EQ(ChunkContent(p, "CODE"), code.b);
}

TEST(ScriptAssembler, OperandsResolveByTheirKind) {
  Program p;
  p.Struct("Point").Member("x", kTypeInt).Member("y", kTypeInt);
  p.Global("g0", kTypeRefInt);  // two slots: g0 and its pair slot
  p.Global("g1", kTypeInt);
  p.Library("Math").Function("Abs", kTypeInt).Function("Sin", kTypeFloat);
  p.DelegateType("Handler", kTypeVoid);
  p.String("pre");  // string 0, entered before the code mentions any
  auto& f = p.Function("main", kTypeVoid)
                .Arg("a", kTypeInt)
                .Local("obj", kTypeStruct, "Point")
                .Local("h", kTypeDelegate, "Handler");  // names a delegate type
  // The default names "end" before that label exists, so switch targets have to be resolved after
  // the whole function is known, as jumps are.
  f.IntSwitch("sw").Default("end");
  f.Emit("CALLFUNC", "helper")  // defined later
      .Emit("S_PUSH", "hello")
      .Emit("S_PUSH", "hello")
      .Emit("MSG", "one")
      .Emit("MSG", "one")
      .Emit("CALLHLL", "Math", "Sin")
      .Emit("CALLSYS", "system.Output")
      .Emit("LOCALCREATE", "obj", "Point")
      .Emit("SR_REF", "Point")
      .Emit("CMD_SWITCH", "sw")
      .Emit("DG_CALL", "Handler", "end")
      .Emit("EOF", "b.jaf")
      .Emit("F_PUSH", 1)
      .Emit("F_PUSH", 0.5f)
      .Emit("PUSH", -1)
      .Emit("PUSH", GlobalSlot("g1"))
      .Emit("PUSH", MemberSlot("Point", "y"))
      .Emit("PUSH", FunctionNumber("0"))
      .Emit("PUSH", StructNumber("Point"))
      .Label("end")
      .Emit("RETURN");
  p.Function("helper", kTypeVoid).Emit("RETURN");
  // A function whose name looks like a number. FunctionNumber("0") has to find it by name and give
  // 2, not take the text as number 0, which is "main".
  p.Function("0", kTypeVoid).Emit("RETURN");

  struct Expect {
    uint16_t op;
    std::vector<uint32_t> words;
  };
  // clang-format off
  const Expect expected[] = {
      {48, {1}},             // CALLFUNC helper: function 1, defined after use
      {65, {1}},             // S_PUSH "hello": string 1 ("pre" is 0)
      {65, {1}},             // the same text again: the same constant
      {89, {0}},             // MSG "one": message 0
      {89, {1}},             // MSG "one": every MSG its own message
      {90, {0, 1}},          // CALLHLL Math Sin
      {99, {6}},             // CALLSYS system.Output
      {129, {1, 0}},         // LOCALCREATE obj Point: slot 1 (after the argument), struct 0
      {79, {0}},             // SR_REF Point
      {95, {0}},             // CMD_SWITCH sw
      {244, {0, 0}},         // DG_CALL Handler end: the end offset is set below
      {98, {0}},             // EOF "b.jaf": file 0
      {64, {Bits(1.0f)}},    // F_PUSH 1: an integer in a float operand is that float
      {64, {Bits(0.5f)}},    // F_PUSH 0.5
      {0, {0xFFFFFFFFu}},    // PUSH -1
      {0, {2}},              // PUSH global g1: after g0 and its pair slot
      {0, {1}},              // PUSH member Point.y
      {0, {2}},              // PUSH function "0"
      {0, {0}},              // PUSH struct Point
  };
  // clang-format on
  Hand h;
  for (const auto& e : expected) {
    h.op(e.op);
    for (uint32_t word : e.words) h.w(word);
  }
  // Taken before RETURN is appended, so it is the offset of the "end" label: 19 instructions with
  // 22 operand words make 19 * 2 + 22 * 4 = 126.
  const uint32_t end = uint32_t(h.b.size());
  // DG_CALL's second word is the offset of "end".
  size_t dg_at = 0;
  // Walks the table again to find where DG_CALL starts. Ten instructions with 12 words come before
  // it, so it starts at 68; skipping the opcode and the first operand gives dg_at = 74.
  for (size_t i = 0, at = 0; i < std::size(expected); ++i) {
    if (expected[i].op == 244) dg_at = at + 2 + 4;
    at += 2 + 4 * expected[i].words.size();
  }
  // Replaces the placeholder 0 with the real offset, in the same low-byte-first order that Hand::w
  // uses.
  for (int i = 0; i < 4; ++i) h.b[dg_at + size_t(i)] = uint8_t(end >> (8 * i));
  h.op(47);

  ScriptImage image = p.Image();
  // Only the part that belongs to "main" is compared, since the RETURN instructions of "helper"
  // and "0" follow it in the image.
  std::vector<uint8_t> main_code(image.code.begin(), image.code.begin() + long(h.b.size()));
  EXPECT_EQ(main_code, h.b);
  EXPECT_EQ(image.strings, (std::vector<std::string>{"pre", "hello"}));
  EXPECT_EQ(image.messages, (std::vector<std::string>{"one", "one"}));
  EXPECT_EQ(image.fileNames, (std::vector<std::string>{"b.jaf"}));
  ASSERT_EQ(image.switches.size(), 1u);
  EXPECT_EQ(image.switches[0].defaultOffset, int32_t(end));
  // Variable 2 is "h", after "a" and "obj". Its structType holds the number of its delegate type,
  // and "Handler" is delegate type 0.
  EXPECT_EQ(image.functions[0].variables[2].structType, 0);
}

TEST(ScriptAssembler, TablesAreLaidOutAsTheChunkTablesSay) {
  Program p;
  p.FormatVersion(7).GameVersion(123).KeyCode(0xABCD);
  p.Struct("S").Member("n", kTypeInt).Member("r", kTypeRefInt).Constructor("S@0").Destructor(-2);
  p.Global("gi", kTypeInt).Group(3).Init(7);
  p.Global("gf", kTypeFloat).Init(1.5f);
  p.Global("gs", kTypeString).Init("hi");
  p.Global("gr", kTypeRefInt).InitRef("gi");
  p.Library("Lib").Function("F", kTypeInt, {{"a", kTypeInt}, {"b", kTypeString}});
  p.FunctionType("Cmp", kTypeInt).Arg("l", kTypeInt).Arg("r", kTypeInt);
  p.DelegateType("Cb", kTypeVoid).Arg("v", kTypeFloat);
  p.ObjectGroup("grp");
  // `m` is used again after "S@0" has been added, so the reference that Function returns has to
  // stay valid while the program grows.
  auto& m = p.Function("main", kTypeInt).Arg("x", kTypeRefInt).Local("s", kTypeStruct, "S", 0);
  m.Crc(0x11223344).Emit("RETURN");
  p.Function("S@0", kTypeVoid).Crc(5).Emit("RETURN");
  // Both labels are placed after main's single RETURN, so they resolve to offset 2, which is also
  // where "S@0" begins. That is why the default and both cases in SWI0 hold 2.
  m.StringSwitch("names").Case("a", "x").Case("b", "y").Default("y");
  m.Label("x").Label("y");
  p.Msgf("S@0");

  // The four fields common to every variable record: name, type, struct number and rank. Globals
  // add a group word after them.
  auto var = [](Hand& h, const std::string& name, int32_t type, int32_t st, int32_t rank) {
    h.z(name).w(uint32_t(type)).w(uint32_t(st)).w(uint32_t(rank));
  };
  Hand func;
  func.w(2);
  // Field order: code offset, name, result type, result struct, argument count, variable count,
  // CRC, then the variables. The reference argument "x" brings a "<dummy>" slot, so there are 2
  // arguments and 3 variables with the local "s".
  func.w(0).z("main").w(10).w(0xFFFFFFFF).w(2).w(3).w(0x11223344);
  var(func, "x", 18, -1, 0);
  var(func, "<dummy>", 0, -1, 0);
  var(func, "s", 13, 0, 0);
  func.w(2).z("S@0").w(0).w(0xFFFFFFFF).w(0).w(0).w(5);
  EXPECT_EQ(ChunkContent(p, "FUNC"), func.b);

  Hand strt;
  // The constructor is stored as function number 1, and the destructor given as -2 goes into the
  // file unchanged. The reference member adds a pair slot, which makes three members.
  strt.w(1).z("S").w(1).w(0xFFFFFFFE).w(3);
  var(strt, "n", 10, -1, 0);
  var(strt, "r", 18, -1, 0);
  var(strt, "<dummy>", 0, -1, 0);
  EXPECT_EQ(ChunkContent(p, "STRT"), strt.b);

  Hand glob;
  // Four globals are declared, but the reference "gr" brings a pair slot, so the table counts
  // five. A global with no group stores -1.
  glob.w(5);
  var(glob, "gi", 10, -1, 0);
  glob.w(3);
  var(glob, "gf", 11, -1, 0);
  glob.w(0xFFFFFFFF);
  var(glob, "gs", 12, -1, 0);
  glob.w(0xFFFFFFFF);
  var(glob, "gr", 18, -1, 0);
  glob.w(0xFFFFFFFF);
  var(glob, "<dummy>", 0, -1, 0);
  glob.w(0xFFFFFFFF);
  EXPECT_EQ(ChunkContent(p, "GLOB"), glob.b);

  // clang-format off
  EXPECT_EQ(ChunkContent(p, "GSET"), Hand().w(4)
                                         .w(0).w(10).w(7)             // gi: int 7
                                         .w(1).w(11).w(Bits(1.5f))    // gf: float
                                         .w(2).w(12).z("hi")          // gs: text
                                         .w(3).w(18).w(0)             // gr: refers to global 0
                                         .b);
  // clang-format on
  EXPECT_EQ(ChunkContent(p, "HLL0"),
            Hand().w(1).z("Lib").w(1).z("F").w(10).w(2).z("a").w(10).z("b").w(12).b);
  // String cases: the texts became string constants 0 and 1.
  EXPECT_EQ(ChunkContent(p, "SWI0"), Hand().w(1).w(4).w(2).w(2).w(0).w(2).w(1).w(2).b);
  // The program never enters a string itself; these two come from the cases of the switch,
  // numbered in the order the cases were added.
  EXPECT_EQ(ChunkContent(p, "STR0"), Hand().w(2).z("a").z("b").b);
  Hand fnct;
  // The count, 1, is the second word; a zero word stands before it. The record has no code offset
  // or CRC, unlike one in FUNC.
  fnct.w(0).w(1).z("Cmp").w(10).w(0xFFFFFFFF).w(2).w(2);
  var(fnct, "l", 10, -1, 0);
  var(fnct, "r", 10, -1, 0);
  EXPECT_EQ(ChunkContent(p, "FNCT"), fnct.b);
  Hand delg;
  delg.w(0).w(1).z("Cb").w(0).w(0xFFFFFFFF).w(1).w(1);
  var(delg, "v", 11, -1, 0);
  EXPECT_EQ(ChunkContent(p, "DELG"), delg.b);
  EXPECT_EQ(ChunkContent(p, "OBJG"), Hand().w(1).z("grp").b);
  EXPECT_EQ(ChunkContent(p, "MAIN"), Hand().w(0).b);
  EXPECT_EQ(ChunkContent(p, "MSGF"), Hand().w(1).b);
  EXPECT_EQ(ChunkContent(p, "VERS"), Hand().w(7).b);
  EXPECT_EQ(ChunkContent(p, "GVER"), Hand().w(123).b);
  EXPECT_EQ(ChunkContent(p, "KEYC"), Hand().w(0xABCD).b);
  EXPECT_EQ(ChunkContent(p, "FNAM"), Hand().w(0).b);
  EXPECT_EQ(ChunkContent(p, "MSG1"), Hand().w(0).w(0).b);

  // The chunk sequence: every tag once, VERS first, each followed directly by its content.
  ChunkList chunks = p.Chunks();
  // The 17 tags compared above and CODE make 18.
  ASSERT_EQ(chunks.chunks.size(), 18u);
  EXPECT_EQ(chunks.chunks.front().tag, "VERS");
  std::vector<uint8_t> raw = chunks.Bytes();
  // The explicit length 8 is needed because the version word holds zero bytes; without it the
  // expected string would end after "VERS\x07".
  EXPECT_EQ(std::string(raw.begin(), raw.begin() + 8), std::string("VERS\x07\0\0\0", 8));
}

// Each byte is stored as itself plus its position in the message plus the key, 0x60 by default,
// modulo 256. Position counting restarts with each message, which the first bytes of the second
// and third show.
TEST(ScriptAssembler, MessagesAreStoredScrambled) {
  Program p;
  p.Message("AB");
  // The length is passed so that the zero byte becomes part of the message instead of ending it.
  p.Message(std::string("\xFF\x00", 2));
  p.Message(std::string(258, '\0'));
  p.Function("main", kTypeVoid).Emit("MSG", "x").Emit("RETURN");

  Hand h;
  h.w(4).w(0);
  h.w(2).raw({0xA1, 0xA3});  // 'A' + 0 + 0x60, 'B' + 1 + 0x60
  h.w(2).raw({0x5F, 0x61});  // 0xFF + 0x60 wraps; 0 + 1 + 0x60
  h.w(258);
  // At i = 256 the position term is back to 0, so the byte is 0x60 again. The cast handles the
  // other wrap: i = 200 gives 296, stored as 0x28.
  for (int i = 0; i < 258; ++i) h.b.push_back(uint8_t((i % 256) + 0x60));  // position wraps at 256
  h.w(1).raw({uint8_t('x' + 0x60)});
  EXPECT_EQ(ChunkContent(p, "MSG1"), h.b);

  // The key is a format constant that data from other tools may change.
  p.MessageKey(0x10);
  const std::vector<uint8_t> keyed = ChunkContent(p, "MSG1");
  // Two leading words and the first message's length word take 12 bytes, so its text sits at 12
  // and 13. With key 0x10, 'A' gives 0x41 + 0 + 0x10 = 0x51 and 'B' gives 0x42 + 1 + 0x10 = 0x53.
  EXPECT_EQ(std::vector<uint8_t>(keyed.begin() + 12, keyed.begin() + 14),
            (std::vector<uint8_t>{0x51, 0x53}));
}

TEST(ScriptAssembler, ContainerHeaderAndOverrides) {
  Program p = MinimalProgram();
  const std::vector<uint8_t> raw = p.ChunkBytes();
  const std::vector<uint8_t> file = p.FileBytes();
  // Reads a header word byte by byte, low byte first, so the result depends on neither the host's
  // byte order nor alignment. The caller has to make sure that four bytes exist at `at`.
  auto word = [&](const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
           uint32_t(f[at + 3]) << 24;
  };
  // Has to be an ASSERT: the checks below index the 16-byte header and then hand everything after
  // it to zlib.
  ASSERT_GT(file.size(), 16u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "QV2");
  EXPECT_EQ(word(file, 4), 0u);
  EXPECT_EQ(word(file, 8), raw.size());
  EXPECT_EQ(word(file, 12), file.size() - 16);
  std::vector<uint8_t> inflated(raw.size());
  // uncompress takes the room in the buffer through `size` and writes back the length it produced.
  // The buffer is exactly raw.size() long, so a longer result would give Z_BUF_ERROR instead of
  // Z_OK.
  uLongf size = uLongf(inflated.size());
  ASSERT_EQ(uncompress(inflated.data(), &size, file.data() + 16, uLong(file.size() - 16)), Z_OK);
  EXPECT_EQ(inflated, raw);

  // The overrides change what the header claims, not the packed data. The file therefore grows
  // only by the three trailing bytes, even though packedSize is 16 above the true value and
  // unpackedSize is 5.
  ContainerOptions lie;
  lie.unreadByte = 0x7E;
  lie.packedSize = uint32_t(file.size());  // more than the file holds after the header
  lie.unpackedSize = 5;
  lie.zeroWord = 1;
  lie.trailing = {1, 2, 3};
  const std::vector<uint8_t> bad = p.FileBytes(lie);
  EXPECT_EQ(bad[3], 0x7E);
  EXPECT_EQ(word(bad, 4), 1u);
  EXPECT_EQ(word(bad, 8), 5u);
  EXPECT_EQ(word(bad, 12), file.size());
  EXPECT_EQ(bad.size(), file.size() + 3);

  ContainerOptions cut;
  // Ten bytes end in the middle of the unpacked-size word at offset 8, which gives a file whose
  // header itself is incomplete.
  cut.truncateTo = 10;
  EXPECT_EQ(p.FileBytes(cut).size(), 10u);
  std::vector<uint8_t> back;
  ASSERT_TRUE(UnpackContainer(file, back));
  EXPECT_EQ(back, raw);
}

TEST(ScriptAssembler, ChunkListEditsForNegativeCases) {
  ChunkList chunks = MinimalProgram().Chunks();
  // The edits chain and apply in order. Duplicate comes before Reorder, so both FUNC chunks are
  // moved to stand behind CODE. One chunk removed, one duplicated and one appended turn 18 into
  // 19.
  chunks.Remove("OBJG").Duplicate("FUNC").Reorder({"CODE", "FUNC"});
  chunks.Append("ZZZZ", {1, 2, 3, 4});
  // Find returns a pointer into the list, so the patch changes the stored chunk. A tag that is not
  // there gives null, so only look up one that must exist.
  chunks.Find("VERS")->PatchU32(0, 8);
  std::vector<std::string> tags = chunks.Tags();
  ASSERT_EQ(tags.size(), 19u);
  EXPECT_EQ(tags[0], "CODE");
  EXPECT_EQ(tags[1], "FUNC");
  EXPECT_EQ(tags[2], "FUNC");
  EXPECT_EQ(tags.back(), "ZZZZ");
  EXPECT_EQ(chunks.Count("OBJG"), 0u);
  EXPECT_EQ(chunks.Find("VERS")->U32At(0), 8u);
  const std::vector<uint8_t> bytes = chunks.Bytes();
  // Tag and content stand side by side with no length between them, so four content bytes make the
  // last chunk eight bytes long.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()),
            (std::vector<uint8_t>{'Z', 'Z', 'Z', 'Z', 1, 2, 3, 4}));
}

TEST(ScriptAssembler, MarkersPairSlotsAndCrc) {
  Program p;
  p.Markers(true);
  p.Function("main", kTypeVoid).Arg("r", kTypeRefFloat).Arg("n", kTypeInt).Emit("RETURN");
  p.Function("f", kTypeVoid).Emit("RETURN");
  ScriptImage image = p.Image();
  // A marker takes 6 bytes and is not part of the function's range. The first function's code
  // starts at 6; its RETURN and ENDFUNC end at 14, and the next marker moves the second start to
  // 20.
  const std::vector<uint8_t> expected = Hand()
                                            .op(97)
                                            .w(0)  // FUNC 0
                                            .op(47)
                                            .op(126)
                                            .w(0)  // ENDFUNC 0
                                            .op(97)
                                            .w(1)
                                            .op(47)
                                            .op(126)
                                            .w(1)
                                            .op(98)
                                            .w(0)  // EOF 0
                                            .b;
  EXPECT_EQ(image.code, expected);
  EXPECT_EQ(image.functions[0].codeOffset, 6u);
  EXPECT_EQ(image.functions[1].codeOffset, 20u);
  EXPECT_EQ(image.fileNames.size(), 1u);
  // ref float takes two slots and two argument words.
  EXPECT_EQ(image.functions[0].argumentCount, 3);
  ASSERT_EQ(image.functions[0].variables.size(), 3u);
  EXPECT_EQ(image.functions[0].variables[1].type, 0);
  // Default CRC: CRC-32 of the function's own instructions.
  const uint8_t ret[] = {47, 0};
  // The two bytes are RETURN alone, so the markers around it must not enter the CRC.
  EXPECT_EQ(image.functions[1].crc, uint32_t(crc32(0, ret, 2)));

  Program q;
  // With pair slots off, the same kind of reference argument takes one slot, so the count is 1
  // instead of 2.
  q.PairSlots(false).Function("main", kTypeVoid).Arg("r", kTypeRefInt).Emit("RETURN");
  EXPECT_EQ(q.Image().functions[0].argumentCount, 1);
}

constexpr const char* kTextProgram = R"(
; every kind of definition once
.version 7
.gameversion 200
.keycode 9
.struct Point
.member x int
.member y float
.constructor Point@0
.global count int group 2 = 5
.global ratio float = 0.25
.global name string = "it's \"quoted\"\n"
.global link ref@int = count
.global pts array@struct:Point 1
.library Math
.hllfunc Abs int
.param v int
.functype Cmp int
.arg a int
.arg b int
.delegate Cb void
.arg v float
.objgroup sys
.function main int
.arg p ref@int
.local i int
.local pt struct:Point
  PUSHLOCALPAGE
  PUSH local:i
  PUSH 0x10
  ASSIGN
  POP
loop:
  PUSHLOCALPAGE
  PUSH local:i
  DEC
  PUSHLOCALPAGE
  PUSH local:i
  REF
  CMD_SWITCH sw
  IFNZ loop
.switch sw int
.case 1 loop
.case 3 done
.default done
done:
  CALLHLL Math Abs
  S_PUSH "txt"
  CALLSYS system.Output
  MSG "msg"
  F_PUSH -1.5
  PUSH func:"Point@0"
  PUSH member:Point.y
  PUSH global:name
  DG_CALLBEGIN Cb
  LOCALCREATE pt Point
  .raw 43 1 2
  .bytes 01 ff
  PUSH word:0xFFFFFFFF
  RETURN
.function Point@0 void
.crc 77
  RETURN
)";

// Builds by calls what kTextProgram says in text. The two are compared byte for byte, so a change
// to one needs the same change here, including the order of definitions, strings and messages.
Program BuilderTwin() {
  Program p;
  p.FormatVersion(7).GameVersion(200).KeyCode(9);
  p.Struct("Point").Member("x", kTypeInt).Member("y", kTypeFloat).Constructor("Point@0");
  p.Global("count", kTypeInt).Group(2).Init(5);
  p.Global("ratio", kTypeFloat).Init(0.25f);
  p.Global("name", kTypeString).Init("it's \"quoted\"\n");
  p.Global("link", kTypeRefInt).InitRef("count");
  p.Global("pts", kTypeArrayStruct, "Point", 1);
  p.Library("Math").Function("Abs", kTypeInt, {{"v", kTypeInt}});
  p.FunctionType("Cmp", kTypeInt).Arg("a", kTypeInt).Arg("b", kTypeInt);
  p.DelegateType("Cb", kTypeVoid).Arg("v", kTypeFloat);
  p.ObjectGroup("sys");
  auto& f = p.Function("main", kTypeInt)
                .Arg("p", kTypeRefInt)
                .Local("i", kTypeInt)
                .Local("pt", kTypeStruct, "Point");
  // PushLocal stands for the two lines PUSHLOCALPAGE and PUSH local:i of the text form, and 16 is
  // its 0x10.
  f.PushLocal("i").Emit("PUSH", 16).Emit("ASSIGN").Emit("POP");
  f.Label("loop").PushLocal("i").Emit("DEC").PushLocal("i").Emit("REF");
  f.Emit("CMD_SWITCH", "sw").Emit("IFNZ", "loop");
  // The switch is declared in the middle of the code, as in the text. It adds a table but no
  // instruction, so the offset of "done" does not move.
  f.IntSwitch("sw").Case(1, "loop").Case(3, "done").Default("done");
  f.Label("done")
      .Emit("CALLHLL", "Math", "Abs")
      .Emit("S_PUSH", "txt")
      .Emit("CALLSYS", "system.Output")
      .Emit("MSG", "msg")
      .Emit("F_PUSH", -1.5f)
      .Emit("PUSH", FunctionNumber("Point@0"))
      .Emit("PUSH", MemberSlot("Point", "y"))
      .Emit("PUSH", GlobalSlot("name"))
      .Emit("DG_CALLBEGIN", "Cb")
      .Emit("LOCALCREATE", "pt", "Point")
      .EmitRaw(43, {1, 2})
      .RawBytes({0x01, 0xFF})
      .Emit("PUSH", RawWord(0xFFFFFFFFu))
      .Emit("RETURN");
  p.Function("Point@0", kTypeVoid).Crc(77).Emit("RETURN");
  return p;
}

TEST(ScriptAssemblerText, TextFormMatchesTheBuilder) {
  // The program text is a raw string, so its backslashes reach the parser untouched, and the
  // parser has to turn \" and \n into characters itself.
  Program text = ProgramFromText(kTextProgram);
  AssembleResult result = text.Assemble();
  ASSERT_TRUE(result.ok()) << result.ErrorText();
  EXPECT_EQ(text.ChunkBytes(), BuilderTwin().ChunkBytes());
  EXPECT_EQ(result.image.globals[0].group, 2);
  // Entry 2 is "name", because initial values are kept in the order of the globals: count, ratio,
  // name, link.
  EXPECT_EQ(result.image.globalInits[2].text, "it's \"quoted\"\n");

  EXPECT_EQ(ProgramFromText(kMinimalProgramText).ChunkBytes(), MinimalProgram().ChunkBytes());
}

TEST(ScriptAssemblerText, BadAssemblyIsReportedWithItsPlace) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {".function main void\n  PUHS 1\n", "line 2: unknown instruction 'PUHS'"},
      {".function main void\n  PUSH\n", "line 2: PUSH takes 1 operand(s), 0 given"},
      {".function main void\n\n  RETURN 1 2\n", "line 3: RETURN takes 0 operand(s), 2 given"},
      {".function main void\n  JUMP nowhere\n", "line 2: undefined label 'nowhere'"},
      {".function main void\n  CALLFUNC nobody\n", "line 2: undefined function 'nobody'"},
      {".function main void\n  PUSH local:zz\n", "line 2: undefined local variable 'zz'"},
      {".function main void\n  PUSH counter\n", "line 2: a name ('counter') where a number"},
      {".function main void\n  PUSH 1.5\n", "line 2: a float literal for an operand of kind 'int'"},
      {".function main void\n  CALLHLL Math Sin\n", "line 2: undefined library 'Math'"},
      {".library L\n.function main void\n  CALLHLL L Sin\n",
       "undefined function 'Sin' in library 'L'"},
      {".function main void\n  CALLSYS system.Nope\n", "undefined system function 'system.Nope'"},
      {".function main void\n  S_PUSH \"open\n", "line 2: unterminated text"},
      {".function main void\n.local x integer\n", "line 2: unknown type 'integer'"},
      {"loop:\n", "line 1: label outside a function"},
      {"  RETURN\n", "line 1: instruction 'RETURN' outside a function"},
      {".funktion main void\n", "line 1: unknown directive '.funktion'"},
      {".function main void\na:\na:\n", "line 3: label 'a' defined twice"},
      {".function main void\n  PUSH bogus:1\n", "unknown operand tag 'bogus:'"},
      {".function main void\n.local s struct:Nope\n", "undefined struct 'Nope'"},
      {".global g ref@int = nothing\n", "line 1: undefined global variable 'nothing'"},
      {".function f void\n.local a int\n.arg b int\n", "line 3: argument 'b' declared after"},
      {".main nothing\n", "MAIN: undefined function 'nothing'"},
      {".global s string = 5\n", "line 1: a number as the initial value of a string global"},
      {".function f void\n.switch s int\n.case 1 gone\n", "undefined label 'gone'"},
  };
  for (const auto& c : cases) {
    // Adds the program text to each failure message, since all cases share the same lines of
    // checks.
    SCOPED_TRACE(c.text);
    Program p = ProgramFromText(c.text);
    AssembleResult result = p.Assemble();
    ASSERT_FALSE(result.ok());
    EXPECT_CONTAINS(result.ErrorText(), c.error);
    try {
      // Assemble collects errors in its result, while FileBytes has to throw for the same program.
      // Reaching the next line means that nothing was thrown, and the catch checks that the
      // exception carries the same text.
      p.FileBytes();
      ADD_FAILURE() << "no AssemblyError";
    } catch (const AssemblyError& e) {
      EXPECT_CONTAINS(e.what(), c.error);
    }
  }
}

TEST(ScriptAssemblerText, BuilderErrorsNameTheFunctionAndInstruction) {
  Program p;
  // Labels are not counted as instructions, so NOPE is number 1 and JUMP number 2. Assembly goes
  // on after the first error, and JUMP reports its operand count alone, not the undefined label
  // "x" as well.
  p.Function("main", kTypeVoid).Emit("RETURN").Label("l").Emit("NOPE").Emit("JUMP", "x", 1);
  AssembleResult result = p.Assemble();
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0], "function 'main' instruction 1 (NOPE): unknown instruction 'NOPE'");
  EXPECT_EQ(result.errors[1],
            "function 'main' instruction 2 (JUMP): JUMP takes 1 operand(s), 2 given");
}

// ---- The loader reads what the assembler writes ----

TEST(ScriptAssemblerLoader, LoaderAcceptsTheMinimalProgram) {
  testsupport::TempDir dir;
  const std::string path = dir.engine() + "\\data\\code.plb";
  ASSERT_TRUE(WriteEngineFile(path, MinimalProgram().FileBytes()));
  // Has to exist before Parse runs, or notices raised during loading would not be captured and the
  // empty check would prove nothing.
  testsupport::NoticeCapture notices;
  brelvm::CPlbFile plb;
  ASSERT_TRUE(plb.Parse(path));
  EXPECT_TRUE(notices.Notices().empty());
  EXPECT_EQ(plb.GetFunctionCount(), 2);
  EXPECT_EQ(plb.GetMainFunction(), 0);
  EXPECT_EQ(plb.FindFunctionIndex("message"), 1);
  const brelvm::CFunction* message = plb.GetFunction(1);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->returnType, brelvm::kTypeVoid);
  ASSERT_EQ(message->argumentCount, 3);
  EXPECT_EQ(message->variables[2].type, brelvm::kTypeString);
  EXPECT_EQ(plb.GetFormatVersion(), 7u);
  EXPECT_EQ(plb.GetCodeSize(), 10u);  // PUSH 0, RETURN; RETURN
}

TEST(ScriptAssemblerLoader, LoaderReadsBackARicherProgram) {
  testsupport::TempDir dir;
  Program p = ProgramFromText(kTextProgram);
  // The text defines "main" and "Point@0", so this becomes function 2 and brings the count to
  // three.
  p.Function("message", kTypeVoid)
      .Arg("n", kTypeInt)
      .Arg("c", kTypeInt)
      .Arg("t", kTypeString)
      .Emit("RETURN");
  p.Message("hello");
  const std::string host = WriteScriptFile(p, dir.host(), "code.plb");
  EXPECT_EQ(host, dir.HostPath("code.plb"));

  testsupport::NoticeCapture notices;
  brelvm::CPlbFile plb;
  // The file was written through its host path and is opened here through the engine's path, so
  // the two forms have to name the same file.
  ASSERT_TRUE(plb.Parse(dir.engine() + "\\code.plb"));
  EXPECT_TRUE(notices.Notices().empty());
  ScriptImage image = p.Image();

  EXPECT_EQ(plb.GetCodeSize(), image.code.size());
  EXPECT_EQ(std::vector<uint8_t>(plb.GetCode(), plb.GetCode() + plb.GetCodeSize()), image.code);
  ASSERT_EQ(plb.GetFunctionCount(), 3);
  EXPECT_EQ(plb.FindFunctionIndex("Point@0"), 1);
  EXPECT_EQ(plb.GetFunction(1)->crc, 77u);
  EXPECT_EQ(plb.GetFunction(0)->argumentCount, 2);
  // The reference argument "p" fills slots 0 and 1 and "i" slot 2, so "pt" is variable 3, and its
  // struct is number 0.
  EXPECT_EQ(plb.GetFunction(0)->variables[3].structType, 0);
  EXPECT_EQ(plb.GetMainFunction(), 0);
  EXPECT_EQ(plb.GetGameVersion(), 200u);
  EXPECT_EQ(plb.GetKeyCode(), 9u);

  ASSERT_EQ(plb.GetStructCount(), 1);
  EXPECT_EQ(plb.GetStruct(0)->constructor, 1);
  EXPECT_EQ(plb.GetStruct(0)->members.size(), 2u);
  const auto& globals = plb.GetGlobals();
  // Five globals are declared, and the pair slot of "link" makes six. That moves "pts" to index 5,
  // whose rank is checked below.
  ASSERT_EQ(globals.size(), 6u);
  EXPECT_EQ(globals[0].group, 2);
  EXPECT_EQ(globals[5].rank, 1);
  const auto& inits = plb.GetGlobalInitValues();
  // "pts" has no initial value, so there are four entries for five declared globals. The last one
  // belongs to "link" and holds 0, the number of "count".
  ASSERT_EQ(inits.size(), 4u);
  EXPECT_EQ(inits[1].value, Bits(0.25f));
  EXPECT_EQ(inits[2].text, "it's \"quoted\"\n");
  EXPECT_EQ(inits[3].value, 0u);

  ASSERT_EQ(plb.GetLibraryCount(), 1);
  const brelvm::LibraryFunctionRecord* abs = plb.GetLibraryFunction(0, 0);
  ASSERT_NE(abs, nullptr);
  EXPECT_EQ(abs->name, "Abs");
  EXPECT_EQ(abs->argumentTypes, std::vector<int32_t>{brelvm::kTypeInt});

  ASSERT_EQ(plb.GetSwitchCount(), 1);
  const brelvm::SwitchTable* sw = plb.GetSwitch(0);
  // Type 2 marks integer cases and 4 string cases. The loader also fills a map from case value to
  // offset, which is compared with the pair the assembler stored.
  EXPECT_EQ(sw->caseType, 2);
  EXPECT_EQ(sw->intCases.at(1), int32_t(image.switches[0].cases[0].second));
  EXPECT_EQ(sw->defaultOffset, image.switches[0].defaultOffset);

  ASSERT_EQ(plb.GetStringCount(), 1);
  EXPECT_STREQ(plb.GetString(0), "txt");
  std::string text;
  ASSERT_EQ(plb.GetMessageCount(), 2);
  // MSG1 holds the text scrambled, so getting "msg" back shows that the loader undoes the
  // scrambling with the default key.
  ASSERT_TRUE(plb.GetMessage(0, text));
  EXPECT_EQ(text, "msg");
  ASSERT_TRUE(plb.GetMessage(1, text));
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(plb.GetFunctionTypeCount(), 1);
  EXPECT_EQ(plb.GetDelegateType(0)->name, "Cb");
  EXPECT_EQ(plb.FindObjectGroup("sys"), 0);
}

TEST(ScriptAssemblerLoader, StringSwitchTablesAndRawChunksReachTheLoader) {
  Program p = MinimalProgram();
  // Added after "main" and "message", so its code starts at 10. "y" is that first RETURN, and "n"
  // lies one 2-byte instruction later, at 12.
  auto& f = p.Function("pick", kTypeVoid);
  f.StringSwitch("s").Case("yes", "y").Default("n");
  f.Label("y").Emit("RETURN").Label("n").Emit("RETURN");
  const std::vector<uint8_t> file = p.FileBytes();
  brelvm::CPlbFile plb;
  ASSERT_TRUE(plb.ParseImage(file.data(), file.size(), "code.plb"));
  const brelvm::SwitchTable* sw = plb.GetSwitch(0);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->stringCases.at("yes"), 10);  // after main (8 bytes) and message (2)
  EXPECT_EQ(sw->defaultOffset, 12);

  // An unknown tag makes the loader stop and name it.
  ChunkList chunks = p.Chunks();
  chunks.Append("XTRA", {});
  const std::vector<uint8_t> bad = PackContainer(chunks.Bytes());
  // Created after the good parse, so the single notice expected below can only come from the file
  // with the extra chunk.
  testsupport::NoticeCapture notices;
  brelvm::CPlbFile refused;
  EXPECT_FALSE(refused.ParseImage(bad.data(), bad.size(), "code.plb"));
  ASSERT_EQ(notices.Notices().size(), 1u);
  EXPECT_CONTAINS(notices.Notices()[0], "XTRA");
}

}  // namespace
}  // namespace scriptasm

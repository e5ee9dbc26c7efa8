// The script file loader against files laid down by hand from the format's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "platform/host_path.h"
#include "tests/support/assembler/chunk_writer.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "vm/plb_file.h"
#include "vm/tests/plb_bytes.h"

namespace brelvm {
namespace {

using plbtest::Bytes;
using plbtest::Container;
using namespace plbtest;  // opcodes

// The message bytes as the format stores them: plain byte + position (mod 256) + 0x60.
std::vector<uint8_t> Scrambled(const std::string& plain) {
  std::vector<uint8_t> out;
  // The outer cast wraps the sum at 256. For "AB" the bytes are 0x41 + 0 + 0x60 = 0xA1 and 0x42 +
  // 1 + 0x60 = 0xA3.
  for (size_t i = 0; i < plain.size(); ++i) out.push_back(uint8_t(uint8_t(plain[i]) + i + 0x60));
  return out;
}

// Code shared by the well-formed file:
//    0 FUNC 0       6 PUSH 1      12 CMD_SWITCH 0   18 JUMP 26     24 RETURN   26 RETURN
//   28 ENDFUNC 0   34 FUNC 1      40 RETURN         42 ENDFUNC 1   48 EOF 0    (54 bytes)
Bytes FullCode() {
  // An instruction takes 2 bytes for the opcode and 4 for each operand word. Adding or removing
  // one here shifts the offsets written out in FullChunks (functions at 6, 40 and 26, switch
  // targets 24 and 26) and the target of JUMP 26.
  Bytes c;
  c.Op(kFUNC, 0).Op(kPUSH, 1).Op(kCMD_SWITCH, 0).Op(kJUMP, 26).Op(kRETURN).Op(kRETURN);
  c.Op(kENDFUNC, 0).Op(kFUNC, 1).Op(kRETURN).Op(kENDFUNC, 1).Op(kEOF, 0);
  return c;
}

Bytes FullChunks() {
  const Bytes code = FullCode();
  Bytes b;
  // VERS has to come before GLOB, because the loader reads a group number after each global only
  // once it has seen the version.
  b.Tag("VERS").U32(7);
  b.Tag("KEYC").U32(0x1234);
  b.Tag("GVER").U32(205);
  b.Tag("CODE").U32(uint32_t(code.size())).Append(code);
  b.Tag("FUNC").U32(3);
  // The argument count comes before the variable count, and arguments are part of the variables.
  // "main" has no arguments but one variable, so one variable record follows; "Window@Draw" has
  // two of both.
  b.U32(6).Text("main").I32(0).I32(-1).I32(0).I32(1).U32(0xDEADBEEF).Var("i", 10);
  b.U32(40).Text("Window@Draw").I32(10).I32(-1).I32(2).I32(2).U32(0x11);
  b.Var("x", 11).Var("w", 13, 0);
  // Function 2 starts at 26, below function 1 at 40. The records are out of code order on purpose,
  // so a lookup by code offset can't simply follow the function numbers.
  b.U32(26).Text("Window@0").I32(0).I32(-1).I32(0).I32(0).U32(0x22);
  b.Tag("STRT").U32(1);
  // Constructor 2 is the function "Window@0" above, and destructor -2 is one of the two values for
  // having none.
  b.Text("Window").I32(2).I32(-2).U32(2).Var("w", 10).Var("names", 16, -1, 1);
  b.Tag("MAIN").U32(0);
  b.Tag("MSGF").U32(1);
  b.Tag("GLOB").U32(4);
  b.Var("g_count", 10).I32(0).Var("g_rate", 11).I32(1).Var("g_name", 12).I32(1);
  b.Var("g_ref", 18).I32(-1);
  // An initial value is the global's number, its type and one data word. Type 12 is different: a
  // text takes the place of the word, so the record's length depends on its type.
  b.Tag("GSET").U32(4);
  b.I32(0).I32(10).U32(42);
  b.I32(1).I32(11).F32(1.5f);
  b.I32(2).I32(12).Text(ENGINE_TEXT("初期値"));
  b.I32(3).I32(18).U32(0);
  b.Tag("HLL0").U32(2);
  // A library is a name and a function count; a function is a name, a return type and a parameter
  // count, followed by a name and a type for each parameter.
  b.Text("Math").U32(2);
  b.Text("Sin").I32(11).U32(1).Text("x").I32(11);
  b.Text("Rand").I32(10).U32(0);
  b.Text("System").U32(1);
  b.Text("Output").I32(0).U32(1).Text("text").I32(12);
  b.Tag("STR0").U32(3).Text("alpha").Text("").Text(ENGINE_TEXT("ＡＢ"));
  // A switch is a case type, a default offset and a case count, then pairs of key and target. In
  // the first table 1 goes to 24 and 3 to 26. In the second, of type 4, the keys are positions in
  // STR0, so 0 stands for "alpha" and 2 for the third text, and -1 means no default.
  b.Tag("SWI0").U32(2);
  b.I32(2).I32(24).U32(2).I32(1).I32(24).I32(3).I32(26);
  b.I32(4).I32(-1).U32(2).I32(0).I32(24).I32(2).I32(26);
  b.Tag("FNAM").U32(2).Text("main.jaf").Text("window.jaf");
  // The count is followed by a word that must be 0, and then each message has its byte length in
  // front.
  b.Tag("MSG1").U32(2).U32(0);
  b.U32(2).Raw({0xA8, 0xCA});  // "Hi": 'H' + 0 + 0x60, 'i' + 1 + 0x60
  const std::vector<uint8_t> second = Scrambled(ENGINE_TEXT("こんにちは"));
  b.U32(uint32_t(second.size())).Raw(second);
  // A word and then the count. The first word may differ from 0, as here, where DELG below has 0.
  // Unlike FUNC records, these have neither a code offset nor a CRC.
  b.Tag("FNCT").U32(0xAAAA).U32(1);
  b.Text("Compare").I32(10).I32(-1).I32(2).I32(2).Var("a", 10).Var("b", 10);
  b.Tag("DELG").U32(0).U32(1);
  b.Text("Handler").I32(0).I32(-1).I32(1).I32(1).Var("sender", 13, 0);
  b.Tag("OBJG").U32(2).Text("ui").Text("scene");
  b.Tag("OBJG").U32(1).Text("sound");
  return b;
}

// A small valid program: FUNC 0 / RETURN / ENDFUNC 0 (14 bytes), function "main" at 6.
Bytes MinimalChunks() {
  Bytes b;
  b.Tag("VERS").U32(7);
  // The length is written by hand and has to match the code: FUNC at 0, RETURN at 6 and ENDFUNC at
  // 8 make 14 bytes. Cases built on this program use 6 as a good offset and 7 as one inside
  // RETURN.
  b.Tag("CODE").U32(14).Op(kFUNC, 0).Op(kRETURN).Op(kENDFUNC, 0);
  b.Tag("FUNC").U32(1).U32(6).Text("main").I32(0).I32(-1).I32(0).I32(0).U32(0);
  b.Tag("MAIN").U32(0);
  return b;
}

// Parses with notices captured; returns the result and the notices (UTF-8, as the sink writes).
struct LoadResult {
  // A refusal doesn't always come with a notice, so the result and the notices have to be checked
  // separately.
  bool ok;
  std::vector<std::string> notices;
};

LoadResult Load(CPlbFile& file, const std::vector<uint8_t>& bytes) {
  testsupport::NoticeCapture capture;
  // The name given here is the one the expected notices quote. The capture must still be alive
  // when its notices are read on the next line.
  const bool ok = file.ParseImage(bytes.data(), bytes.size(), "test.plb");
  return {ok, capture.Notices()};
}

TEST(PlbFile, ReadsEveryChunkOfAWellFormedFile) {
  CPlbFile file;
  const LoadResult r = Load(file, Container(FullChunks()));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.notices.empty());

  EXPECT_EQ(file.GetFormatVersion(), 7u);
  EXPECT_EQ(file.GetKeyCode(), 0x1234u);
  EXPECT_EQ(file.GetGameVersion(), 205u);
  EXPECT_EQ(file.GetMainFunction(), 0);
  EXPECT_EQ(file.GetMsgfFunction(), 1);

  const Bytes code = FullCode();
  // Asserted, not just expected, because the memcmp below would read past the shorter buffer if
  // the sizes differed.
  ASSERT_EQ(file.GetCodeSize(), code.size());
  EXPECT_EQ(std::memcmp(file.GetCode(), code.bytes.data(), code.size()), 0);

  // Functions: every field, the name map and the code-offset walk.
  ASSERT_EQ(file.GetFunctionCount(), 3);
  const CFunction* draw = file.GetFunction(1);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->codeOffset, 40u);
  EXPECT_EQ(draw->name, "Window@Draw");
  EXPECT_EQ(draw->returnType, 10);
  EXPECT_EQ(draw->argumentCount, 2);
  EXPECT_EQ(draw->variableCount, 2);
  EXPECT_EQ(draw->number, 1);
  EXPECT_EQ(draw->crc, 0x11u);
  ASSERT_EQ(draw->variables.size(), 2u);
  EXPECT_EQ(draw->variables[1].name, "w");
  EXPECT_EQ(draw->variables[1].type, 13);
  EXPECT_EQ(draw->variables[1].structType, 0);
  // Only global records carry a group number, so other variables have -1.
  EXPECT_EQ(draw->variables[1].group, -1);
  EXPECT_EQ(file.GetFunction(0)->crc, 0xDEADBEEFu);
  EXPECT_EQ(file.GetFunction(3), nullptr);
  EXPECT_EQ(file.GetFunction(-1), nullptr);
  EXPECT_EQ(file.FindFunctionIndex("Window@0"), 2);
  EXPECT_EQ(file.FindFunctionIndex("missing"), -1);
  // A value no lookup would return, which shows that a failed search leaves the output untouched.
  int32_t number = -5;
  EXPECT_FALSE(file.FindFunction("missing", number));
  EXPECT_EQ(number, -5);

  // A function covers the code from its own offset up to the next higher one. So 6 to 25 belong to
  // function 0, 26 to 39 to function 2, and everything from 40 up to function 1, with no upper
  // limit. Offsets below 6 belong to none.
  const struct {
    uint32_t offset;
    int32_t function;  // -1: none
  } by_offset[] = {{0, -1}, {5, -1}, {6, 0}, {25, 0}, {26, 2}, {39, 2}, {40, 1}, {0xFFFFFFFF, 1}};
  for (const auto& c : by_offset) {
    const CFunction* f = file.FindFunctionByCodeOffset(c.offset);
    EXPECT_EQ(f != nullptr ? f->number : -1, c.function) << "offset " << c.offset;
  }

  // Structs.
  ASSERT_EQ(file.GetStructCount(), 1);
  const StructRecord* window = file.GetStruct(0);
  EXPECT_EQ(window->name, "Window");
  EXPECT_EQ(window->constructor, 2);
  EXPECT_EQ(window->destructor, -2);
  ASSERT_EQ(window->members.size(), 2u);
  EXPECT_EQ(window->members[1].type, 16);
  EXPECT_EQ(window->members[1].rank, 1);
  EXPECT_EQ(file.FindStructIndex("Window"), 0);
  EXPECT_EQ(file.FindStructIndex("Door"), -1);

  // Globals (after VERS: with group numbers) and their initial values.
  const auto& globals = file.GetGlobals();
  ASSERT_EQ(globals.size(), 4u);
  EXPECT_EQ(globals[0].name, "g_count");
  EXPECT_EQ(globals[0].group, 0);
  EXPECT_EQ(globals[2].group, 1);
  EXPECT_EQ(globals[3].group, -1);
  const auto& inits = file.GetGlobalInitValues();
  ASSERT_EQ(inits.size(), 4u);
  EXPECT_EQ(inits[0].value, 42u);
  float rate = 0;
  // A float global keeps its raw bits in the same integer field as the others, so they are copied
  // into a float instead of converted.
  std::memcpy(&rate, &inits[1].value, 4);
  EXPECT_EQ(rate, 1.5f);
  EXPECT_EQ(inits[2].type, 12);
  EXPECT_EQ(inits[2].text, ENGINE_TEXT("初期値"));
  EXPECT_EQ(inits[3].type, 18);
  EXPECT_EQ(inits[3].value, 0u);

  // Libraries (argument names are not kept).
  ASSERT_EQ(file.GetLibraryCount(), 2);
  EXPECT_EQ(file.GetLibrary(1)->name, "System");
  const LibraryFunctionRecord* sin = file.GetLibraryFunction(0, 0);
  ASSERT_NE(sin, nullptr);
  EXPECT_EQ(sin->name, "Sin");
  EXPECT_EQ(sin->returnType, 11);
  EXPECT_EQ(sin->argumentTypes, std::vector<int32_t>{11});
  EXPECT_EQ(file.GetLibraryFunction(0, 1)->argumentTypes.size(), 0u);
  // "Math" has functions 0 and 1, so 2 is one past the end. The next two lines do the same for the
  // library number, above and below its range.
  EXPECT_EQ(file.GetLibraryFunction(0, 2), nullptr);
  EXPECT_EQ(file.GetLibraryFunction(2, 0), nullptr);
  EXPECT_EQ(file.GetLibraryFunction(-1, 0), nullptr);

  // Switch tables: integer cases, and string cases keyed by the STR0 texts.
  ASSERT_EQ(file.GetSwitchCount(), 2);
  const SwitchTable* ints = file.GetSwitch(0);
  EXPECT_EQ(ints->caseType, 2);
  EXPECT_EQ(ints->defaultOffset, 24);
  EXPECT_EQ(ints->intCases, (std::map<int32_t, int32_t>{{1, 24}, {3, 26}}));
  const SwitchTable* texts = file.GetSwitch(1);
  EXPECT_EQ(texts->defaultOffset, -1);
  EXPECT_EQ(texts->stringCases,
            (std::map<std::string, int32_t>{{"alpha", 24}, {ENGINE_TEXT("ＡＢ"), 26}}));
  EXPECT_EQ(file.GetSwitch(2), nullptr);

  // Strings, file names, messages (given back plain).
  ASSERT_EQ(file.GetStringCount(), 3);
  EXPECT_STREQ(file.GetString(0), "alpha");
  EXPECT_STREQ(file.GetString(1), "");
  // A string that doesn't exist gives null, which keeps it apart from the empty string at index 1.
  EXPECT_EQ(file.GetString(3), nullptr);
  std::string text;
  EXPECT_TRUE(file.GetFileName(1, text));
  EXPECT_EQ(text, "window.jaf");
  EXPECT_FALSE(file.GetFileName(2, text));
  ASSERT_EQ(file.GetMessageCount(), 2);
  EXPECT_TRUE(file.GetMessage(0, text));
  EXPECT_EQ(text, "Hi");
  EXPECT_TRUE(file.GetMessage(1, text));
  EXPECT_EQ(text, ENGINE_TEXT("こんにちは"));
  EXPECT_FALSE(file.GetMessage(2, text));
  // A failed GetMessage empties the output, which still held the previous message. FindFunction
  // above behaves the other way and leaves its output alone.
  EXPECT_EQ(text, "");

  // Function and delegate types: code offset 0, no CRC.
  ASSERT_EQ(file.GetFunctionTypeCount(), 1);
  EXPECT_EQ(file.GetFunctionType(0)->name, "Compare");
  EXPECT_EQ(file.GetFunctionType(0)->codeOffset, 0u);
  // With no CRC in the record, the field holds all ones.
  EXPECT_EQ(file.GetFunctionType(0)->crc, 0xFFFFFFFFu);
  ASSERT_EQ(file.GetDelegateTypeCount(), 1);
  EXPECT_EQ(file.GetDelegateType(0)->variables[0].structType, 0);

  // Object groups: a second OBJG appends.
  EXPECT_EQ(file.GetObjectGroups(), (std::vector<std::string>{"ui", "scene", "sound"}));
  EXPECT_EQ(file.FindObjectGroup("sound"), 2);
  EXPECT_EQ(file.FindObjectGroup("missing"), -1);
  EXPECT_EQ(file.FindObjectGroup(""), -1);

  // Page-owner table: functions, then structs, then the global list.
  ASSERT_EQ(file.GetOwnerEntryCount(), 5);
  EXPECT_EQ(file.GetOwnerEntry(1)->kind, OwnerEntry::kFunction);
  // Compared by address, because an entry refers to the loader's own record and not to a copy. The
  // pointer for another kind of owner is null, so the kind has to be checked before one is used.
  EXPECT_EQ(file.GetOwnerEntry(1)->function, draw);
  EXPECT_EQ(file.GetOwnerEntry(1)->structRecord, nullptr);
  EXPECT_EQ(file.GetOwnerEntry(3)->kind, OwnerEntry::kStruct);
  EXPECT_EQ(file.GetOwnerEntry(3)->structRecord, window);
  EXPECT_EQ(file.GetOwnerEntry(4)->kind, OwnerEntry::kGlobals);
  EXPECT_EQ(file.GetOwnerEntry(4)->globals, &file.GetGlobals());
  EXPECT_EQ(file.GetOwnerEntry(5), nullptr);
  EXPECT_EQ(file.GetGlobalOwnerIndex(), 4);
  EXPECT_EQ(file.FindStructOwnerIndex("Window"), 3);
  // "main" is in the table, but as a function, and this search looks at structs alone.
  EXPECT_EQ(file.FindStructOwnerIndex("main"), -1);
}

TEST(PlbFile, ParseReadsTheFileAndNamesAMissingOne) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> bytes = Container(MinimalChunks());
  dir.WriteFile("code.plb", std::string(bytes.begin(), bytes.end()));
  const std::string path = dir.engine() + "\\code.plb";
  CPlbFile file;
  {
    // The block ends this capture before the next one starts, so the notice of the missing file is
    // counted on its own.
    testsupport::NoticeCapture capture;
    EXPECT_TRUE(file.Parse(path));
    EXPECT_TRUE(capture.Notices().empty());
  }
  EXPECT_EQ(file.FindFunctionIndex("main"), 0);

  const std::string missing = dir.engine() + "\\none.plb";
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(file.Parse(missing));
  ASSERT_EQ(capture.Notices().size(), 1u);
  // The sink writes a line break as a backslash and an n. DecodeNoticeText turns that back into a
  // real line break, which is why the expected text has one here while the constants for the
  // broken files spell out the two characters.
  EXPECT_EQ(testsupport::DecodeNoticeText(capture.Notices()[0]),
            "Ｐｌｂファイル【 " + common::TextToUtf8(missing) + " 】\nの読み込みに失敗しました");
}

TEST(PlbFile, DefaultsWithoutTheSingleNumberChunks) {
  Bytes b;
  // A version and nothing else, so what follows are the values the loader starts with.
  b.Tag("VERS").U32(7);
  CPlbFile file;
  ASSERT_TRUE(Load(file, Container(b)).ok);
  EXPECT_EQ(file.GetMainFunction(), -1);
  EXPECT_EQ(file.GetMsgfFunction(), -1);
  EXPECT_EQ(file.GetGameVersion(), 100u);
  EXPECT_EQ(file.GetKeyCode(), 0u);
  EXPECT_EQ(file.GetCodeSize(), 0u);
  // The global list has its entry even when there are no globals. Without functions or structs
  // before it, it sits at index 0.
  EXPECT_EQ(file.GetOwnerEntryCount(), 1);
  EXPECT_EQ(file.GetGlobalOwnerIndex(), 0);
}

// A file built from the minimal program plus `extra` chunks.
std::vector<uint8_t> WithChunks(const Bytes& extra) {
  // The extra chunks come last, so they are read with version 7 known and with function 0 and 14
  // bytes of code in place. A GLOB among them therefore needs group numbers, and a second FUNC
  // replaces the first.
  Bytes b = MinimalChunks();
  b.Append(extra);
  return Container(b);
}

std::vector<uint8_t> PatchWord(std::vector<uint8_t> file, size_t at, uint32_t value) {
  // Writes the word little-endian into a copy, so the caller's good file stays usable for the next
  // case. In the container, offset 4 is the zero word, 8 the unpacked size, 12 the packed size,
  // and the stream starts at 16.
  for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(value >> (8 * i));
  return file;
}

// A function record with no variables.
Bytes FuncChunk(uint32_t offset, int32_t arguments = 0, int32_t variables = 0) {
  Bytes b;
  // The two counts are passed separately, so a test can claim more arguments than there are
  // variables. The number of variable records written matches the second count, which keeps the
  // chunk itself well formed.
  b.Tag("FUNC").U32(1).U32(offset).Text("main").I32(0).I32(-1).I32(arguments).I32(variables).U32(0);
  for (int32_t i = 0; i < variables; ++i) b.Var("v", 10);
  return b;
}

std::vector<uint8_t> WithCode(const Bytes& code, uint32_t function_offset) {
  Bytes b;
  b.Tag("VERS").U32(7);
  // The length comes from the code given, so a case can only be refused for what the code or the
  // function offset says, not for a wrong chunk size.
  b.Tag("CODE").U32(uint32_t(code.size())).Append(code);
  b.Append(FuncChunk(function_offset));
  return Container(b);
}

// The backslash and n are two real characters here, the way the sink writes a line break. kBroken
// ends with one because the cases add their own reason after it.
const std::string kOldVersion =
    "Ｐｌｂファイル【 test.plb "
    "】\\nの解析に失敗しました\\n旧バージョンのファイルの可能性があります";
const std::string kExpand = "Ｐｌｂファイル【 test.plb 】\\nの展開に失敗しました";
const std::string kBroken = "Ｐｌｂファイル【 test.plb 】\\nの解析に失敗しました\\n";

struct BrokenCase {
  const char* name;
  std::vector<uint8_t> file;
  // An empty list means the file must be refused without any notice.
  std::vector<std::string> notices;  // exactly these, in order
};

std::vector<BrokenCase> BrokenFiles() {
  const std::vector<uint8_t> good = Container(MinimalChunks());
  std::vector<uint8_t> bad_stream = good;
  // Starts at 18 to leave alone the 16 bytes of container header and the 2 bytes of zlib header.
  // The stream still looks like zlib, and the damage shows up only while unpacking.
  for (size_t i = 18; i < bad_stream.size(); ++i) bad_stream[i] ^= 0x5A;

  Bytes over;
  // "Fine" has the 26 parameters that are allowed, "Many" has 27 and "More" 28. The loader has to
  // go on after the first offender, since the expected notice names both in one text and leaves
  // "Fine" out.
  over.Tag("HLL0").U32(2);
  over.Text("LibA").U32(2);
  over.Text("Fine").I32(0).U32(26);
  for (int i = 0; i < 26; ++i) over.Text("p").I32(10);
  over.Text("Many").I32(0).U32(27);
  for (int i = 0; i < 27; ++i) over.Text("p").I32(10);
  over.Text("LibB").U32(1);
  over.Text("More").I32(10).U32(28);
  for (int i = 0; i < 28; ++i) over.Text("p").I32(11);

  Bytes delegate_257;
  // All 257 variables are really written, so the record is complete and only its argument count is
  // at fault.
  delegate_257.Tag("DELG").U32(0).U32(1).Text("Wide").I32(0).I32(-1).I32(257).I32(257);
  for (int i = 0; i < 257; ++i) delegate_257.Var("a", 10);

  Bytes self_struct;
  // A holds B and B holds A, so neither contains itself directly. The check has to follow members
  // through other structs, and it names the first one, A.
  self_struct.Tag("STRT").U32(2);
  self_struct.Text("A").I32(-1).I32(-1).U32(1).Var("b", 13, 1);
  self_struct.Text("B").I32(-1).I32(-1).U32(1).Var("a", 13, 0);

  // The offsets follow from the instruction sizes. A packed size of good.size() - 15 is one byte
  // more than the good.size() - 16 that follow the header. In the cut-off code, FUNC fills 0 to 5
  // and RETURN 6 to 7, so PUSH starts at 8 and has just half its operand. In the jump case RETURN
  // fills 12 to 13, so a target of 13 lands inside it. Function offset 14 is the first byte past
  // 14 bytes of code.
  return {
      // The container.
      {"no container", MinimalChunks().bytes, {kOldVersion}},
      {"shorter than the header",
       {'Q', 'V', '2', 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
       {kOldVersion}},
      {"word at 4 not zero", Container(MinimalChunks().bytes, 1), {kOldVersion}},
      {"packed size larger than the file",
       PatchWord(good, 12, uint32_t(good.size() - 15)),
       {kExpand}},
      {"unpacked size a lie", PatchWord(good, 8, 0xFFFFFFF0u), {kExpand}},
      {"unpacked size too small", PatchWord(good, 8, 3), {kExpand}},
      {"broken zlib stream", bad_stream, {kExpand}},
      // The format's own notices.
      {"VERS 6",
       Container(Bytes().Tag("VERS").U32(6)),
       {"このPLBファイルのバージョン【 6 】は対応していません"}},
      {"VERS 8",
       Container(Bytes().Tag("VERS").U32(8)),
       {"このPLBファイルのバージョン【 8 】は対応していません"}},
      {"unknown tag",
       WithChunks(Bytes().Tag("XYZW").U32(0)),
       {"Ｐｌｂファイル【 test.plb 】の中に解析不能なチャンク【 XYZW 】が現れました"}},
      {"cut-off tag",
       WithChunks(Bytes().Raw({'V', 'E'})),
       {"Ｐｌｂファイル【 test.plb 】でチャンク解析に失敗しました"}},
      {"library functions over 26 parameters",
       WithChunks(over),
       {"HLL [LibA] Function [Many] Over NumofParameter [27]\\n"
        "HLL [LibB] Function [More] Over NumofParameter [28]\\n"}},
      {"string switch past the string table",
       WithChunks(
           Bytes().Tag("STR0").U32(1).Text("a").Tag("SWI0").U32(1).I32(4).I32(-1).U32(1).I32(1).I32(
               6)),
       {"switchテーブル生成に失敗しました"}},
      {"GSET of a struct type",
       WithChunks(
           Bytes().Tag("GLOB").U32(1).Var("g", 10).I32(0).Tag("GSET").U32(1).I32(0).I32(13).U32(0)),
       {"グローバル変数初期化情報内に無効な型【 13 】が現れました"}},
      // Bad values and truncation: false without a notice of the loader's own.
      {"MSG1 second word not 0", WithChunks(Bytes().Tag("MSG1").U32(0).U32(1)), {}},
      {"FUNC record cut in its name",
       Container(Bytes().Tag("FUNC").U32(1).U32(0).Raw({'m', 'a'})),
       {}},
      {"CODE longer than the data", Container(Bytes().Tag("CODE").U32(100).Op(kRETURN)), {}},
      {"MAIN cut", Container(Bytes().Tag("MAIN").Raw({1, 0})), {}},
      {"GLOB count huge", Container(Bytes().Tag("GLOB").U32(0xFFFFFFFFu).Var("g", 10)), {}},
      {"STR0 count huge", Container(Bytes().Tag("STR0").U32(0x7FFFFFFFu).Text("a")), {}},
      {"message longer than the data",
       WithChunks(Bytes().Tag("MSG1").U32(1).U32(0).U32(50).U32(1)),
       {}},
      // Numbers that would send the VM outside its tables or its code.
      {"function outside the code",
       WithCode(Bytes().Op(kFUNC, 0).Op(kRETURN).Op(kENDFUNC, 0), 14),
       {kBroken + "関数【 main 】の開始位置【 14 】がコードの外にあります"}},
      {"function inside an instruction",
       WithCode(Bytes().Op(kFUNC, 0).Op(kRETURN).Op(kENDFUNC, 0), 2),
       {kBroken + "関数【 main 】の開始位置【 2 】が命令の途中を指しています"}},
      {"last instruction cut off",
       WithCode(Bytes().Op(kFUNC, 0).Op(kRETURN).U16(kPUSH).U16(1), 6),
       {kBroken + "コードの最後の命令が途中で切れています（位置 8）"}},
      {"jump into an instruction",
       WithCode(Bytes().Op(kFUNC, 0).Op(kJUMP, 13).Op(kRETURN).Op(kENDFUNC, 0), 6),
       {kBroken + "命令【 JUMP 】（位置 6）の飛び先【 13 】が不正です"}},
      {"switch case outside the code",
       WithChunks(Bytes().Tag("SWI0").U32(1).I32(2).I32(-1).U32(1).I32(5).I32(400)),
       {kBroken + "switchテーブル【 0 】の飛び先【 400 】が不正です"}},
      {"switch default inside an instruction",
       WithChunks(Bytes().Tag("SWI0").U32(1).I32(2).I32(7).U32(0)),
       {kBroken + "switchテーブル【 0 】の飛び先【 7 】が不正です"}},
      {"MAIN past the functions",
       WithChunks(Bytes().Tag("MAIN").U32(1)),
       {kBroken + "MAIN関数番号【 1 】が範囲外です"}},
      {"MSGF past the functions",
       WithChunks(Bytes().Tag("MSGF").I32(-2)),
       {kBroken + "MSGF関数番号【 -2 】が範囲外です"}},
      {"constructor past the functions",
       WithChunks(Bytes().Tag("STRT").U32(1).Text("S").I32(7).I32(-1).U32(0)),
       {kBroken + "構造体【 S 】のコンストラクタ番号【 7 】が範囲外です"}},
      {"destructor -3",
       WithChunks(Bytes().Tag("STRT").U32(1).Text("S").I32(-1).I32(-3).U32(0)),
       {kBroken + "構造体【 S 】のデストラクタ番号【 -3 】が範囲外です"}},
      {"GSET for a global that does not exist",
       WithChunks(
           Bytes().Tag("GLOB").U32(1).Var("g", 10).I32(0).Tag("GSET").U32(1).I32(1).I32(10).U32(5)),
       {kBroken + "グローバル変数初期化情報の変数番号【 1 】が範囲外です"}},
      {"GSET reference to a global that does not exist",
       WithChunks(
           Bytes().Tag("GLOB").U32(1).Var("g", 18).I32(0).Tag("GSET").U32(1).I32(0).I32(18).U32(4)),
       {kBroken + "グローバル変数初期化情報の参照先【 4 】が範囲外です"}},
      {"struct variable of no struct",
       WithChunks(Bytes().Tag("GLOB").U32(1).Var("g", 13, 0).I32(0)),
       {kBroken + "変数【 g 】の構造体番号【 0 】が範囲外です"}},
      {"struct that contains itself",
       WithChunks(self_struct),
       {kBroken + "構造体【 A 】が自分自身をメンバーとして含んでいます"}},
      {"more arguments than variables",
       WithChunks(FuncChunk(6, 2, 1)),
       {kBroken + "関数【 main 】の引数の数【 2 】が変数の数【 1 】に合いません"}},
      {"delegate type of 257 argument words",
       WithChunks(delegate_257),
       {kBroken + "関数【 Wide 】の引数が多すぎます【 257 】ワード"}},
  };
}

TEST(PlbFile, RefusesBrokenFilesWithExactlyTheirNotices) {
  for (const BrokenCase& c : BrokenFiles()) {
    SCOPED_TRACE(c.name);
    // A new loader for each case, so nothing read from one broken file can influence the next.
    CPlbFile file;
    const LoadResult r = Load(file, c.file);
    EXPECT_FALSE(r.ok);
    // Compares the whole list, so an extra notice fails the case just as a missing or changed one
    // does.
    EXPECT_EQ(r.notices, c.notices);
  }
}

TEST(PlbFile, EdgeCasesThatLoad) {
  {
    SCOPED_TRACE("a library function with 26 parameters");
    Bytes b;
    // The largest count that loads. With one more parameter the same kind of record is refused, as
    // the broken files show.
    b.Tag("HLL0").U32(1).Text("Lib").U32(1).Text("Wide").I32(0).U32(26);
    for (int i = 0; i < 26; ++i) b.Text("p").I32(10);
    CPlbFile file;
    ASSERT_TRUE(Load(file, WithChunks(b)).ok);
    EXPECT_EQ(file.GetLibraryFunction(0, 0)->argumentTypes.size(), 26u);
  }
  {
    SCOPED_TRACE("two functions of the same name: the later one wins");
    Bytes b;
    b.Tag("FUNC").U32(2);
    // Offsets 6 and 8 are both starts of instructions in the minimal code, so the two records pass
    // the position checks and only the equal names are of interest.
    b.U32(6).Text("twin").I32(0).I32(-1).I32(0).I32(0).U32(0);
    b.U32(8).Text("twin").I32(0).I32(-1).I32(0).I32(0).U32(0);
    CPlbFile file;
    ASSERT_TRUE(Load(file, WithChunks(b)).ok);
    EXPECT_EQ(file.FindFunctionIndex("twin"), 1);
    EXPECT_EQ(file.FindFunctionIndex("main"), -1);  // the second FUNC replaced the first
    // The first twin can't be found by name any more but still owns its code: 7 lies between its
    // start at 6 and the second one's at 8.
    EXPECT_EQ(file.FindFunctionByCodeOffset(7)->number, 0);
  }
  {
    SCOPED_TRACE("GLOB before VERS has no group numbers");
    Bytes b;
    // The version isn't known yet when this chunk is read, so the loader expects no group word
    // after a variable. The same bytes placed after VERS would be misread.
    b.Tag("GLOB").U32(2).Var("a", 10).Var("b", 12);  // no group words
    b.Tag("VERS").U32(7);
    CPlbFile file;
    ASSERT_TRUE(Load(file, Container(b)).ok);
    ASSERT_EQ(file.GetGlobals().size(), 2u);
    EXPECT_EQ(file.GetGlobals()[1].name, "b");
    EXPECT_EQ(file.GetGlobals()[0].group, -1);
    EXPECT_EQ(file.GetGlobals()[1].group, -1);
  }
  {
    SCOPED_TRACE("code with an opcode this engine does not know: range checks only");
    Bytes code;
    // The length of an unknown opcode can't be told, so the loader can't work out where later
    // instructions begin. It drops the check for positions inside an instruction but keeps the one
    // against the size of the code.
    code.Op(kFUNC, 0).U16(43).Op(kRETURN).Op(kENDFUNC, 0);  // 43 is no instruction
    CPlbFile file;
    const LoadResult r = Load(file, WithCode(code, 7));  // 7 is inside FUNC's operand
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.notices.empty());
    CPlbFile outside;
    // 6 + 2 + 2 + 6 bytes make 16, so offset 16 is the first one outside and is still refused.
    EXPECT_FALSE(Load(outside, WithCode(code, 16)).ok);
  }
}

TEST(PlbFile, RepeatedChunksReplaceOrAppend) {
  Bytes b = MinimalChunks();
  b.Tag("STRT").U32(1).Text("S").I32(-1).I32(-1).U32(0);
  b.Tag("STRT").U32(0);  // STRT empties its table first
  b.Tag("GLOB").U32(1).Var("g", 10).I32(0);
  b.Tag("GLOB").U32(1).Var("h", 11).I32(0);  // GLOB too
  // A count of 0 leaves "main" in place, and MAIN, which names function 0, stays valid. STR0 and
  // MSG1 below are repeated with a count of 0 for the same reason.
  b.Tag("FUNC").U32(0);                      // others are replaced only by a count above 0
  b.Tag("STR0").U32(1).Text("first");
  b.Tag("STR0").U32(0);
  b.Tag("FNAM").U32(1).Text("a.jaf");
  // A count above 0 replaces the table and doesn't add to it: afterwards there are two names, not
  // three.
  b.Tag("FNAM").U32(2).Text("b.jaf").Text("c.jaf");
  b.Tag("MSG1").U32(1).U32(0).U32(1).Raw({uint8_t('x' + 0x60)});
  b.Tag("MSG1").U32(0).U32(0);
  CPlbFile file;
  ASSERT_TRUE(Load(file, Container(b)).ok);
  EXPECT_EQ(file.GetStructCount(), 0);
  // The search by name has to forget the struct together with the table.
  EXPECT_EQ(file.FindStructIndex("S"), -1);
  ASSERT_EQ(file.GetGlobals().size(), 1u);
  EXPECT_EQ(file.GetGlobals()[0].name, "h");
  EXPECT_EQ(file.FindFunctionIndex("main"), 0);
  EXPECT_STREQ(file.GetString(0), "first");
  std::string text;
  EXPECT_EQ(file.GetFileNameCount(), 2);
  EXPECT_TRUE(file.GetFileName(0, text));
  EXPECT_EQ(text, "b.jaf");
  EXPECT_TRUE(file.GetMessage(0, text));
  EXPECT_EQ(text, "x");
}

TEST(PlbFile, LibraryBinderSeesTheTablesAndCanFailTheLoad) {
  Bytes lib;
  lib.Tag("HLL0").U32(1).Text("Math").U32(1).Text("Sin").I32(11).U32(1).Text("x").I32(11);
  const std::vector<uint8_t> bytes = WithChunks(lib);

  CPlbFile bound;
  int calls = 0;
  bound.SetLibraryBinder([&](CPlbFile& file) {
    ++calls;
    EXPECT_EQ(file.GetLibrary(0)->name, "Math");
    // One function and the global list. The binder therefore runs when the owner table is already
    // built, and it may rely on all tables being complete.
    EXPECT_EQ(file.GetOwnerEntryCount(), 2);
    // The address of the counter serves as a value easy to recognise. The check after the load
    // shows that what the binder writes into the records is kept.
    file.GetLibrary(0)->functions[0].entry = &calls;
    return true;
  });
  ASSERT_TRUE(Load(bound, bytes).ok);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bound.GetLibraryFunction(0, 0)->entry, &calls);

  CPlbFile refused;
  // Nothing is wrong with the file itself, which loaded above, so the failure comes from the
  // binder's answer alone.
  refused.SetLibraryBinder([](CPlbFile&) { return false; });
  EXPECT_FALSE(Load(refused, bytes).ok);
}

TEST(CMessageTextList, GivesBackPlainTextsWithThePositionWrapping) {
  // A message longer than 256 bytes: the position added wraps at 256, and zero bytes stay.
  std::string plain(300, '\0');
  // The bytes run through many values, zero among them, so a reader that stopped at a zero byte
  // would return too short a text.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = char(i * 7);
  std::vector<uint8_t> stored(plain.size());
  for (size_t i = 0; i < plain.size(); ++i)
    stored[i] = uint8_t(uint8_t(plain[i]) + (i % 256) + 0x60);
  // Checks the project's own scrambling against the formula written out above. At position 256 the
  // added position is back to 0, so that byte gets 0x60, just like the first one.
  EXPECT_EQ(CMessageTextList::Scramble(plain, 0x60), stored);

  CMessageTextList list;
  list.Add(stored);
  std::string out;
  EXPECT_TRUE(list.Get(0, out));
  EXPECT_EQ(out, plain);
  EXPECT_FALSE(list.Get(1, out));
  EXPECT_FALSE(list.Get(-1, out));
  // Both failed calls empty the output, which held the full message before.
  EXPECT_EQ(out, "");
}

// The project's own writer and reader agree (the tests above pin both to the format's tables).
TEST(PlbFile, LoadsWhatTheScriptAssemblerWrites) {
  scriptasm::ScriptImage image;
  // FUNC fills 0 to 5, JUMP 6 to 11, RETURN 12 to 13 and ENDFUNC 14 to 19. So the function starts
  // at 6, and both the jump and the switch case below go to 12, the RETURN.
  image.code = Bytes().Op(kFUNC, 0).Op(kJUMP, 12).Op(kRETURN).Op(kENDFUNC, 0).bytes;
  scriptasm::FunctionRecord main_function;
  main_function.codeOffset = 6;
  main_function.name = "main";
  main_function.crc = 0xCAFE;
  // Has to fit the single variable given next, as a function with more arguments than variables is
  // refused.
  main_function.argumentCount = 1;
  main_function.variables = {{"n", kTypeInt}};
  image.functions = {main_function};
  image.structs = {{"S", -1, -2, {{"m", kTypeString}}}};
  // The struct number 0 refers to "S" above, which must exist for the file to load. The last
  // number is the group, read back as 3 below.
  image.globals = {{"g", kTypeStruct, 0, 0, 3}};
  image.strings = {"one", "two"};
  image.messages = {ENGINE_TEXT("メッセージ")};
  // A string switch whose key 1 is a position in the string list, so the loaded table has the case
  // under "two".
  image.switches = {{4, -1, {{1, 12}}}};
  image.libraries = {{"Lib", {{"F", kTypeInt, {{"a", kTypeFloat}}}}}};
  image.objectGroups = {"grp"};
  image.mainFunction = 0;

  const std::vector<uint8_t> bytes =
      scriptasm::PackContainer(scriptasm::WriteChunks(image).Bytes());
  CPlbFile file;
  const LoadResult r = Load(file, bytes);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.notices.empty());
  EXPECT_EQ(file.GetFunction(0)->crc, 0xCAFEu);
  EXPECT_EQ(file.GetFunction(0)->variableCount, 1);
  EXPECT_EQ(file.GetGlobals()[0].group, 3);
  EXPECT_EQ(file.GetStruct(0)->destructor, -2);
  EXPECT_EQ(file.GetSwitch(0)->stringCases, (std::map<std::string, int32_t>{{"two", 12}}));
  EXPECT_EQ(file.GetLibraryFunction(0, 0)->argumentTypes, std::vector<int32_t>{kTypeFloat});
  EXPECT_EQ(file.FindObjectGroup("grp"), 0);
  std::string text;
  EXPECT_TRUE(file.GetMessage(0, text));
  EXPECT_EQ(text, ENGINE_TEXT("メッセージ"));
}

}  // namespace
}  // namespace brelvm

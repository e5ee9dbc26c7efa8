// Group saves: the file bytes checked against a layout written here by hand from the format's
// tables, loading by name and type into a rebuilt script, and hostile files that must be refused
// without changing any global.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "tests/support/assembler/program.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "vm/group_save.h"
#include "vm/page.h"
#include "vm/page_host.h"
#include "vm/plb_file.h"

namespace brelvm {
namespace {

using testsupport::NoticeCapture;

// A loaded script file with its global page, and nothing else of the VM.
class Script {
 public:
  explicit Script(scriptasm::Program& program) : host_(plb), pages(&host_) {
    program.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    const std::vector<uint8_t> bytes = program.FileBytes();
    if (!plb.ParseImage(bytes.data(), bytes.size(), "code.plb")) throw std::runtime_error("parse");
    int32_t number = -1;
    if (!pages.CreateGlobalPage(number)) throw std::runtime_error("globals");
  }

  CPage& Globals() { return *pages.GetPage(pages.GetGlobalPageNumber()); }
  int32_t Index(const std::string& name) {
    const auto& globals = plb.GetGlobals();
    for (size_t i = 0; i < globals.size(); ++i) {
      if (globals[i].name == name) return int32_t(i);
    }
    throw std::runtime_error("no global " + name);
  }
  uint32_t& Slot(const std::string& name) { return Globals().Slots()[Index(name)]; }
  CPage& Page(const std::string& name) { return *pages.GetPage(int32_t(Slot(name))); }
  CPage& Member(const std::string& global, int32_t member) {
    return *pages.GetPage(int32_t(Page(global).Slots()[member]));
  }
  void SetText(const std::string& name, const char* text) { Page(name).AssignText(text); }
  void AllocInts(CPage& array, std::vector<int32_t> lengths, uint32_t first) {
    ASSERT_TRUE(array.Alloc(int32_t(lengths.size()), lengths, false));
    // Fill the last level depth first with first, first + 1, ...
    std::function<void(CPage&)> fill = [&](CPage& level) {
      for (int32_t e = 0; e < level.GetElementCount(); ++e) {
        if (level.subRank > 0) {
          fill(*pages.GetPage(int32_t(level.Slots()[e])));
        } else {
          level.Slots()[e] = first++;
        }
      }
    };
    fill(array);
  }

  // Every global as text, pages followed: what a refused load must leave exactly as it was.
  std::string Dump() {
    std::string out;
    const auto& globals = plb.GetGlobals();
    for (size_t i = 0; i < globals.size(); ++i) {
      out += globals[i].name + "=" + DumpValue(globals[i].type, Globals().Slots()[i]) + ";";
    }
    return out;
  }

  CPlbFile plb;

 private:
  struct Host : CPlbTablesHost {
    explicit Host(const CPlbFile& f) : CPlbTablesHost(f) {}
    bool CallMethod(int32_t, int32_t) override { return true; }
  } host_;

 public:
  CPageManager pages;

 private:
  std::string DumpValue(int32_t type, uint32_t value) {
    if (!IsPageValuedType(type) || IsReferenceType(type) || type == kTypeDelegate) {
      return std::to_string(value);
    }
    const CPage* page = pages.GetPage(int32_t(value));
    if (page == nullptr) return "<none>";
    if (type == kTypeString)
      return std::string("'") + (page->GetText() ? page->GetText() : "") + "'";
    std::string out = "{";
    if (page->kind == kPageStruct) {
      const StructRecord* record = plb.GetStruct(groupsave::StructNumberOf(*page, plb));
      for (size_t m = 0; m < record->members.size(); ++m) {
        out += DumpValue(record->members[m].type, page->Slots()[m]) + ",";
      }
    } else {
      for (int32_t e = 0; e < page->GetElementCount(); ++e) {
        out += DumpValue(page->subRank > 0 ? type : ElementTypeOf(type), page->Slots()[e]) + ",";
      }
    }
    return out + "}";
  }
};

// File bytes laid down by hand.
struct Bytes {
  std::string b;
  uint32_t Pos() const { return uint32_t(b.size()); }
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
    return *this;
  }
  Bytes& Text(const std::string& t) {
    b += t;
    b.push_back('\0');
    return *this;
  }
  void Patch(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  }
};

// The save program: groups "cfg" (0) and "other" (1).
//   a int 7, s string "hi", e string "", p struct P {x int 5, n string "yo"}, arr int[3][2]
//   (sizes innermost first: 3, 2) holding 1..6, r ref int, nopage string without a page;
//   other: int in group 1; loose: int in no group.
scriptasm::Program SaveProgram() {
  scriptasm::Program p;
  p.ObjectGroup("cfg").ObjectGroup("other");
  p.Struct("P").Member("x", kTypeInt).Member("n", kTypeString);
  p.Global("a", kTypeInt).Group(0);
  p.Global("other", kTypeInt).Group(1);
  p.Global("s", kTypeString).Group(0);
  p.Global("e", kTypeString).Group(0);
  p.Global("loose", kTypeInt);
  p.Global("p", kTypeStruct, "P").Group(0);
  p.Global("arr", kTypeArrayInt, 2).Group(0);
  p.Global("r", kTypeRefInt).Group(0);
  p.Global("nopage", kTypeString).Group(0);
  return p;
}

void FillSaveScript(Script& s) {
  s.Slot("a") = 7;
  s.Slot("other") = 99;
  s.Slot("loose") = 98;
  s.SetText("s", "hi");
  s.SetText("e", "");
  s.Member("p", 1).AssignText("yo");
  s.Page("p").Slots()[0] = 5;
  s.AllocInts(s.Page("arr"), {3, 2}, 1);
  s.Slot("r") = 0xFFFFFFFFu;
  ASSERT_TRUE(s.pages.ReleasePage(int32_t(s.Slot("nopage"))));
  s.Slot("nopage") = 0xFFFFFFFFu;
}

// The bytes the save program must produce, from the format's tables.
std::string ExpectedSaveBytes(uint32_t global_count) {
  Bytes f;
  f.Text("KEY");
  const uint32_t header = f.Pos();
  f.U32(1000).U32(7).U32(56).U32(global_count);
  for (int i = 0; i < 10; ++i) f.U32(0);
  f.Text("cfg");
  // A: root record (value records 0..6), then the record of p (struct-type table entry 0,
  // member values 0 and 1).
  const uint32_t a_at = f.Pos();
  f.U32(0xFFFFFFFF).U32(7).U32(0).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6);
  f.U32(0).U32(2).U32(0).U32(1);
  // B: value records in global order.
  const uint32_t b_at = f.Pos();
  f.U32(10).U32(7).Text("a");
  f.U32(12).U32(0).Text("s");
  f.U32(12).U32(0x7FFFFFFF).Text("e");
  f.U32(13).U32(1).Text("p");
  f.U32(14).U32(0).Text("arr");
  f.U32(18).U32(0xFFFFFFFF).Text("r");
  f.U32(12).U32(0xFFFFFFFF).Text("nopage");
  // C: texts in the order they were met.
  const uint32_t c_at = f.Pos();
  f.Text("hi").Text("yo");
  // D: rank 2, sizes (3, 2), two leaves of three ints.
  const uint32_t d_at = f.Pos();
  f.U32(2).U32(3).U32(2).U32(2);
  f.U32(3).U32(10).U32(1).U32(2).U32(3);
  f.U32(3).U32(10).U32(4).U32(5).U32(6);
  // E: member values of p.
  const uint32_t e_at = f.Pos();
  f.U32(5).U32(1);
  // Struct types.
  f.U32(1).Text("P").U32(2).U32(10).Text("x").U32(12).Text("n");
  const uint32_t table[10] = {a_at, 2, b_at, 7, c_at, 2, d_at, 1, e_at, 2};
  for (int i = 0; i < 10; ++i) f.Patch(header + 16 + 4 * i, table[i]);
  return f.b;
}

// The container's bytes unpacked with zlib itself.
std::string Inflate(const std::string& container) {
  if (container.size() < 8 || container.compare(0, 4, std::string("GD\1\1", 4)) != 0) return "?";
  uint32_t size = 0;
  std::memcpy(&size, container.data() + 4, 4);
  std::string out(size, '\0');
  uLongf out_size = size;
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size,
                 reinterpret_cast<const Bytef*>(container.data() + 8),
                 uLong(container.size() - 8)) != Z_OK ||
      out_size != size) {
    return "?";
  }
  return out;
}

class GroupSaveTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.engine() + "\\" + name; }
  std::string Read(const std::string& name) const { return dir_.ReadFile(name); }
  // Saves the sample globals (group "cfg") of SaveProgram into g.sav.
  void SaveSample() {
    auto program = SaveProgram();
    Script saved(program);
    FillSaveScript(saved);
    uint32_t count = 0;
    ASSERT_TRUE(GroupSave(saved.plb, saved.pages, "KEY", Path("g.sav"), "cfg", count));
  }
  testsupport::TempDir dir_;
};

TEST_F(GroupSaveTest, WritesTheLayoutByteForByte) {
  auto program = SaveProgram();
  Script s(program);
  FillSaveScript(s);
  uint32_t count = 0;
  ASSERT_TRUE(GroupSave(s.plb, s.pages, "KEY", Path("g.sav"), "cfg", count));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(Inflate(Read("g.sav")), ExpectedSaveBytes(uint32_t(s.plb.GetGlobals().size())));
}

TEST_F(GroupSaveTest, GroupWithoutGlobalsWritesAnEmptyRootRecord) {
  auto program = SaveProgram();
  Script s(program);
  for (const char* group : {"nosuch", ""}) {
    uint32_t count = 5;
    ASSERT_TRUE(GroupSave(s.plb, s.pages, "K", Path("none.sav"), group, count));
    EXPECT_EQ(count, 0u);
    Bytes f;
    f.Text("K");
    const uint32_t after = f.Pos() + 56 + uint32_t(std::strlen(group)) + 1;
    f.U32(1000).U32(7).U32(56).U32(uint32_t(s.plb.GetGlobals().size()));
    f.U32(after).U32(1).U32(after + 8).U32(0).U32(after + 8).U32(0).U32(after + 8).U32(0);
    f.U32(after + 8).U32(0);
    f.Text(group).U32(0xFFFFFFFF).U32(0).U32(0);
    EXPECT_EQ(Inflate(Read("none.sav")), f.b) << group;
  }
}

// The rebuilt script: globals reordered, one retyped, one removed, one added; struct P with a
// member renamed and one added; arr as before.
scriptasm::Program RebuiltProgram() {
  scriptasm::Program p;
  p.ObjectGroup("cfg");
  p.Struct("Q").Member("y", kTypeInt).Member("n", kTypeString).Member("xx", kTypeInt);
  p.Global("fresh", kTypeInt).Group(0);
  p.Global("arr", kTypeArrayInt, 2).Group(0);
  p.Global("p", kTypeStruct, "Q").Group(0);
  p.Global("nopage", kTypeString).Group(0);
  p.Global("r", kTypeRefInt).Group(0);
  p.Global("e", kTypeString).Group(0);
  p.Global("s", kTypeString).Group(0);
  p.Global("a", kTypeFloat).Group(0);
  return p;
}

TEST_F(GroupSaveTest, LoadsByNameAndTypeIntoARebuiltScript) {
  ASSERT_NO_FATAL_FAILURE(SaveSample());
  uint32_t count = 0;

  auto program = RebuiltProgram();
  Script s(program);
  s.Slot("fresh") = 11;
  s.Slot("a") = 0x3F800000;  // 1.0f: an int saved under this name does not fit a float
  s.SetText("s", "old");
  s.SetText("e", "old");
  s.SetText("nopage", "kept");
  s.Page("p").Slots()[0] = 21;                // y: new member
  s.Page("p").Slots()[2] = 22;                // xx: renamed from x
  s.AllocInts(s.Page("arr"), {1, 1, 1}, 50);  // another shape: rebuilt from the file
  const uint32_t ref_value = s.Slot("r");

  NoticeCapture notices;
  ASSERT_TRUE(GroupLoad(s.plb, s.pages, "KEY", Path("g.sav"), "cfg", count));
  EXPECT_TRUE(notices.Notices().empty());
  // s, e, p, arr, r and nopage were restored; a (retyped) was not.
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(s.Slot("fresh"), 11u);
  EXPECT_EQ(s.Slot("a"), 0x3F800000u);
  EXPECT_STREQ(s.Page("s").GetText(), "hi");
  EXPECT_STREQ(s.Page("e").GetText(), "");
  // Saved without a page: the current text stays, and the load does not fail.
  EXPECT_STREQ(s.Page("nopage").GetText(), "kept");
  EXPECT_EQ(s.Slot("r"), ref_value);
  EXPECT_EQ(s.Page("p").Slots()[0], 21u);
  EXPECT_STREQ(s.Member("p", 1).GetText(), "yo");
  EXPECT_EQ(s.Page("p").Slots()[2], 22u);
  std::vector<int32_t> lengths;
  ASSERT_TRUE(s.Page("arr").GetDimensions(lengths));
  EXPECT_EQ(lengths, (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(s.Dump().substr(0, s.Dump().find(";p=")), "fresh=11;arr={{1,2,3,},{4,5,6,},}");
}

TEST_F(GroupSaveTest, AnotherGroupLoadsNothing) {
  ASSERT_NO_FATAL_FAILURE(SaveSample());
  uint32_t count = 0;
  auto program = RebuiltProgram();
  Script s(program);
  const std::string before = s.Dump();
  count = 9;
  ASSERT_TRUE(GroupLoad(s.plb, s.pages, "KEY", Path("g.sav"), "other", count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(s.Dump(), before);
}

TEST_F(GroupSaveTest, ArraysOfStructsAndStringsComeBack) {
  scriptasm::Program p;
  p.ObjectGroup("g");
  p.Struct("Item").Member("id", kTypeInt).Member("tags", kTypeArrayString, 1);
  p.Global("items", kTypeArrayStruct, "Item", 1).Group(0);
  p.Global("names", kTypeArrayString, 1).Group(0);
  p.Global("empty", kTypeArrayInt, 1).Group(0);
  Script saved(p);
  ASSERT_TRUE(saved.Page("items").Alloc(1, {2}, false));
  for (int32_t i = 0; i < 2; ++i) {
    CPage& item = *saved.pages.GetPage(int32_t(saved.Page("items").Slots()[i]));
    item.Slots()[0] = uint32_t(100 + i);
    CPage& tags = *saved.pages.GetPage(int32_t(item.Slots()[1]));
    ASSERT_TRUE(tags.Alloc(1, {i + 1}, false));
    for (int32_t t = 0; t <= i; ++t) {
      saved.pages.GetPage(int32_t(tags.Slots()[t]))->AssignText(t == 0 ? "x" : "");
    }
  }
  ASSERT_TRUE(saved.Page("names").Alloc(1, {1}, false));
  saved.pages.GetPage(int32_t(saved.Page("names").Slots()[0]))->AssignText("name");
  uint32_t count = 0;
  ASSERT_TRUE(GroupSave(saved.plb, saved.pages, "K", Path("a.sav"), "g", count));

  scriptasm::Program p2;
  p2.ObjectGroup("g");
  p2.Struct("Item").Member("id", kTypeInt).Member("tags", kTypeArrayString, 1);
  p2.Global("items", kTypeArrayStruct, "Item", 1).Group(0);
  p2.Global("names", kTypeArrayString, 1).Group(0);
  p2.Global("empty", kTypeArrayInt, 1).Group(0);
  Script s(p2);
  s.AllocInts(s.Page("empty"), {4}, 1);
  ASSERT_TRUE(GroupLoad(s.plb, s.pages, "K", Path("a.sav"), "g", count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(s.Dump(), saved.Dump());
  EXPECT_EQ(s.Dump(), "items={{100,{'x',},},{101,{'x','',},},};names={'name',};empty={};");
}

TEST_F(GroupSaveTest, FailedSaveKeepsTheOlderFile) {
  auto program = SaveProgram();
  Script s(program);
  FillSaveScript(s);
  uint32_t count = 0;
  ASSERT_TRUE(GroupSave(s.plb, s.pages, "KEY", Path("g.sav"), "cfg", count));
  const std::string before = Read("g.sav");
  // A string global naming a page that is gone cannot be saved.
  s.Slot("s") = 100000;
  count = 77;
  EXPECT_FALSE(GroupSave(s.plb, s.pages, "KEY", Path("g.sav"), "cfg", count));
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(Read("g.sav"), before);
  // A folder that does not exist: nothing written, nothing thrown.
  EXPECT_FALSE(GroupSave(s.plb, s.pages, "KEY", Path("nofolder\\g.sav"), "cfg", count));
}

// ---- refused files ----

// Writes raw bytes into a container with zlib itself, as a forged save would be made.
std::string Container(const std::string& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 1);
  packed.resize(size);
  std::string out("GD\1\1", 4);
  const uint32_t n = uint32_t(bytes.size());
  out.append(reinterpret_cast<const char*>(&n), 4);
  return out + packed;
}

struct Hostile {
  const char* name;
  std::function<void(std::string&)> change;
  std::vector<std::string> notices;
};

TEST_F(GroupSaveTest, HostileFilesAreRefusedAndChangeNothing) {
  auto saved_program = SaveProgram();
  Script saved(saved_program);
  const std::string good = ExpectedSaveBytes(uint32_t(saved.plb.GetGlobals().size()));
  const uint32_t header = 4;  // after "KEY\0"
  auto at = [&](uint32_t field) { return header + 4 * field; };
  auto field = [&](const std::string& f, uint32_t i) {
    uint32_t v;
    std::memcpy(&v, f.data() + at(i), 4);
    return v;
  };
  auto put = [](std::string& f, uint32_t pos, uint32_t v) { std::memcpy(f.data() + pos, &v, 4); };
  const uint32_t a_at = field(good, 4), b_at = field(good, 6), d_at = field(good, 10);
  const uint32_t e_at = field(good, 12);
  const uint32_t types_at = e_at + 8;
  // Value record positions in B: a(8+2) s(8+2) e(8+2) p(8+2) arr(8+4).
  const uint32_t s_value = b_at + 10 + 4, p_value = b_at + 30 + 4, arr_value = b_at + 40 + 4;

  const std::vector<Hostile> cases = {
      {"key differs",
       [](std::string& f) { f[0] = 'X'; },
       {"セーブファイル【 " + std::string("@PATH@") +
        " 】の読み込みに失敗しました\\nキーが違います"}},
      {"no key terminator",
       [](std::string& f) { f = "KEY"; },
       {"セーブファイル【 @PATH@ 】の読み込みに失敗しました\\nキーが違います"}},
      {"format", [&](std::string& f) { put(f, at(0), 999); }, {}},
      {"version",
       [&](std::string& f) { put(f, at(1), 8); },
       {"このセーブデータのバージョン【 8 】は未対応です"}},
      {"struct record count lies", [&](std::string& f) { put(f, at(5), 0x40000000); }, {}},
      {"value record count lies", [&](std::string& f) { put(f, at(7), 0xFFFFFFFF); }, {}},
      {"text count lies", [&](std::string& f) { put(f, at(9), 1000); }, {}},
      {"array record count lies", [&](std::string& f) { put(f, at(11), 0x20000000); }, {}},
      {"member value count lies", [&](std::string& f) { put(f, at(13), 0x10000000); }, {}},
      {"root index count lies", [&](std::string& f) { put(f, a_at + 4, 0x3FFFFFFF); }, {}},
      {"root index out of range", [&](std::string& f) { put(f, a_at + 8 + 24, 7); }, {}},
      {"text index out of range", [&](std::string& f) { put(f, s_value, 2); }, {}},
      {"struct record out of range", [&](std::string& f) { put(f, p_value, 2); }, {}},
      {"struct value names the root record", [&](std::string& f) { put(f, p_value, 0); }, {}},
      {"struct type index out of range", [&](std::string& f) { put(f, a_at + 36, 1); }, {}},
      {"member value index out of range", [&](std::string& f) { put(f, a_at + 48, 2); }, {}},
      {"struct type table lies about members",
       [&](std::string& f) { put(f, types_at + 4 + 2, 1); },
       {}},
      {"struct type table count lies", [&](std::string& f) { put(f, types_at, 0x7FFFFFFF); }, {}},
      {"struct type member count lies",
       [&](std::string& f) { put(f, types_at + 4 + 2, 0x40000000); },
       {}},
      {"array record out of range",
       [&](std::string& f) { put(f, arr_value, 1); },
       {"WriteArray error"}},
      {"array rank above 4",
       [&](std::string& f) {
         // rank 5 with sizes (3, 2, 1, 1, 1)
         f.insert(d_at + 12, std::string(12, '\0'));
         put(f, d_at, 5);
         put(f, d_at + 12, 1);
         put(f, d_at + 16, 1);
         put(f, d_at + 20, 1);
         put(f, d_at + 24, 2);
         put(f, at(12), field(f, 12) + 12);
       },
       {}},
      {"sizes need more leaves than stored", [&](std::string& f) { put(f, d_at + 8, 3); }, {}},
      {"leaf longer than the array", [&](std::string& f) { put(f, d_at + 4, 2); }, {}},
      {"leaf count lies", [&](std::string& f) { put(f, d_at + 12, 0x7FFFFFFF); }, {}},
      {"leaf value count lies", [&](std::string& f) { put(f, d_at + 16, 0x7FFFFFFF); }, {}},
      {"bad leaf element type", [&](std::string& f) { put(f, d_at + 20, 13); }, {}},
      {"sizes beyond what an array can hold",
       [&](std::string& f) { put(f, d_at + 4, 0x7FFFFFFF); },
       {}},
      {"sizes far beyond what the file stores",
       [&](std::string& f) { put(f, d_at + 4, 0x1000000); },
       {}},
      {"truncated in the struct types", [&](std::string& f) { f.resize(f.size() - 3); }, {}},
  };

  auto program = RebuiltProgram();
  for (const Hostile& c : cases) {
    Script s(program);
    s.Slot("fresh") = 11;
    s.SetText("s", "old");
    s.SetText("e", "old");
    s.SetText("nopage", "kept");
    s.AllocInts(s.Page("arr"), {2}, 40);
    const std::string before = s.Dump();
    std::string bytes = good;
    c.change(bytes);
    dir_.WriteFile("h.sav", Container(bytes));
    uint32_t count = 55;
    NoticeCapture capture;
    EXPECT_FALSE(GroupLoad(s.plb, s.pages, "KEY", Path("h.sav"), "cfg", count)) << c.name;
    EXPECT_EQ(count, 55u) << c.name;
    EXPECT_EQ(s.Dump(), before) << c.name;
    std::vector<std::string> expected;
    for (std::string n : c.notices) {
      const size_t p = n.find("@PATH@");
      // The sink shows each backslash of the path doubled.
      std::string shown;
      for (char ch : Path("h.sav")) shown += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
      if (p != std::string::npos) n.replace(p, 6, shown);
      expected.push_back(n);
    }
    EXPECT_EQ(capture.Notices(), expected) << c.name;
  }
}

TEST_F(GroupSaveTest, EveryTruncationIsRefused) {
  auto saved_program = SaveProgram();
  Script saved(saved_program);
  const std::string good = ExpectedSaveBytes(uint32_t(saved.plb.GetGlobals().size()));
  auto program = RebuiltProgram();
  Script s(program);
  s.SetText("s", "old");
  const std::string before = s.Dump();
  for (size_t n = 4; n < good.size(); ++n) {
    dir_.WriteFile("t.sav", Container(good.substr(0, n)));
    uint32_t count = 0;
    EXPECT_FALSE(GroupLoad(s.plb, s.pages, "KEY", Path("t.sav"), "cfg", count)) << n;
    EXPECT_EQ(s.Dump(), before) << n;
  }
  // The whole file loads.
  dir_.WriteFile("t.sav", Container(good));
  uint32_t count = 0;
  EXPECT_TRUE(GroupLoad(s.plb, s.pages, "KEY", Path("t.sav"), "cfg", count));
  EXPECT_STREQ(s.Page("s").GetText(), "hi");
}

// A file with one global `name` of array type `type` in group "cfg", laid down from the format's
// table: one array record of rank 1 and `length` elements whose only leaf holds `values` of
// `element` type, the texts of C, and no struct types.
std::string OneArrayFile(const std::string& name, uint32_t type, uint32_t length, uint32_t element,
                         const std::vector<uint32_t>& values,
                         const std::vector<std::string>& texts = {}) {
  Bytes f;
  f.Text("KEY");
  const uint32_t header = f.Pos();
  f.U32(1000).U32(7).U32(56).U32(1);
  for (int i = 0; i < 10; ++i) f.U32(0);
  f.Text("cfg");
  const uint32_t a_at = f.Pos();
  f.U32(0xFFFFFFFF).U32(1).U32(0);  // root record: value record 0
  const uint32_t b_at = f.Pos();
  f.U32(type).U32(0).Text(name);  // array record 0
  const uint32_t c_at = f.Pos();
  for (const std::string& t : texts) f.Text(t);
  const uint32_t d_at = f.Pos();
  f.U32(1).U32(length).U32(1).U32(uint32_t(values.size())).U32(element);
  for (uint32_t v : values) f.U32(v);
  const uint32_t e_at = f.Pos();
  f.U32(0);  // no struct types
  const uint32_t table[10] = {a_at, 1, b_at, 1, c_at, uint32_t(texts.size()), d_at, 1, e_at, 0};
  for (int i = 0; i < 10; ++i) f.Patch(header + 16 + 4 * i, table[i]);
  return f.b;
}

// Globals of group "cfg": x string[], ints int[], items Wide[] (Wide: 64 string members).
scriptasm::Program ArrayProgram() {
  scriptasm::Program p;
  p.ObjectGroup("cfg");
  auto& wide = p.Struct("Wide");
  for (int m = 0; m < 64; ++m) wide.Member("m" + std::to_string(m), kTypeString);
  p.Global("x", kTypeArrayString, 1).Group(0);
  p.Global("ints", kTypeArrayInt, 1).Group(0);
  p.Global("items", kTypeArrayStruct, "Wide", 1).Group(0);
  return p;
}

// A small file that declares more than it holds (a million elements, a struct of many members
// repeated, one long text named by every element) is refused before the heap is touched: what a
// load may allocate is bounded by the size of the file.
TEST_F(GroupSaveTest, FilesThatDeclareMoreThanTheyHoldAreRefused) {
  const std::string long_text(8192, 'a');
  const struct {
    const char* name;
    std::string bytes;
    size_t at_most_bytes;
  } cases[] = {
      {"a million strings", OneArrayFile("x", kTypeArrayString, 1000000, kTypeString, {}), 120},
      {"four million ints", OneArrayFile("ints", kTypeArrayInt, 4000000, kTypeInt, {}), 120},
      {"twenty thousand structs of 64 strings",
       OneArrayFile("items", kTypeArrayStruct, 20000, kTypeStruct, {}), 120},
      {"one 8 KiB text for each of 2000 strings",
       OneArrayFile("x", kTypeArrayString, 2000, kTypeString, std::vector<uint32_t>(2000, 0),
                    {long_text}),
       17000},
  };
  auto program = ArrayProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(c.bytes.size(), c.at_most_bytes);
    Script s(program);
    const std::string before = s.Dump();
    const int32_t page_count = s.pages.GetPageCount();
    dir_.WriteFile("big.sav", Container(c.bytes));
    uint32_t count = 55;
    NoticeCapture capture;
    EXPECT_FALSE(GroupLoad(s.plb, s.pages, "KEY", Path("big.sav"), "cfg", count));
    EXPECT_EQ(count, 55u);
    EXPECT_EQ(s.Dump(), before);
    EXPECT_EQ(s.pages.GetPageCount(), page_count);
    EXPECT_TRUE(capture.Notices().empty());
  }
  // The same shape within what the file holds loads: 3 strings with their values.
  Script s(program);
  dir_.WriteFile("small.sav", Container(OneArrayFile("x", kTypeArrayString, 3, kTypeString,
                                                     {0, 0x7FFFFFFF, 1}, {"p", "q"})));
  uint32_t count = 0;
  ASSERT_TRUE(GroupLoad(s.plb, s.pages, "KEY", Path("small.sav"), "cfg", count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(s.Dump().substr(0, s.Dump().find(";") + 1), "x={'p','','q',};");
}

// Genuine saves of large arrays stay within the bound (these make about 11 MB of pages, more than
// the slack alone allows): every page a load makes is backed by the value the save wrote for it.
TEST_F(GroupSaveTest, LargeGenuineSavesLoad) {
  auto program = ArrayProgram();
  Script saved(program);
  ASSERT_TRUE(saved.Page("x").Alloc(1, {30000}, false));
  ASSERT_TRUE(saved.Page("items").Alloc(1, {400}, false));
  // The last member of the last item.
  ASSERT_TRUE(
      saved.pages.GetPage(int32_t(saved.Member("items", 399).Slots()[63]))->AssignText("last"));
  uint32_t count = 0;
  ASSERT_TRUE(GroupSave(saved.plb, saved.pages, "KEY", Path("large.sav"), "cfg", count));
  EXPECT_EQ(count, 3u);

  Script s(program);
  ASSERT_TRUE(GroupLoad(s.plb, s.pages, "KEY", Path("large.sav"), "cfg", count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(s.Page("x").GetElementCount(), 30000);
  ASSERT_EQ(s.Page("items").GetElementCount(), 400);
  EXPECT_STREQ(s.pages.GetPage(int32_t(s.Member("items", 399).Slots()[63]))->GetText(), "last");
}

TEST_F(GroupSaveTest, MissingOrEmptyFileFailsWithoutNotice) {
  auto program = RebuiltProgram();
  Script s(program);
  dir_.WriteFile("empty.sav", Container(""));
  NoticeCapture capture;
  uint32_t count = 0;
  EXPECT_FALSE(GroupLoad(s.plb, s.pages, "KEY", Path("missing.sav"), "cfg", count));
  EXPECT_FALSE(GroupLoad(s.plb, s.pages, "KEY", Path("empty.sav"), "cfg", count));
  EXPECT_TRUE(capture.Notices().empty());
}

}  // namespace
}  // namespace brelvm

// Writes the seed inputs of the fuzz targets that cannot write their own (they would need the
// tests' writers or the engine's savers): valid files made by those writers, in each target's
// input framing (its first byte picking the path where it has one).
//
// Run: build-fuzz/bin/fuzz_seed_writer fuzz/corpus   (writes <folder>/<target>/seed-<name>)
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/common_system_data.h"
#include "data/ex_id_table.h"
#include "data/pass_register.h"
#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "parts/core/parts_list.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_combo_box_model.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_layout_box.h"
#include "parts/gui/gui_list_box_model.h"
#include "parts/gui/gui_model.h"
#include "parts/gui/gui_scrollbar_model.h"
#include "parts/gui/motion_data.h"
#include "tests/support/assembler/program.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/ex_writer.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/pact_writer.h"
#include "vm/script_types.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::ExColumn;
using testsupport::ExValue;

// Puts the selector byte in front of a copy of the payload. The target strips that byte again and
// uses its bits to pick a path, so the value passed here has to follow the target's own bit
// layout.
Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out = {first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Goes by the view's length and not by a terminator, so text with zero bytes inside, such as the
// framed archive below, is copied whole.
Bytes FromText(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes Saved(const fileimage::CFileImageMaker& maker) {
  return maker.GetBytes();
}

// ---- data -----------------------------------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> CommonSystemData() {
  // One property of each of the four kinds set here, with bytes above 0x7F in the string so that
  // the seed isn't pure ASCII.
  commonsystemdata::CCommonSystemData store;
  store.SetInt("clear_count", 3);
  store.SetFloat("volume", 0.75f);
  store.SetString("last_route", "\xba\xba\xd7\xd6 route");
  store.SetBool("seen_ending", true);
  Bytes file;
  // An empty list is how a maker reports failure: WriteTarget prints "no seeds made" for it and
  // main ends with 1.
  if (!store.BuildImage(file)) return {};
  // Bit 0 of the first byte: the rest is the property stream, wrapped by the target.
  return {{"file", Prefixed(0, file)}, {"stream", Prefixed(1, store.Serialize())}};
}

std::vector<std::pair<std::string, Bytes>> PassRegister() {
  // Holds a positive and a negative number, an ordinary string and an empty one, so that both the
  // sign and the zero length are in the seeds from the start.
  passregister::CPassRegister reg;
  reg.AddNumber(1);
  reg.AddNumber(-42);
  reg.AddString("scene_03");
  reg.AddString("");
  Bytes file;
  if (!reg.BuildImage(file)) return {};
  // Both seeds come from the same register: byte 0 is followed by the complete file, byte 1 by the
  // inner image alone, which lets mutations reach the inner reader without keeping the outer layer
  // intact.
  return {{"file", Prefixed(0, file)}, {"image", Prefixed(1, reg.BuildInnerImage())}};
}

// Builds one definition of each value kind used here, then frames them twice: the image carries
// all six, the body only the first four. The table and the tree are therefore seeded through the
// image alone.
std::vector<std::pair<std::string, Bytes>> ExBinary() {
  const std::vector<std::pair<std::string, ExValue>> definitions = {
      {"hp", ExValue::Int(10)},
      {"rate", ExValue::Float(0.25f)},
      {"name", ExValue::String("hero")},
      {"list", ExValue::Array({ExValue::Int(1), ExValue::Float(2.5f), ExValue::String("three")})},
      {"t", ExValue::Table({ExColumn{1, "id", true, nullptr}, ExColumn{3, "label", false, nullptr}},
                           {{ExValue::Int(1), ExValue::String("sword")},
                            {ExValue::Int(2), ExValue::String("shield")}})},
      {"a", ExValue::Tree(testsupport::Group(
                "a", {testsupport::Entry("b", ExValue::Int(5)),
                      testsupport::Group("g", {testsupport::Entry("c", ExValue::String("x"))})}))},
  };
  // Odd first byte: a whole image; even: a body whose entry count is (byte >> 1) & 7.
  Bytes body;
  // The bound has to agree with the count packed into the first byte below: 4 << 1 is 8, which is
  // even, and (8 >> 1) & 7 gives 4 again. Three bits hold the count, so a body can announce at
  // most 7 entries.
  for (size_t i = 0; i < 4; ++i) {
    const Bytes entry = testsupport::EncodeExEntry(definitions[i].first, definitions[i].second);
    body.insert(body.end(), entry.begin(), entry.end());
  }
  return {{"image", Prefixed(1, testsupport::MakeExImage(definitions))},
          {"body", Prefixed(4 << 1, body)}};
}

std::vector<std::pair<std::string, Bytes>> ExText() {
  // A compact source that mixes a define, expressions, a typed table with defaults and left-out
  // cells, and starred trees. The doubled backslash in "hero\\n" leaves the escape for the EX
  // reader to handle; a single one would put a real line break inside the quoted string.
  const std::string text =
      "#EX\n#define BASE = 10\nhp = BASE\nrate = 0.25 name = \"hero\\n\"\nneg = -int 3.7\n"
      "vol = -6 db\nlist = [1, 2.5, \"three\", (BASE * 2),]\n"
      "T(key int a, string label = \"none\", float weight = 1.5)\n{\n  1, \"sword\", 2.0;\n"
      "  2, , ;\n}\nMenu\n* Button\n** x = 10\n** y = (BASE + 10)\n* Colors = [255, 128, 0]\n"
      "@Merged * A ** a = 1\n#EOF\n";
  // Even first byte: the text through a reader; odd: the token list and an expression.
  return {{"text", Prefixed(0, FromText(text))},
          {"expression", Prefixed(1, FromText("#define N = 4\n(N * 3 + 1) / 2 - -5 % 3"))}};
}

// Describes one archive and emits it as a complete file and as unpacked pieces, so the table
// reader can be fuzzed without the packing in the way. The entry named "empty" gives a table
// record with no data bytes behind it.
std::vector<std::pair<std::string, Bytes>> KpaArchive() {
  testsupport::KPAArchiveDesc desc;
  desc.entries = {{"timemap_bgm", "SoundInfo(string n, int g) { \"a\", 1; }\n"},
                  {"bgm\\title.ogg", std::string(64, '\x55')},
                  {"empty", ""}};
  const std::string whole = testsupport::BuildKPA(desc);
  // Odd first byte: data base, count, table size, the unpacked table, then the entry bytes.
  uint32_t dataSize = 0;
  // Built from the same description as the whole archive, so its records agree with the entry
  // bytes appended below. Those must be appended in the order of desc.entries.
  const std::string table = testsupport::BuildKPATable(desc, &dataSize);
  std::string framed;
  // The three 32-bit words make a 12-byte head: base 0, count 3 for the entries above, and the
  // table's length, which tells the target where the table stops and the entry data begins.
  testsupport::PutLe32(framed, 0);
  testsupport::PutLe32(framed, uint32_t(desc.entries.size()));
  testsupport::PutLe32(framed, uint32_t(table.size()));
  framed += table;
  for (const auto& entry : desc.entries) framed += entry.data;
  return {{"whole", Prefixed(0, FromText(whole))}, {"framed", Prefixed(1, FromText(framed))}};
}

// ---- debugger, scripts ----------------------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> DebugFile() {
  // Describes a small program with two sources, two functions, a struct and a constant, so that
  // each of these lists is non-empty. The file seed has no selector byte because the target tries
  // every input both ways.
  testsupport::DebugFileDesc desc;
  desc.sources = {{"main.src", "void main() {\n  int a = 1;\n}\n"}, {"lib.src", "// lib\n"}};
  desc.address_maps = {{0xFFFFFFFFu, 0, 8, 0xFFFFFFFFu}, {0xFFFFFFFFu}};
  testsupport::DebugFunctionDesc main;
  main.name = "main";
  main.return_type = {0, 0, "void"};
  main.file = "main.src";
  main.line = 1;
  testsupport::DebugFunctionDesc add;
  add.name = "Add";
  add.return_type = {10, 0, "int"};
  testsupport::DebugArgumentDesc a;
  a.type = {10, 0, "int"};
  a.name = "a";
  a.has_default = 1;
  a.default_int = 5;
  testsupport::DebugArgumentDesc text;
  text.type = {12, 0, "string"};
  text.name = "s";
  text.has_default = 1;
  text.default_text = "text";
  // The arguments are set before add is listed, since it is copied into desc.functions and again
  // into point.functions; a later change to add would reach neither copy. One default is a number
  // and the other a text.
  add.arguments = {a, text};
  desc.functions = {main, add};
  testsupport::DebugStructDesc point;
  point.name = "Point";
  point.functions = {add};
  desc.structs = {point};
  testsupport::DebugConstDesc limit;
  limit.name = "LIMIT";
  limit.type = {10, 0, "int"};
  limit.int_value = 99;
  desc.constants = {limit};
  const Bytes body = testsupport::WriteDebugFileBody(desc);
  // The target reads the input whole, then as a body in a container (odd first byte: format 4).
  return {{"file", testsupport::WriteDebugFile(desc)}, {"body", Prefixed(1, body)}};
}

// The loader target reads no selector byte: it parses the input as a file and then wraps the same
// bytes in a new container. The script file is therefore stored as it is, with a function, a
// struct and an object group for the lookups to find.
std::vector<std::pair<std::string, Bytes>> PlbLoader() {
  scriptasm::Program p;
  p.ObjectGroup("cfg");
  p.Struct("P").Member("x", brelvm::kTypeInt).Member("n", brelvm::kTypeString);
  p.Global("a", brelvm::kTypeInt).Group(0);
  p.Global("s", brelvm::kTypeString);
  p.Global("items", brelvm::kTypeArrayStruct, "P", 1);
  p.Function("main", brelvm::kTypeInt).Emit("PUSH", 7).Emit("RETURN");
  return {{"script", p.FileBytes()}};
}

// ---- parts ----------------------------------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> ControlRecord() {
  // The low two bits of the first byte number the control, 0 to 3 in the order below, and the bits
  // above carry a further value. Shifts bind tighter than the bitwise or, so the layout box gets 0
  // | 16 = 16 and the scroll bar 1 | 8 = 9. Each block has its own maker, which keeps the records
  // apart.
  std::vector<std::pair<std::string, Bytes>> seeds;
  {
    partsengine::CGUILayoutBoxModel model;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    seeds.push_back({"layout-box", Prefixed(0 | 4 << 2, Saved(maker))});
  }
  {
    partsengine::CGUIScrollbarModel model;
    model.SetValue(3);
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    seeds.push_back({"scroll-bar", Prefixed(1 | 2 << 2, Saved(maker))});
  }
  {
    partsengine::CGUIListBoxModel model;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    seeds.push_back({"list-box", Prefixed(2, Saved(maker))});
  }
  {
    partsengine::CGUIComboBoxModel model;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    seeds.push_back({"combo-box", Prefixed(3, Saved(maker))});
  }
  return seeds;
}

std::vector<std::pair<std::string, Bytes>> GuiRecord() {
  // The low three bits of the first byte hold the version index and the bits from 3 up the kind.
  // With index 4 throughout, kinds 0 to 3 give the first bytes 4, 12, 20 and 28. The kind must
  // match the element type of the saved list, as the two are read differently.
  std::vector<std::pair<std::string, Bytes>> seeds;
  {
    partsengine::CGUIModel model;
    model.posX = 12.5f;
    model.posY = -3.0f;
    model.posZ = 4;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    // Version index 4 (version 11), kind 0.
    seeds.push_back({"model", Prefixed(4, Saved(maker))});
  }
  {
    partsengine::CMotionDataList<int32_t> list;
    list.Add(0, 100, partsengine::CMotionEntry(0, 500, "linear"));
    list.Add(100, -20, partsengine::CMotionEntry(500, 900, ""));
    fileimage::CFileImageMaker maker;
    list.Save(maker);
    seeds.push_back({"motion-int", Prefixed(4 | 1 << 3, Saved(maker))});
  }
  {
    partsengine::CMotionDataList<float> list;
    list.Add(0.0f, 1.0f, partsengine::CMotionEntry(10, 20, "linear"));
    fileimage::CFileImageMaker maker;
    list.Save(maker);
    seeds.push_back({"motion-float", Prefixed(4 | 2 << 3, Saved(maker))});
  }
  {
    partsengine::CMotionDataList<std::string> list;
    list.Add("from", "to", partsengine::CMotionEntry(0, 30, ""));
    fileimage::CFileImageMaker maker;
    list.Save(maker);
    seeds.push_back({"motion-text", Prefixed(4 | 3 << 3, Saved(maker))});
  }
  return seeds;
}

std::vector<std::pair<std::string, Bytes>> Pact() {
  // Declared before scratch, which is given its address, so that the factory is destroyed after
  // the list.
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList scratch{nullptr, &factory};
  // Saves a throwaway component and returns its bytes. Number 1 is removed after each call, so the
  // two records start from a newly made component and differ only in the x passed in.
  const auto record = [&](float x) {
    partsengine::CGUIComponent* c = scratch.GetOrCreate(1);
    c->model().posX = x;
    fileimage::CFileImageMaker maker;
    c->Save(maker);
    scratch.RemovePartsList({1});
    return maker.GetBytes();
  };
  testsupport::PactImage image;
  testsupport::PactPart box;
  box.name = "box";
  box.children = {"lbl"};
  // Parts refer to each other by name: box has lbl as child and link, lbl links back to box, and
  // the closed and intent lists below use the same names. A rename has to be made in all of these
  // places.
  box.links[0] = {1, "lbl"};
  box.record = record(5);
  testsupport::PactPart lbl;
  lbl.name = "lbl";
  lbl.links[2] = {1, "box"};
  lbl.record = record(6);
  image.parts = {box, lbl};
  image.closed = {"lbl"};
  image.intents = {{"box", {"t1"}, 4}};
  image.endKeys = {9, 3};
  // Left with no parts at all, to seed the case where every list in the image is empty.
  testsupport::PactImage empty;
  return {{"two-parts", testsupport::PackPact(testsupport::BuildPactImage(image))},
          {"empty", testsupport::PackPact(testsupport::BuildPactImage(empty))}};
}

// Worked first bytes: 1 | 10 << 3 is 81, tags on with a time of 10; 1 is tags on with time 0; 2 |
// 4 is 6, tags off with both the line-break and the dash option on, which is why that text has a
// line break and a double dash.
std::vector<std::pair<std::string, Bytes>> DecoratedText() {
  // First byte: bit 0 tags, bit 1 line-break spaces, bit 2 dash joining, the rest the time.
  return {
      {"tags", Prefixed(1 | 10 << 3, FromText("@font size=20@Big@/font@ and @time 100@slow@/time@"
                                              "\n@pos \xd3\xd2\xcf\xc2@corner@/pos@"))},
      {"ruby", Prefixed(1, FromText("@ruby text=\"\xba\xba \xd7\xd6@\" ruby=\"kanji\" size=8@@@"))},
      {"plain", Prefixed(2 | 4, FromText("line one\nline two -- dashes\n\xba\xba\xd7\xd6"))},
  };
}

// Writes one target's seeds and stops at the first that fails, leaving those already written in
// place.
bool WriteTarget(const std::string& root, const std::string& target,
                 const std::vector<std::pair<std::string, Bytes>>& seeds) {
  const std::string folder = root + "/" + target;
  // Makes one level only, so root must exist already. The result is not looked at because the
  // folder is normally there on a second run; if it could not be made, the writes below fail and
  // report it.
  mkdir(folder.c_str(), 0755);
  if (seeds.empty()) {
    std::fprintf(stderr, "%s: no seeds made\n", target.c_str());
    return false;
  }
  for (const auto& [name, bytes] : seeds) {
    if (!fuzzsupport::WriteScratchFile(folder + "/seed-" + name, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "%s: cannot write %s\n", target.c_str(), name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// Exits with 2 for a wrong call, 1 if some target got no complete set of seeds, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  // The names become the folder names under root, so they have to match what the fuzz runs use as
  // corpus folders.
  const std::pair<const char*, std::vector<std::pair<std::string, Bytes>> (*)()> targets[] = {
      {"common_system_data", CommonSystemData},
      {"control_record", ControlRecord},
      {"debug_file", DebugFile},
      {"decorated_text", DecoratedText},
      {"ex_binary", ExBinary},
      {"ex_text", ExText},
      {"gui_record", GuiRecord},
      {"kpa_archive", KpaArchive},
      {"pact", Pact},
      {"pass_register", PassRegister},
      {"plb_loader", PlbLoader},
  };
  bool ok = true;
  // WriteTarget stands left of the && on purpose: with ok first, one failure would short-circuit
  // the rest and the remaining targets would get no seeds.
  for (const auto& [name, make] : targets) ok = WriteTarget(root, name, make()) && ok;
  return ok ? 0 : 1;
}

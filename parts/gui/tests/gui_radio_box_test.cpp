// The radio button box model: member list edits and their notices, the record against
// hand-laid bytes (cut, repeated and negative counts), the exact dump line and the definition
// list through the name function.
#include "parts/gui/gui_radio_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/gui_view.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using partsengine::CGUIRadioButtonBoxModel;
using Members = std::vector<int32_t>;

// Counts notices and never resets itself, so a test takes the difference around a step instead of
// reading the total.
class RadioUpdates final : public partsengine::IUpdateEvent {
 public:
  void OnUpdate() override { ++count; }
  int count = 0;
};

// Passing itself as the template argument lets the chained calls and the final .bytes in the case
// table work on one temporary.
struct RadioBytes : testsupport::LeBytesOf<RadioBytes> {};

// One model runs through the whole table, so each row starts from the list the row before left. A
// new row must fit its place in that sequence.
TEST(GUIRadioBoxModelTest, MemberEditsAndNotices) {
  struct Step {
    const char* op;  // "add", "remove", "clear"
    int32_t number;
    Members after;
    int notices;  // added by the step
  };
  // Adding 5 to {5, 7} moves it to the end, giving {7, 5}, and costs two notices, as a removal
  // followed by an append would. Removing 9, which is absent, and clearing an empty list send
  // none.
  const Step steps[] = {
      {"add", 5, {5}, 1},    {"add", 7, {5, 7}, 1}, {"add", 5, {7, 5}, 2}, {"remove", 9, {7, 5}, 0},
      {"remove", 7, {5}, 1}, {"add", 0, {5, 0}, 1}, {"clear", 0, {}, 1},   {"clear", 0, {}, 0},
  };
  CGUIRadioButtonBoxModel m;
  RadioUpdates updates;
  m.SetListener(&updates);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.number));
    const int before = updates.count;
    if (std::string(s.op) == "add") m.AddMember(s.number);
    if (std::string(s.op) == "remove") m.RemoveMember(s.number);
    if (std::string(s.op) == "clear") m.ClearMembers();
    EXPECT_EQ(m.GetMembers(), s.after);
    EXPECT_EQ(updates.count - before, s.notices);
  }
  // The table ends on an empty list, so 3 sits at index 0 and 4 at index 1. Indexes -1 and 2 fall
  // just outside and answer 0. Since 0 can also be a member, as the table shows, that answer alone
  // does not prove a bad index.
  m.AddMember(3);
  m.AddMember(4);
  EXPECT_TRUE(m.HasMember(4));
  EXPECT_FALSE(m.HasMember(5));
  EXPECT_EQ(m.GetMemberAt(1), 4);
  EXPECT_EQ(m.GetMemberAt(-1), 0);
  EXPECT_EQ(m.GetMemberAt(2), 0);
}

// The record is a 32-bit count followed by that many 32-bit members, low byte first.
TEST(GUIRadioBoxModelTest, RecordFromHandBytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    Members members;
  };
  // Loading follows the same rule as adding: 1, 2, 1 ends as {2, 1}. A false result does not mean
  // an empty list, because members read before the cut stay. The huge count must end at the end of
  // the data, with just the 8 taken in.
  const Case cases[] = {
      {"two", RadioBytes().I32(2).I32(10).I32(20).bytes, true, {10, 20}},
      {"empty", RadioBytes().I32(0).bytes, true, {}},
      {"negative count reads nothing", RadioBytes().I32(-3).I32(10).bytes, true, {}},
      {"repeat moves to the end", RadioBytes().I32(3).I32(1).I32(2).I32(1).bytes, true, {2, 1}},
      {"cut keeps what was read", RadioBytes().I32(3).I32(1).I32(2).bytes, false, {1, 2}},
      {"huge count on a short record", RadioBytes().I32(0x7FFFFFFF).I32(8).bytes, false, {8}},
      {"no count", RadioBytes().U8(1).bytes, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGUIRadioButtonBoxModel m;
    m.AddMember(99);  // the load replaces what was there
    fileimage::CFileImageAnalyser reader(c.bytes);
    EXPECT_EQ(m.Load(reader), c.ok);
    EXPECT_EQ(m.GetMembers(), c.members);
    // Only this case is compared after saving. The repeated record, for one, holds three entries
    // while the model keeps two, so its bytes could not come back.
    if (c.ok && c.name == std::string("two")) {
      fileimage::CFileImageMaker out;
      m.Save(out);
      EXPECT_EQ(out.GetBytes(), c.bytes);
    }
  }
}

TEST(GUIRadioBoxModelTest, DumpLineIsExact) {
  CGUIRadioButtonBoxModel m;
  std::string out = "x";
  auto names = [](int32_t n) { return n == 1 ? std::string("A") : std::string("B\"\n"); };
  // An empty group adds nothing, not even the key, and the text already in the string stays in
  // front.
  m.DumpText("\t", out, names);
  EXPECT_EQ(out, "x");
  m.AddMember(1);
  m.AddMember(2);
  m.DumpText("\t", out, names);
  // Each name is followed by a comma and a space, the last one too. The quote and line break
  // inside the second name come out escaped.
  EXPECT_EQ(out, "x\t" + common::TextFromUtf8("チェックボックスリスト") +
                     " = [\"A\", \"B\\\"\\n\", ]\r\n");
}

TEST(GUIRadioBoxModelTest, TreeListThroughTheNameFunction) {
  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode node;
  node.Add(Entry(common::TextFromUtf8("チェックボックスリスト"),
                 ExValue::Array({ExValue::String("a"), ExValue::String("zz"), ExValue::String("b"),
                                 ExValue::String("a")})));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"R", ExValue::Tree(node)}});
  const auto reader =
      common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);
  // The names a, zz, b, a become 11, 0, 12, 11. The second 11 moves the first to the end, which
  // leaves {0, 12, 11}; the earlier member 5 is replaced.
  auto numbers = [](const std::string& name) { return name == "a" ? 11 : name == "b" ? 12 : 0; };
  CGUIRadioButtonBoxModel m;
  m.AddMember(5);
  EXPECT_TRUE(m.LoadFromTree(0, reader->GetTreeReader("R"), numbers));
  EXPECT_EQ(m.GetMembers(), (Members{0, 12, 11}));  // an unknown name stays as 0
  // Without a name function the load refuses and changes nothing.
  EXPECT_FALSE(m.LoadFromTree(0, reader->GetTreeReader("R"), {}));
  EXPECT_EQ(m.GetMembers(), (Members{0, 12, 11}));
  // A node without the list empties the group.
  EXPECT_TRUE(m.LoadFromTree(0, nullptr, numbers));
  EXPECT_TRUE(m.GetMembers().empty());
}

}  // namespace

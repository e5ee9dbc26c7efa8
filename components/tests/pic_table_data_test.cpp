// PicPlugin's table and its XI2 reader: files laid down field by field from the format's table,
// the getters' bounds, loads that add to what an earlier load stored, and files whose counts lie
// (each cut short at every field) refused with the table as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/picplugin/pic_table_data.h"

namespace {

using picplugin::LoadXi2;
using picplugin::PicTableData;
using picplugin::Xi2Status;
using Bytes = std::vector<uint8_t>;

struct Xi2 {
  Bytes bytes;
  Xi2& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  Xi2& Text(const std::string& t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    bytes.push_back(0);
    return *this;
  }
};

// "XI2", one byte not interpreted, then version, rows, ints and texts a row, named count.
Xi2 Head(int32_t version, int32_t rows, int32_t ints, int32_t texts, int32_t named) {
  Xi2 f;
  f.bytes = {'X', 'I', '2', 0x7F};
  f.I32(version).I32(rows).I32(ints).I32(texts).I32(named);
  return f;
}

// Two rows of three integers and two texts, and two named values (not aligned).
Bytes TwoRows() {
  Xi2 f = Head(7, 2, 3, 2, 2);
  f.I32(1).I32(-2).I32(3).I32(40).I32(50).I32(0x7FFFFFFF);
  f.Text("a").Text("").Text("bc").Text("\x82\xa0");
  f.Text("speed").I32(9).Text("alpha").I32(-1);
  return f.bytes;
}

TEST(PicTableXi2, FieldsRowsTextsAndNamedValuesAsLaidDown) {
  PicTableData table;
  const Bytes file = TwoRows();
  ASSERT_EQ(LoadXi2(file.data(), file.size(), &table), Xi2Status::kLoaded);
  EXPECT_EQ(table.version, 7);
  EXPECT_EQ(table.rowCount, 2);
  EXPECT_EQ(table.intsPerRow, 3);
  EXPECT_EQ(table.stringsPerRow, 2);
  struct IntCase {
    int32_t row, column, value;
  };
  for (const IntCase& c : {IntCase{0, 0, 1}, {0, 1, -2}, {0, 2, 3}, {1, 0, 40}, {1, 2, 0x7FFFFFFF},
                           {1, 3, 0}, {2, 0, 0}, {-1, 0, 0}, {0, -1, 0}}) {
    EXPECT_EQ(table.GetInt(c.row, c.column), c.value) << c.row << "," << c.column;
  }
  struct TextCase {
    int32_t row, column;
    const char* text;  // null: no text there
  };
  for (const TextCase& c : {TextCase{0, 0, "a"}, {0, 1, ""}, {1, 0, "bc"}, {1, 1, "\x82\xa0"},
                            {1, 2, nullptr}, {2, 0, nullptr}, {0, -1, nullptr}}) {
    const char* got = table.GetString(c.row, c.column);
    if (c.text == nullptr) {
      EXPECT_EQ(got, nullptr) << c.row << "," << c.column;
    } else {
      ASSERT_NE(got, nullptr) << c.row << "," << c.column;
      EXPECT_STREQ(got, c.text);
    }
  }
  EXPECT_EQ(table.GetNamedValue("speed"), 9);
  EXPECT_EQ(table.GetNamedValue("alpha"), -1);
  EXPECT_EQ(table.GetNamedValue("alph"), 0);
  EXPECT_EQ(table.GetNamedValue(nullptr), 0);
}

TEST(PicTableXi2, ALaterLoadKeepsOldRowsWithoutNewOnesAndMergesNamedValues) {
  PicTableData table;
  const Bytes first = TwoRows();
  ASSERT_EQ(LoadXi2(first.data(), first.size(), &table), Xi2Status::kLoaded);
  // No rows; a name again (newer value wins) and a new one.
  Xi2 second = Head(8, 0, 3, 2, 2);
  second.Text("speed").I32(11).Text("beta").I32(5);
  ASSERT_EQ(LoadXi2(second.bytes.data(), second.bytes.size(), &table), Xi2Status::kLoaded);
  EXPECT_EQ(table.version, 8);
  EXPECT_EQ(table.rowCount, 0);
  EXPECT_EQ(table.GetInt(1, 0), 40);  // the old rows stay
  EXPECT_EQ(table.GetNamedValue("speed"), 11);
  EXPECT_EQ(table.GetNamedValue("alpha"), -1);
  EXPECT_EQ(table.GetNamedValue("beta"), 5);
  // A name given twice in one file keeps the later value; one row replaces the old rows.
  Xi2 third = Head(9, 1, 1, 0, 2);
  third.I32(77).Text("k").I32(1).Text("k").I32(2);
  ASSERT_EQ(LoadXi2(third.bytes.data(), third.bytes.size(), &table), Xi2Status::kLoaded);
  EXPECT_EQ(table.GetNamedValue("k"), 2);
  EXPECT_EQ(table.rowsHeld, 1u);
  EXPECT_EQ(table.GetInt(0, 0), 77);
  EXPECT_EQ(table.GetInt(1, 0), 0);
  EXPECT_EQ(table.GetString(0, 0), nullptr);
}

TEST(PicTableXi2, RefusedFilesLeaveTheTableAsItWas) {
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"two bytes", {'X', 'I'}},
      {"wrong magic", Head(1, 0, 0, 0, 0).bytes},
      {"more rows than bytes", Head(1, 0x7FFFFFFF, 0, 0, 0).bytes},
      {"integers past the data", Head(1, 2, 0x40000000, 0, 0).I32(1).bytes},
      {"four times the product wraps 32 bits", Head(1, 8, 0x20000000, 0, 0).bytes},
      {"negative integers a row", Head(1, 1, -1, 0, 0).bytes},
      {"negative texts a row", Head(1, 1, 0, -3, 0).bytes},
      {"text without its zero", [] {
         Xi2 f = Head(1, 1, 0, 1, 0);
         f.bytes.push_back('a');
         return f.bytes;
       }()},
      {"named value cut", Head(1, 0, 0, 0, 1).Text("name").bytes},
      {"more named entries than there are", Head(1, 0, 0, 0, 2).Text("n").I32(3).bytes},
  };
  cases[2].file[2] = 'Z';
  // Every cut of a good file inside its header and its last entry.
  const Bytes good = TwoRows();
  for (size_t cut : {size_t(3), size_t(8), size_t(23), size_t(24), size_t(30), good.size() - 1,
                     good.size() - 4, good.size() - 5}) {
    cases.push_back({"cut", Bytes(good.begin(), good.begin() + long(cut))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.file.size()));
    PicTableData table;
    ASSERT_EQ(LoadXi2(good.data(), good.size(), &table), Xi2Status::kLoaded);
    // The bytes at the end of a buffer of their own length, so ASan sees any read past them.
    const Bytes data = c.file;
    EXPECT_EQ(LoadXi2(data.data(), data.size(), &table), Xi2Status::kHeaderError);
    EXPECT_EQ(table.version, 7);
    EXPECT_EQ(table.rowCount, 2);
    EXPECT_EQ(table.GetInt(1, 0), 40);
    EXPECT_EQ(table.GetNamedValue("speed"), 9);
    EXPECT_EQ(table.named.size(), 2u);
  }
}

TEST(PicTableData, ClearGivesTheFreshTable) {
  PicTableData table;
  const Bytes file = TwoRows();
  ASSERT_EQ(LoadXi2(file.data(), file.size(), &table), Xi2Status::kLoaded);
  table.Clear();
  EXPECT_EQ(table.version, -1);
  EXPECT_EQ(table.rowCount, 0);
  EXPECT_EQ(table.intsPerRow, 0);
  EXPECT_EQ(table.GetInt(0, 0), 0);
  EXPECT_EQ(table.GetNamedValue("speed"), 0);
}

}  // namespace

namespace {

// Texts of every length from 0 to 40 across many 16-byte stretches: each read back whole, and the
// file cut before any text's zero refused.
TEST(PicTableXi2, ManyTextsOfEveryLengthAndCutsBeforeEachZero) {
  constexpr int32_t kRows = 41;
  Xi2 f = Head(1, kRows, 1, 2, 0);
  for (int32_t r = 0; r < kRows; ++r) f.I32(r);
  std::vector<std::string> texts;
  std::vector<size_t> zeros;
  for (int32_t i = 0; i < kRows * 2; ++i) {
    texts.push_back(std::string(size_t((i * 7) % 41), char('a' + i % 26)));
    f.Text(texts.back());
    zeros.push_back(f.bytes.size() - 1);
  }
  PicTableData table;
  ASSERT_EQ(LoadXi2(f.bytes.data(), f.bytes.size(), &table), Xi2Status::kLoaded);
  for (int32_t i = 0; i < kRows * 2; ++i) {
    ASSERT_NE(table.GetString(i / 2, i % 2), nullptr) << i;
    EXPECT_EQ(table.GetString(i / 2, i % 2), texts[size_t(i)]) << i;
  }
  for (size_t zero : zeros) {
    PicTableData cut;
    EXPECT_EQ(LoadXi2(f.bytes.data(), zero, &cut), Xi2Status::kHeaderError) << zero;
    EXPECT_EQ(cut.rowsHeld, 0u);
  }
}

}  // namespace

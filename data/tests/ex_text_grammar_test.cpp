// The EX text definitions grammar: a text with every kind of definition answering through
// IEXReader and IEXTreeReader, each grammar error's exact log lines, folders and includes through
// the loading front end, and the same data as text and as binary answering every query alike.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data/ex_file_reader.h"
#include "data/ex_loader.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/strings.h"
#include "tests/support/ex_writer.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace exfile {
namespace {

using testsupport::ExColumn;
using testsupport::ExValue;

// Turns a UTF-8 source literal into the engine's text bytes. Expected names and strings have to
// pass through it as well, otherwise they would not match, byte for byte, what a reader holds for
// a non-ASCII name.
std::string G(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

// A text with every definition form (code page 936 bytes).
std::string FullText() {
  // The last definition is joined on outside G because its bytes are already double-byte text and
  // must not be converted again. It also stands after #EOF, and the tests still expect it to be
  // read, so #EOF does not end the text. The second bytes of its name, 0x7C and 0x5B, equal '|'
  // and '[', which a scanner working byte by byte would split on.
  return G("#EX\n"
           "#gamename TestGame\n"
           "#define BASE = 10\n"
           "hp = BASE\n"
           "rate = 0.25 name = \"勇者\\n\"\n"
           "neg = -int 3.7\n"
           "vol = -6 db\n"
           "list = [1, 2.5, \"three\", (BASE * 2),]\n"
           "Items(key int id, string label = \"none\", float weight = 1.5, int count = 3)\n"
           "{\n"
           "  1, \"sword\", 2.0, ;\n"
           "  2, , , 5;\n"
           "  7, \"shield\", int 4, -1;\n"
           "}\n"
           "Names(key string k, int v) { \"a\", 1; \"b\", 2; }\n"
           "Menu\n"
           "* Button\n"
           "** x = 10\n"
           "** y = (BASE + 10)\n"
           "** label = \"OK\"\n"
           "* Colors = [255, 128, 0]\n"
           "* \"名前\" = 1.5\n"
           "@Merged * A ** a = 1\n"
           "@Merged * A ** b = 2 * B = 3\n"
           "#EOF\n") +
         "\x81\x7C\x81\x5B = 9\n";
}

// The same data through the binary writer.
std::vector<uint8_t> FullBinary() {
  using testsupport::Entry;
  using testsupport::Group;
  // Wraps a column default in the shared pointer ExColumn takes; columns without a default pass
  // nullptr instead.
  auto def = [](ExValue v) { return std::make_shared<ExValue>(std::move(v)); };
  std::vector<std::pair<std::string, ExValue>> defs;
  defs.push_back({"hp", ExValue::Int(10)});
  defs.push_back({"rate", ExValue::Float(0.25f)});
  defs.push_back({"name", ExValue::String(G("勇者") + "\n")});
  // The text form is -int 3.7: the cast cuts 3.7 to 3 and the sign makes it -3.
  defs.push_back({"neg", ExValue::Int(-3)});
  // A db value is stored as a linear factor: -6 db becomes 10 to the power of -6 * 0.05 = -0.3,
  // about 0.501. The formula is written in float arithmetic because the two dumps are compared as
  // printed text.
  defs.push_back({"vol", ExValue::Float(std::pow(10.0f, -6.0f * 0.05f))});
  // The last element is (BASE * 2) with BASE = 10, so 20. The comma before the closing bracket in
  // the text adds no fifth element.
  defs.push_back({"list", ExValue::Array({ExValue::Int(1), ExValue::Float(2.5f),
                                          ExValue::String("three"), ExValue::Int(20)})});
  // The cells are given as the text should resolve them. Row 1 leaves count empty and gets 3, row
  // 2 leaves label and weight empty and gets "none" and 1.5, and row 7 writes int 4 into a float
  // column, which becomes 4.0. The first number of each column is its type: 1 int, 2 float, 3
  // string.
  defs.push_back(
      {"Items",
       ExValue::Table(
           {ExColumn{1, "id", true, nullptr},
            ExColumn{3, "label", false, def(ExValue::String("none"))},
            ExColumn{2, "weight", false, def(ExValue::Float(1.5f))},
            ExColumn{1, "count", false, def(ExValue::Int(3))}},
           {{ExValue::Int(1), ExValue::String("sword"), ExValue::Float(2.0f), ExValue::Int(3)},
            {ExValue::Int(2), ExValue::String("none"), ExValue::Float(1.5f), ExValue::Int(5)},
            {ExValue::Int(7), ExValue::String("shield"), ExValue::Float(4.0f),
             ExValue::Int(-1)}})});
  defs.push_back(
      {"Names", ExValue::Table({ExColumn{3, "k", true, nullptr}, ExColumn{1, "v", false, nullptr}},
                               {{ExValue::String("a"), ExValue::Int(1)},
                                {ExValue::String("b"), ExValue::Int(2)}})});
  // In the text a node followed by deeper nodes becomes a group, and a node with a value becomes
  // an entry. Menu therefore has one group, Button, and two entries. Button's y is (BASE + 10), so
  // 20.
  testsupport::ExNode menu;
  menu.Add(Group("Button", {Entry("x", ExValue::Int(10)), Entry("y", ExValue::Int(20)),
                            Entry("label", ExValue::String("OK"))}));
  menu.Add(
      Entry("Colors", ExValue::Array({ExValue::Int(255), ExValue::Int(128), ExValue::Int(0)})));
  menu.Add(Entry(G("名前"), ExValue::Float(1.5f)));
  defs.push_back({"Menu", ExValue::Tree(menu)});
  // The text writes this tree as two @Merged definitions that both open group A. The merged result
  // has one A holding a and b, with B beside it, so the binary image stores it as a single tree.
  testsupport::ExNode merged;
  merged.Add(Group("A", {Entry("a", ExValue::Int(1)), Entry("b", ExValue::Int(2))}));
  merged.Add(Entry("B", ExValue::Int(3)));
  defs.push_back({"Merged", ExValue::Tree(merged)});
  // Raw bytes again, the same as in the text, without going through G.
  defs.push_back({"\x81\x7C\x81\x5B", ExValue::Int(9)});
  return testsupport::MakeExImage(defs);
}

// Every query of both interfaces over a set of names, written out one answer a line.
std::string Dump(IEXReader& r) {
  // Bools print as 0 or 1 and floats in the stream's default format, so two readers agree here
  // when their answers print alike.
  std::ostringstream out;
  // One string object serves all the string queries. A getter that left it untouched would print
  // the previous answer, so the order of the calls is part of what is compared.
  common::CStringWrapper s;
  // Covers every top-level definition of FullText, dotted paths into both trees, a path with a
  // quoted part, a name that does not exist and the empty name.
  const std::vector<std::string> names = {"hp",
                                          "rate",
                                          "name",
                                          "neg",
                                          "vol",
                                          "list",
                                          "Items",
                                          "Names",
                                          "Menu",
                                          "Merged",
                                          "Menu.Button",
                                          "Menu.Button.x",
                                          "Menu.Button.label",
                                          "Menu.Colors",
                                          G("Menu.\"名前\""),
                                          "Merged.A",
                                          "Merged.A.b",
                                          "Merged.B",
                                          "\x81\x7C\x81\x5B",
                                          "missing",
                                          ""};
  // Columns of both tables plus "zz", which neither has, so a lookup by an unknown column name is
  // compared too.
  const char* columns[] = {"id", "label", "weight", "count", "k", "v", "zz"};
  // Each name gets the whole set of queries whatever its kind, so asking a scalar for table cells
  // or a table for tree groups is compared as well as the fitting calls.
  for (const std::string& n : names) {
    const char* name = n.c_str();
    out << n << ": type " << r.GetType(name) << " exists " << r.Exists(name) << " int "
        << r.GetInt(name) << " float " << r.GetFloat(name);
    r.GetString(name, &s);
    out << " string '" << s.str() << "' elements " << r.GetElementCount(name) << " rows "
        << r.GetTableRowCount(name) << "\n";
    // Runs past both ends on purpose: list has elements 0 to 3, so -1 and 4 fall outside it.
    for (int32_t i = -1; i <= 4; ++i) {
      r.GetArrayString(name, i, &s);
      out << " [" << i << "] " << r.GetArrayElementType(name, i) << " "
          << r.ArrayElementExists(name, i) << " " << r.GetArrayInt(name, i) << " "
          << r.GetArrayFloat(name, i) << " '" << s.str() << "'\n";
    }
    // Items has rows 0 to 2 and columns 0 to 3, so the loops also ask for a row and a column
    // before the first and after the last.
    for (int32_t row = -1; row <= 3; ++row) {
      for (int32_t col = -1; col <= 4; ++col) {
        r.GetTableString(name, row, col, &s);
        out << " (" << row << "," << col << ") " << r.GetTableCellType(name, row, col) << " "
            << r.TableCellExists(name, row, col) << " " << r.GetTableInt(name, row, col) << " "
            << r.GetTableFloat(name, row, col) << " '" << s.str() << "'\n";
      }
      for (const char* column : columns) {
        r.GetTableStringByRow(name, row, column, &s);
        out << " row " << row << " " << column << " " << r.GetTableCellTypeByRow(name, row, column)
            << " " << r.GetTableIntByRow(name, row, column) << " "
            << r.GetTableFloatByRow(name, row, column) << " '" << s.str() << "'\n";
      }
    }
    // 1, 2 and 7 are the keys of Items; 9 is in no row and shows how a failed key lookup answers
    // for each column.
    for (int32_t key : {1, 2, 7, 9}) {
      out << " key " << key << " row " << r.FindTableRowByIntKey(name, key);
      for (const char* column : columns) {
        r.GetTableStringByIntKey(name, key, column, &s);
        out << " " << r.GetTableCellTypeByIntKey(name, key, column) << "/"
            << r.GetTableIntByIntKey(name, key, column) << "/"
            << r.GetTableFloatByIntKey(name, key, column) << "/" << s.str();
      }
      out << "\n";
    }
    // Names has the keys "a" and "b"; "c" is the miss.
    for (const char* key : {"a", "b", "c"}) {
      out << " key " << key << " row " << r.FindTableRowByStringKey(name, key);
      for (const char* column : columns) {
        r.GetTableStringByStringKey(name, key, column, &s);
        out << " " << r.GetTableCellTypeByStringKey(name, key, column) << "/"
            << r.GetTableIntByStringKey(name, key, column) << "/"
            << r.GetTableFloatByStringKey(name, key, column) << "/" << s.str();
      }
      out << "\n";
    }
    out << " groups " << r.GetTreeGroupCount(name) << " entries " << r.GetTreeEntryCount(name);
    for (int32_t i = -1; i <= 3; ++i) {
      // The result is kept in a variable so that s has been filled by the call before it is
      // printed.
      bool g = r.GetTreeGroupName(name, i, &s);
      out << " g" << i << "=" << g << s.str();
      bool e = r.GetTreeEntryName(name, i, &s);
      out << " e" << i << "=" << e << s.str();
    }
    out << "\n";
    // Null means there is no tree under this name and the block is skipped. The tree and group
    // pointers are not released here; the callers release only the reader they came from.
    if (IEXTreeReader* tree = r.GetTreeReader(name)) {
      out << " tree groups " << tree->GetGroupCount() << " entries " << tree->GetEntryCount();
      // The paths mix both trees: Button.x exists only in Menu and A.a only in Merged, so each
      // tree answers hits and misses. Button names a group rather than a value.
      for (const char* path : {"Button.x", "Button.label", "Colors", "A.a", "B", "Button"}) {
        tree->GetString(path, &s);
        out << " " << path << ":" << tree->GetType(path) << "/" << tree->Exists(path) << "/"
            << tree->GetInt(path) << "/" << tree->GetFloat(path) << "/" << s.str() << "/"
            << tree->GetArrayElementType(path, 1) << "/" << tree->GetArrayInt(path, 1);
      }
      if (IEXTreeReader* group = tree->GetGroup(0)) out << " group0 " << group->GetEntryCount();
      out << "\n";
    }
  }
  return out.str();
}

// Returns a loaded reader that the caller must Release, or null when the text is refused. The log
// is handed out in both cases, converted to UTF-8 so it can be compared with plain literals.
CEXReader* LoadText(const std::string& text, std::string* log = nullptr) {
  auto* reader = new CEXReader;
  const bool ok = reader->LoadTextMemory(text.data(), text.size());
  // Has to come before the Release below, because the analyser that holds the log is reached
  // through the reader.
  const std::string taken = common::TextToUtf8(reader->GetAnalyser().TakeLog());
  if (log) *log = taken;
  if (!ok) {
    reader->Release();
    return nullptr;
  }
  return reader;
}

// Spot checks with literal expected values. They are needed beside the comparison of the two
// dumps, which would not notice a mistake that text and binary loading share.
TEST(EXTextGrammar, EveryFormAnswersThroughTheReaders) {
  std::string log;
  CEXReader* r = LoadText(FullText(), &log);
  ASSERT_NE(r, nullptr) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(r->GetStore().GetGameName(), "TestGame");
  EXPECT_EQ(r->GetInt("hp"), 10);
  // Type 2 is float, the same number that marks the float column in FullBinary.
  EXPECT_EQ(r->GetType("rate"), 2);
  // 0.25 has an exact binary form, so plain equality holds; vol below comes from a power and needs
  // a tolerance.
  EXPECT_EQ(r->GetFloat("rate"), 0.25f);
  common::CStringWrapper s;
  r->GetString("name", &s);
  EXPECT_EQ(s.str(), G("勇者") + "\n");
  EXPECT_EQ(r->GetInt("neg"), -3);
  EXPECT_NEAR(r->GetFloat("vol"), 0.501f, 0.001f);
  EXPECT_EQ(r->GetElementCount("list"), 4);
  EXPECT_EQ(r->GetArrayInt("list", 3), 20);
  EXPECT_EQ(r->GetArrayElementType("list", 1), 2);
  EXPECT_EQ(r->GetTableRowCount("Items"), 3);
  // The row with key 2 is written as 2, , , 5; so its empty label cell takes the column default.
  r->GetTableStringByIntKey("Items", 2, "label", &s);
  EXPECT_EQ(s.str(), "none");
  // In 1, "sword", 2.0, ; the cell between the last comma and the semicolon is empty and takes the
  // default 3.
  EXPECT_EQ(r->GetTableIntByIntKey("Items", 1, "count"), 3);
  EXPECT_EQ(r->GetTableFloatByIntKey("Items", 7, "weight"), 4.0f);
  // The cell was written as int 4, but it takes the type of its column and reports float.
  EXPECT_EQ(r->GetTableCellTypeByIntKey("Items", 7, "weight"), 2);
  EXPECT_EQ(r->GetTableIntByIntKey("Items", 7, "count"), -1);
  EXPECT_EQ(r->GetTableIntByStringKey("Names", "b", "v"), 2);
  EXPECT_EQ(r->GetInt("Menu.Button.y"), 20);
  EXPECT_EQ(r->GetFloat(G("Menu.\"名前\"").c_str()), 1.5f);
  EXPECT_EQ(r->GetInt("Merged.A.b"), 2);
  // B follows ** b on the same line with a single asterisk, which closes A and puts B back at the
  // top level of the tree.
  EXPECT_EQ(r->GetInt("Merged.B"), 3);
  EXPECT_EQ(r->GetInt("\x81\x7C\x81\x5B"), 9);
  IEXTreeReader* menu = r->GetTreeReader("Menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetGroupCount(), 1);
  // Colors and the quoted name; Button counts as the group and not as an entry.
  EXPECT_EQ(menu->GetEntryCount(), 2);
  EXPECT_EQ(menu->GetArrayInt("Colors", 1), 128);
  r->Release();
}

// Loads the same data by both routes and compares the two dumps line by line, so a difference in
// any query, a miss or an out-of-range index included, shows up.
TEST(EXTextGrammar, TextAndBinaryAnswerEveryQueryAlike) {
  CEXReader* text = LoadText(FullText());
  ASSERT_NE(text, nullptr);
  auto* binary = new CEXReader;
  const std::vector<uint8_t> image = FullBinary();
  ASSERT_TRUE(binary->LoadBinaryMemory(image.data(), image.size()))
      << common::TextToUtf8(binary->GetAnalyser().TakeLog());
  std::istringstream fromText(Dump(*text));
  std::istringstream fromBinary(Dump(*binary));
  std::string a;
  std::string b;
  std::string last;
  int lines = 0;
  int differences = 0;
  while (std::getline(fromText, a)) {
    // If the binary dump ends early, the marker makes each remaining text line count as a
    // difference.
    if (!std::getline(fromBinary, b)) b = "<end>";
    // Detail lines in the dump start with a space. A line that does not is kept as the label for
    // the differences below it, since a line such as (1,2) does not tell which definition it
    // belongs to.
    if (a.rfind(' ', 0) != 0) last = a;
    // Prints the first ten differences only but goes on counting, so one broken definition does
    // not flood the output.
    if (a != b && ++differences <= 10) ADD_FAILURE() << "under " << last << "\n" << a << "\n" << b;
    ++lines;
  }
  // The loop stops when the text dump ends; this catches a binary dump that is longer.
  EXPECT_FALSE(std::getline(fromBinary, b));
  EXPECT_EQ(differences, 0);
  // Keeps the comparison from passing on nearly empty dumps. Each of the 21 names gives at least
  // 80 lines: 6 for the array, 65 for the table, 7 for keys, a header and the tree counts, so
  // about 1680 in total.
  EXPECT_GT(lines, 1000);
  text->Release();
  binary->Release();
}

// Unusual input that must still load. Definitions need no separator between them, so a = 1 b = 2
// on one line gives two values.
TEST(EXTextGrammar, EdgeFormsThatLoad) {
  std::string log;
  CEXReader* r = LoadText(
      "a = 1 b = 2\n"
      "T(int x, int y) { 1, 2; 3, }\n"
      "U(int z) V\n"
      "W(string s = 7) { ; }\n"
      "R * p ** q * r = 1\n"
      "#gamename \"quoted\"\n"
      "#EOF c = 3",
      &log);
  ASSERT_NE(r, nullptr) << log;
  // A quoted string after #gamename is reported, but the text still loads and the game name stays
  // empty.
  EXPECT_EQ(
      log,
      "#gamenameの次のトークンは文字トークンにしてください　【Line：6】【Name：quoted】【Type："
      "TOKEN_STRING】\n");
  EXPECT_EQ(r->GetStore().GetGameName(), "");
  // 1 + 2 + 3: c is written after #EOF and is still read.
  EXPECT_EQ(r->GetInt("a") + r->GetInt("b") + r->GetInt("c"), 6);
  // A closing brace after a comma ends the table with a short last row.
  EXPECT_EQ(r->GetTableRowCount("T"), 2);
  EXPECT_TRUE(r->TableCellExists("T", 1, 0));
  EXPECT_FALSE(r->TableCellExists("T", 1, 1));
  // A column list followed by a name has no rows; the name is skipped.
  EXPECT_EQ(r->GetType("U"), 4);
  EXPECT_EQ(r->GetTableRowCount("U"), 0);
  EXPECT_FALSE(r->Exists("V"));
  // A string column with a number default becomes an int column.
  EXPECT_EQ(r->GetTableCellType("W", 0, 0), 1);
  EXPECT_EQ(r->GetTableInt("W", 0, 0), 7);
  EXPECT_EQ(r->GetTreeGroupCount("R"), 1);
  EXPECT_EQ(r->GetTreeGroupCount("R.p"), 1);  // q has no value: a group
  EXPECT_EQ(r->GetInt("R.r"), 1);
  r->Release();
}

// Each case pairs a text with its whole log. The order runs from the innermost problem outwards:
// the token at which parsing stopped, then the definition around it, then the closing line for the
// whole text.
TEST(EXTextGrammar, ErrorsLogTheirLinesInOrder) {
  // Ends the log of every failing text here, so it is added once in the comparison instead of in
  // each case.
  const std::string tail = "外部定義ファイル【バイナリ】の解析に失敗しました。\n";
  // Builds the token description that follows a message, starting with the full-width space that
  // separates the two. Messages expected without it have no token to point at, as for a lone @
  // with nothing after it.
  auto at = [](const char* name, int line, const char* kind) {
    return std::string("　【Line：") + std::to_string(line) + "】【Name：" + name + "】【Type：" +
           kind + "】";
  };
  const std::string def = "定義の解析に失敗しました";
  const std::string table = "２次元配列定義の解析に失敗しました";
  const std::string tree = "ツリー定義の解析に失敗しました";
  // Neighbouring cases often differ by one token because the position decides the message: a = []
  // complains about the opening bracket, while a = [,] complains about the comma. Problems with
  // the name itself, such as a duplicate or a missing right side marker, have no surrounding
  // definition line.
  const struct {
    const char* text;
    std::string log;
  } cases[] = {
      {"a = 1;",
       "定義データは 必ず定義名から記述してください" + at(";", 1, "TOKEN_SEMICOLON") + "\n"},
      {"\"a.b\" = 1",
       "定義名にはドット【.】を含めないでください" + at("a.b", 1, "TOKEN_STRING") + "\n"},
      {"a = 1\na = 2", "定義名が重複しています【a】" + at("a", 2, "TOKEN_DATANAME") + "\n"},
      {"a", "定義名の後が書かれていません" + at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"a b", "定義名の後は【=】【(】【*】のみ有効です" + at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"@a = 1",
       "@属性を付加できるのはツリー定義のみです【a】" + at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"@", "定義データは 必ず定義名から記述してください\n"},
      {"a =", "右辺が存在しません\n" + def + at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"a = []", "配列にデータが記入されていません" + at("[", 1, "TOKEN_BLOCK_ARRAY_S") + "\n" +
                     def + at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"a = [1 2]", "配列定義の最後は]で終わらせてください" + at("[", 1, "TOKEN_BLOCK_ARRAY_S") +
                        "\n" + def + at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"a = [1,", "配列定義が不正です" + at("[", 1, "TOKEN_BLOCK_ARRAY_S") + "\n" + def +
                      at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"a = [,]", "配列にデータが記入されていません" + at(",", 1, "TOKEN_COMMA") + "\n" + def +
                      at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a, int b)\n{ 1; }", "２次元配列の構文が正しくありません" +
                                      at(";", 2, "TOKEN_SEMICOLON") + "\n" + table +
                                      at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a, int b = 2) { , 3; }", "２次元配列のデータがありませんでした" +
                                           at(",", 1, "TOKEN_COMMA") + "\n" + table +
                                           at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a) { 1 }", "２次元配列の構文が正しくありません" + at("}", 1, "TOKEN_BLOCK_DATA_E") +
                             "\n" + table + at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a) { }", "２次元配列のデータがありませんでした" + at("}", 1, "TOKEN_BLOCK_DATA_E") +
                           "\n" + table + at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a) { \"s\"; }", "stringにstring以外の型を代入しようとしています" +
                                  at("s", 1, "TOKEN_STRING") + "\n" + table +
                                  at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(key int a) { 1; 1; }",
       "テーブルのキー値が重複しています【値：1】【行：1 ,2 ,】\n"
       "２次元配列のキー列に重複しているデータがあります\n" +
           table + at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(key float a) { 1.5; }", "２次元配列のキー列に重複しているデータがあります\n" + table +
                                      at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a, int a)", "２次元配列のフォーマット名が重複しています" +
                              at("a", 1, "TOKEN_DATANAME") + "\n" + table +
                              at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(key int a, key int b)", "２次元配列のフォーマットに２つ目のキーが出現しました" +
                                      at("b", 1, "TOKEN_DATANAME") + "\n" + table +
                                      at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(key int a = 1)", "キーに初期値を与えることはできません" + at("=", 1, "TOKEN_EQUAL") +
                               "\n" + table + at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(a)", "フォーマットの宣言が不正です" + at("a", 1, "TOKEN_DATANAME") + "\n" + table +
                   at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int = 1)", "フォーマット名がありませんでした" + at("=", 1, "TOKEN_EQUAL") + "\n" + table +
                         at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a = x)", "初期値は【数値】【文字列】【式】のみ有効です" +
                           at("x", 1, "TOKEN_DATANAME") + "\n" + table +
                           at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a = 1 b)", "フォーマット定義の構文が正しくありません【,】【)】のみ有効です" +
                             at("b", 1, "TOKEN_DATANAME") + "\n" + table +
                             at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"T(int a) { 1, ; }", "２次元配列の構文が正しくありません" + at(",", 1, "TOKEN_COMMA") +
                                "\n" + table + at("T", 1, "TOKEN_DATANAME") + "\n"},
      {"R\n* a\n*** b", "ツリー定義は一度に２階層以上深く設定できません" +
                            at("b", 3, "TOKEN_DATANAME") + "\n" + tree +
                            at("R", 1, "TOKEN_DATANAME") + "\n"},
      {"R * a = 1 ** b", "ツリー定義のノードは定義データを宣言することができません" +
                             at("b", 1, "TOKEN_DATANAME") + "\n" + tree +
                             at("R", 1, "TOKEN_DATANAME") + "\n"},
      {"R * a * a", "ツリー定義のノードは、同階層で同じ名前を使用することができません。" +
                        at("a", 1, "TOKEN_DATANAME") + "\n" + tree + at("R", 1, "TOKEN_DATANAME") +
                        "\n"},
      {"R * 5", "ツリー定義のノードは 必ず【定義名】【文字列】にしてください" +
                    at("5", 1, "TOKEN_NUMERAL") + "\n" + tree + at("R", 1, "TOKEN_DATANAME") +
                    "\n"},
      {"R * *",
       "ツリー定義の階層計算に失敗しました\n" + tree + at("R", 1, "TOKEN_DATANAME") + "\n"},
      {"R * a =", "右辺が存在しません\n右辺の取得に失敗しました" + at("=", 1, "TOKEN_EQUAL") +
                      "\n" + tree + at("R", 1, "TOKEN_DATANAME") + "\n"},
      {"@M * a = 1\n@M * a = 2",
       "ツリー内に同名の定義名【a】が存在します\nツリー定義【M】のマージに失敗しました\n" + tree +
           at("M", 2, "TOKEN_DATANAME") + "\n"},
      {"a = string 1", "【string】【key】への明示的型変換は行えません" +
                           at("string", 1, "TOKEN_DATATYPE") + "\n" + def +
                           at("a", 1, "TOKEN_DATANAME") + "\n"},
      {"#define N\n", "#defineの記述が不正です 必ず 【#define 名前 = 式】の形にしてください" +
                          at("#define", 1, "TOKEN_SYSTEM") + "\n"},
  };
  for (const auto& c : cases) {
    std::string log;
    // Every case gets a new reader, so neither names nor log lines carry over from the one before.
    CEXReader* r = LoadText(G(c.text), &log);
    EXPECT_EQ(r, nullptr) << c.text;
    if (r) r->Release();
    // Compares the complete log, so an extra, missing or reordered line fails the case too.
    EXPECT_EQ(log, c.log + tail) << c.text;
  }
}

// A #gamename with nothing behind it leaves only a message; a, defined before it, does not stop
// the load from succeeding.
TEST(EXTextGrammar, GameNameAtTheEndIsLoggedWithoutFailing) {
  std::string log;
  CEXReader* r = LoadText("a = 1 #gamename", &log);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(log, "#gamenameの次のトークンが存在しません\n");
  r->Release();
}

// Goes through the front end functions with real files: merging over a folder, a clash between two
// files, loading one file, and reloading it after an included file has changed.
TEST(EXTextGrammar, FoldersShareOneStoreAndIncludesWork) {
  testsupport::TempDir dir;
  // BASE is defined only in the included file, so Tree.A can be resolved only if the include is
  // expanded before the defines are applied. Tree is continued in b.txtex, which needs the @ mark
  // in both files.
  dir.WriteFile("ex/a.txt", "#include \"inc\\common.txtex\"\n@Tree * A = BASE\nplain = 1");
  dir.WriteFile("ex/b.txtex", "@Tree * B = 2\n");
  dir.WriteFile("ex/inc/common.txtex", "#define BASE = (40 + 2)\n");
  IEXReader* reader = CreateEXReaderFromTextFolder((dir.engine() + "\\ex").c_str());
  // The included file is also read as a member of the folder: its define alone is harmless.
  ASSERT_NE(reader, nullptr);
  // BASE is (40 + 2), so 42.
  EXPECT_EQ(reader->GetInt("Tree.A"), 42);
  EXPECT_EQ(reader->GetInt("Tree.B"), 2);
  reader->Release();

  // plain is already defined in a.txt. All files of the folder fill one store, so the second
  // definition makes the whole folder fail and not just this file.
  dir.WriteFile("ex/c.txt", "plain = 2");
  // Set up before the failing call so that it catches the notice raised there.
  testsupport::NoticeCapture notices;
  EXPECT_EQ(CreateEXReaderFromTextFolder((dir.engine() + "\\ex").c_str()), nullptr);
  // Stops the test here if the count is wrong, since the next line reads element 0.
  ASSERT_EQ(notices.Notices().size(), 1u);
  EXPECT_NE(notices.Notices()[0].find("定義名が重複しています【plain】"), std::string::npos);

  // Loaded alone, a.txt does not meet the clashing plain in c.txt, which is still in the folder.
  IEXReader* file = CreateEXReaderFromTextFile((dir.engine() + "\\ex\\a.txt").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetInt("Tree.A"), 42);
  // Only the included file changes. Reload has to read the includes from disk again for Tree.A to
  // go from 42 to 7.
  dir.WriteFile("ex/inc/common.txtex", "#define BASE = 7\n");
  EXPECT_TRUE(file->Reload());
  EXPECT_EQ(file->GetInt("Tree.A"), 7);
  file->Release();
}

}  // namespace
}  // namespace exfile

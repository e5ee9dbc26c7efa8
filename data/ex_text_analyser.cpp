// The EX text definitions grammar (see ex_text_analyser.h).
#include "data/ex_text_analyser.h"

#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace exfile {

namespace {

// Drives a token list through one forward pass and fills the store with values, arrays, tables and
// trees. The entry points prepare the list (includes, numeral check, defines) and hand it to
// ParseDefinitions, which reads a name and picks a parser by the token after it. The parsers share
// the list's cursor: a parser starts with its first token current and, on success, leaves the last
// token it used current, so the caller's next MoveNext reads what follows. Single values from
// arrays, table cells, column defaults and tree nodes meet in ParseValueInto. Failures return
// false up the chain, with callers adding their own message after the cause.
constexpr int32_t kKindInt = 1;
constexpr int32_t kKindFloat = 2;
constexpr int32_t kKindString = 3;
constexpr int32_t kKindTable = 4;
constexpr int32_t kKindArray = 5;
constexpr int32_t kKindTree = 6;

bool IsName(const CToken* t) {
  return t && (t->kind == TOKEN_DATANAME || t->kind == TOKEN_STRING);
}

// Bytes 0x81 to 0xFE are taken as the first half of a two-byte character and the byte after them
// is skipped, so a second half equal to 0x2E is not mistaken for a dot. The cast to uint8_t is
// needed because char may be signed, which would make the range test fail for these bytes.
bool HasPoint(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = uint8_t(name[i]);
    if (c >= 0x81 && c <= 0xFE) {
      ++i;
    } else if (c == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool CEXTextAnalyser::AnalyseFile(const std::string& path, CDefineDataFactory& store) {
  CTokenList list(log_);
  if (!list.LoadFile(path)) return false;
  std::vector<std::string> seen;
  // The steps depend on this order and short-circuit, so a failed one keeps the later ones from
  // running. The store is not touched until they have succeeded.
  if (!list.ResolveIncludes(seen) || !list.CheckNumerals() || !list.ProcessDefines()) return false;
  return ParseDefinitions(list, store);
}

bool CEXTextAnalyser::AnalyseMemory(const uint8_t* data, size_t size, CDefineDataFactory& store) {
  return AnalyseBytes(std::string(), data, size, store);
}

bool CEXTextAnalyser::AnalyseBytes(const std::string& fileName, const uint8_t* data, size_t size,
                                   CDefineDataFactory& store) {
  CTokenList list(log_);
  list.SetFileName(fileName);
  if (!list.Tokenize(data, size)) return false;
  std::vector<std::string> seen;
  if (!list.ResolveIncludes(seen) || !list.CheckNumerals() || !list.ProcessDefines()) return false;
  return ParseDefinitions(list, store);
}

bool CEXTextAnalyser::ParseDefinitions(CTokenList& list, CDefineDataFactory& store) {
  for (const CToken* t = list.MoveFirst(); t; t = list.MoveNext()) {
    if (t->kind == TOKEN_SYSTEM) {
      ParseDirective(list, store);
      // A directive may have run off the end of the list while looking for its argument; with
      // nothing current the loop stops instead of moving on.
      if (!list.GetCurrent()) break;
      continue;
    }
    bool merge = false;
    if (t->kind == TOKEN_AT) {
      merge = true;
      t = list.MoveNext();
      if (!t) {
        Report(list, ENGINE_TEXT("定義データは 必ず定義名から記述してください"), nullptr);
        return false;
      }
    }
    if (!IsName(t)) {
      Report(list, ENGINE_TEXT("定義データは 必ず定義名から記述してください"), t);
      return false;
    }
    // Copied, because the list moves on while the name is still needed for the lookup, the
    // creation and the messages below.
    const CToken nameToken = *t;
    const std::string& name = nameToken.text;
    // FindDefinition reads a dotted name as a path into a tree, so a top-level name with a dot
    // could not be found through it again.
    if (HasPoint(name)) {
      Report(list, ENGINE_TEXT("定義名にはドット【.】を含めないでください"), &nameToken);
      return false;
    }
    const CToken* u = list.MoveNext();
    if (!u) {
      Report(list, ENGINE_TEXT("定義名の後が書かれていません"), &nameToken);
      return false;
    }
    // Merging is defined for trees alone, so after '@' the name must be followed by '*'.
    if (merge && u->kind != TOKEN_ASTERISK) {
      Report(list,
             ENGINE_TEXT("@属性を付加できるのはツリー定義のみです【") + name + ENGINE_TEXT("】"),
             &nameToken);
      return false;
    }
    // A name may come up again when the stored definition carries the merge flag. A definition
    // first written without '@' blocks a later one of the same name, even one with '@'. The store
    // is not cleared here, so names from an earlier parse into the same store count too.
    if (const CDefineData* existing = store.FindDefinition(name);
        existing && !existing->GetMerge()) {
      Report(list, ENGINE_TEXT("定義名が重複しています【") + name + ENGINE_TEXT("】"), &nameToken);
      return false;
    }
    // The definition enters the store before its body is parsed, so a failure below leaves a
    // partly filled entry behind. A caller that gets false should not use the store as a complete
    // data set.
    CDefineData* d = store.GetOrCreate(name);
    // Must be set before the switch, since ParseTree reads the flag to choose between filling the
    // tree directly and merging.
    d->SetMerge(merge);
    switch (u->kind) {
      case TOKEN_EQUAL:
        if (!ParseRightSide(list, *d)) {
          Report(list, ENGINE_TEXT("定義の解析に失敗しました"), &nameToken);
          return false;
        }
        break;
      case TOKEN_BLOCK_DEFINE_S:
        if (!ParseTable(list, *d)) {
          Report(list, ENGINE_TEXT("２次元配列定義の解析に失敗しました"), &nameToken);
          return false;
        }
        break;
      case TOKEN_ASTERISK:
        if (!ParseTree(list, *d)) {
          Report(list, ENGINE_TEXT("ツリー定義の解析に失敗しました"), &nameToken);
          return false;
        }
        break;
      default:
        Report(list, ENGINE_TEXT("定義名の後は【=】【(】【*】のみ有効です"), &nameToken);
        return false;
    }
    if (!list.GetCurrent()) break;
  }
  return true;
}

// Directives other than #gamename are passed over by returning with the cursor unmoved. Problems
// here are logged but not returned, so ParseDefinitions carries on after them.
void CEXTextAnalyser::ParseDirective(CTokenList& list, CDefineDataFactory& store) {
  if (list.GetCurrent()->text != "#gamename") return;
  const CToken* next = list.MoveNext();
  if (!next) {
    // The log's own operation also sends it to the debug output.
    log_.AppendError(ENGINE_TEXT("#gamenameの次のトークンが存在しません"));
    return;
  }
  if (next->kind == TOKEN_STRING) {
    Report(list, ENGINE_TEXT("#gamenameの次のトークンは文字トークンにしてください"), next);
    return;
  }
  store.SetGameName(next->text);
}

// Shared by top-level '=' definitions and tree nodes, so both accept a single value or a bracketed
// array, but not a table or a tree. No conversion is asked for (0), so a number keeps the kind it
// was written in.
bool CEXTextAnalyser::ParseRightSide(CTokenList& list, CDefineData& d) {
  const CToken* t = list.MoveNext();
  if (!t) {
    Report(list, ENGINE_TEXT("右辺が存在しません"), nullptr);
    return false;
  }
  if (t->kind == TOKEN_BLOCK_ARRAY_S) return ParseArray(list, d);
  return ParseValueInto(list, Target{&d, nullptr}, 0, ENGINE_TEXT("定義の右辺が不正です"));
}

bool CEXTextAnalyser::ParseArray(CTokenList& list, CDefineData& d) {
  // Kept so that errors found far into the array can still point at its opening bracket.
  const CToken bracket = *list.GetCurrent();
  for (;;) {
    const CToken* t = list.MoveNext();
    if (!t) {
      Report(list, ENGINE_TEXT("配列定義が不正です"), &bracket);
      return false;
    }
    // Testing for the end before reading an element allows a trailing comma: [1,2,] has two
    // elements. It also lets [] through to the count check after the loop, which rejects it.
    if (t->kind == TOKEN_BLOCK_ARRAY_E) break;
    CDefineData* element = d.GetArray().AddElement();
    // Elements are converted to no common kind, so [1, 2.5] holds an int and a float. A nested '['
    // is not a valid start of a value and fails here.
    if (!ParseValueInto(list, Target{element, nullptr}, 0,
                        ENGINE_TEXT("配列にデータが記入されていません"))) {
      return false;
    }
    t = list.MoveNext();
    if (!t) {
      Report(list, ENGINE_TEXT("配列定義が不正です"), &bracket);
      return false;
    }
    if (t->kind == TOKEN_BLOCK_ARRAY_E) break;
    if (t->kind != TOKEN_COMMA) {
      Report(list, ENGINE_TEXT("配列定義の最後は]で終わらせてください"), &bracket);
      return false;
    }
  }
  if (d.GetArray().GetCount() == 0) {
    Report(list, ENGINE_TEXT("配列にデータが記入されていません"), &bracket);
    return false;
  }
  d.SetKind(kKindArray);
  return true;
}

bool CEXTextAnalyser::ParseTable(CTokenList& list, CDefineData& d) {
  d.SetKind(kKindTable);
  CDefineDataTable& table = d.GetTable();
  if (!ParseColumns(list, table.GetColumns())) return false;
  if (!ParseRows(list, table)) return false;
  // The index needs the rows in place, so it is built last; a repeated key value makes the whole
  // table fail.
  if (!table.BuildKeyIndex(log_)) {
    Report(list, ENGINE_TEXT("２次元配列のキー列に重複しているデータがあります"), nullptr);
    return false;
  }
  return true;
}

// Reads columns up to the closing parenthesis in the form: optional key, type, name, optional
// default. For example (key int id, float rate = 1.5) gives a key column without a default and a
// float column with one.
bool CEXTextAnalyser::ParseColumns(CTokenList& list, CFormatDataList& columns) {
  for (;;) {
    const CToken* t = list.MoveNext();
    if (!t) {
      Report(list, ENGINE_TEXT("フォーマットの構文が不正です"), nullptr);
      return false;
    }
    if (t->kind != TOKEN_DATATYPE) {
      Report(list, ENGINE_TEXT("フォーマットの宣言が不正です"), t);
      return false;
    }
    bool key = false;
    if (t->text == "key") {
      key = true;
      t = list.MoveNext();
      if (!t) {
        Report(list, ENGINE_TEXT("２次元配列のkeyに型を割り当ててください"), nullptr);
        return false;
      }
    }
    int32_t declared = 0;
    if (t->text == "int")
      declared = kKindInt;
    else if (t->text == "float")
      declared = kKindFloat;
    else if (t->text == "string")
      declared = kKindString;
    t = list.MoveNext();
    if (!t) {
      Report(list, ENGINE_TEXT("フォーマットに定義名がありませんでした"), nullptr);
      return false;
    }
    if (!IsName(t)) {
      Report(list, ENGINE_TEXT("フォーマット名がありませんでした"), t);
      return false;
    }
    // Checked before GetOrAddColumn, which would otherwise hand back the existing column and let
    // this declaration overwrite it.
    if (columns.HasColumn(t->text)) {
      Report(list, ENGINE_TEXT("２次元配列のフォーマット名が重複しています"), t);
      return false;
    }
    if (key && columns.HasKeyColumn()) {
      Report(list, ENGINE_TEXT("２次元配列のフォーマットに２つ目のキーが出現しました"), t);
      return false;
    }
    CFormatData* c = columns.GetOrAddColumn(t->text);
    c->SetKey(key);
    t = list.MoveNext();
    if (!t) {
      Report(list, ENGINE_TEXT("フォーマット名の後は初期値か区切り【,】のみ有効です"), nullptr);
      return false;
    }
    // Without a default the declared type becomes the column's kind here. With one, storing the
    // value sets the kind instead, after numeric conversion to the declared type: int n = 1.5
    // gives an int column with default 1.
    if (t->kind == TOKEN_COMMA || t->kind == TOKEN_BLOCK_DEFINE_E) {
      c->SetKind(declared);
      if (t->kind == TOKEN_BLOCK_DEFINE_E) return true;
      continue;
    }
    if (t->kind != TOKEN_EQUAL) {
      Report(list, ENGINE_TEXT("フォーマットの宣言が不正です"), t);
      return false;
    }
    c->SetHasDefault(true);
    if (key) {
      Report(list, ENGINE_TEXT("キーに初期値を与えることはできません"), t);
      return false;
    }
    if (!list.MoveNext()) {
      Report(list, ENGINE_TEXT("初期値がありません"), nullptr);
      return false;
    }
    if (!ParseValueInto(list, Target{nullptr, c}, declared,
                        ENGINE_TEXT("初期値は【数値】【文字列】【式】のみ有効です"))) {
      return false;
    }
    const std::string& syntax =
        ENGINE_TEXT("フォーマット定義の構文が正しくありません【,】【)】のみ有効です");
    t = list.MoveNext();
    if (!t) {
      Report(list, syntax, nullptr);
      return false;
    }
    if (t->kind == TOKEN_BLOCK_DEFINE_E) return true;
    if (t->kind != TOKEN_COMMA) {
      Report(list, syntax, t);
      return false;
    }
  }
}

bool CEXTextAnalyser::ParseRows(CTokenList& list, CDefineDataTable& table) {
  const std::string& noData = ENGINE_TEXT("２次元配列のデータがありませんでした");
  const std::string& syntax = ENGINE_TEXT("２次元配列の構文が正しくありません");
  const CToken* t = list.MoveNext();
  if (!t) {
    Report(list, noData, nullptr);
    return false;
  }
  if (t->kind != TOKEN_BLOCK_DATA_S) return true;
  const CFormatDataList& columns = table.GetColumns();
  int32_t r = 0;
  int32_t c = 0;
  for (;;) {
    t = list.MoveNext();
    if (!t) {
      Report(list, noData, nullptr);
      return false;
    }
    if (t->kind == TOKEN_BLOCK_DATA_E) {
      if (table.GetRowCount() > 0) return true;
      Report(list, noData, t);
      return false;
    }
    // A row is created when its first cell is met, not when the previous row ends, so a '}' after
    // the last ';' leaves no empty row behind. With two columns, the first cell finds r = 0 and no
    // rows and adds one; the second finds r = 0 and one row and reuses it.
    CDefineDataArray* row = r < table.GetRowCount() ? table.GetRow(r) : table.AddRow();
    CDefineData* cell = row->AddElement();
    const CFormatData* column = columns.GetColumn(c);
    const int32_t columnKind = column ? column->GetKind() : 0;
    // A separator where a value should start means the cell was left out. The token is then
    // already the cell's separator, so nothing more is read before the check below.
    const bool empty = t->kind == TOKEN_COMMA || t->kind == TOKEN_SEMICOLON;
    if (!empty) {
      if (t->kind == TOKEN_STRING && columnKind != kKindString) {
        Report(list, ENGINE_TEXT("stringにstring以外の型を代入しようとしています"), t);
        return false;
      }
      // Numbers take the column's numeric kind, so 2.7 in an int column is stored as 2.
      if (!ParseValueInto(list, Target{cell, nullptr}, columnKind,
                          ENGINE_TEXT("２次元配列のデータとして扱えない型です"))) {
        return false;
      }
      t = list.MoveNext();
      if (!t) {
        Report(list, syntax, nullptr);
        return false;
      }
    }
    const bool last = c + 1 >= columns.GetCount();
    // A comma must stand between cells and a semicolon after the last one. With three columns,
    // 1,2,3; passes, while 1,2; and 1,2,3,4; fail at the first wrong separator.
    if (!((t->kind == TOKEN_COMMA && !last) || (t->kind == TOKEN_SEMICOLON && last))) {
      Report(list, syntax, t);
      return false;
    }
    // Filled in after the separator check, so a misplaced separator is reported as a syntax error,
    // not as missing data. A column without a default makes an omitted cell an error.
    if (empty) {
      if (!column || !column->HasDefault()) {
        Report(list, noData, t);
        return false;
      }
      cell->SetKind(column->GetKind());
      cell->SetInt(column->GetDefaultInt());
      cell->SetFloat(column->GetDefaultFloat());
      cell->SetString(column->GetDefaultString());
    }
    if (t->kind == TOKEN_COMMA) {
      ++c;
    } else {
      ++r;
      c = 0;
    }
  }
}

bool CEXTextAnalyser::ParseTree(CTokenList& list, CDefineData& d) {
  d.SetKind(kKindTree);
  CDefineDataTree* tree = d.GetTree();
  if (!d.GetMerge()) return ParseTreeNodes(list, *tree);
  // The new nodes go into a separate tree first, so a syntax error in them leaves the stored tree
  // as it was. The merge starts after the whole text of the tree has been parsed.
  CDefineDataTree scratch(d.GetName());
  if (!ParseTreeNodes(list, scratch)) return false;
  std::string messages;
  if (!tree->Merge(scratch, messages)) {
    log_.AppendError(
        messages +
        FormatToString(ENGINE_TEXT("ツリー定義【%s】のマージに失敗しました"), d.GetName()));
    return false;
  }
  return true;
}

// The number of asterisks gives a node's level, with the root at level 0. The loop remembers the
// last node and its level and places the next node relative to them. It ends at the first token
// that cannot continue the tree and steps back, so that ParseDefinitions reads that token as the
// next name.
bool CEXTextAnalyser::ParseTreeNodes(CTokenList& list, CDefineDataTree& root) {
  const CToken* t = list.GetCurrent();
  if (!t) {
    Report(list, ENGINE_TEXT("ツリー定義の構文が正しくありません"), nullptr);
    return false;
  }
  if (t->kind != TOKEN_ASTERISK) {
    list.MoveBack();
    return true;
  }
  int depth = 0;
  CDefineDataTree* current = &root;
  for (;;) {
    int n = 0;
    while (t && t->kind == TOKEN_ASTERISK) {
      ++n;
      t = list.MoveNext();
    }
    if (!t) {
      Report(list, ENGINE_TEXT("ツリー定義の階層計算に失敗しました"), nullptr);
      return false;
    }
    const CToken k = *t;
    // Going deeper is allowed one level at a time, since a skipped level would have no parent
    // node. Going back up may skip levels.
    if (n > depth + 1) {
      Report(list, ENGINE_TEXT("ツリー定義は一度に２階層以上深く設定できません"), &k);
      return false;
    }
    if (!IsName(&k)) {
      Report(list, ENGINE_TEXT("ツリー定義のノードは 必ず【定義名】【文字列】にしてください"), &k);
      return false;
    }
    // A node holds either a value or children: once it has been given a value, a deeper node under
    // it is refused.
    if (n == depth + 1 && current->GetValue()) {
      Report(list, ENGINE_TEXT("ツリー定義のノードは定義データを宣言することができません"), &k);
      return false;
    }
    CDefineDataTree* parent = current;
    // Climbs from the last node to the parent of the new one. From level 3 to a node with two
    // asterisks it takes 3 - 2 + 1 = 2 steps and lands on level 1; a sibling takes one step.
    if (n <= depth) {
      for (int up = depth - n + 1; up > 0 && parent->GetParent(); --up)
        parent = parent->GetParent();
    }
    if (parent->HasChild(k.text)) {
      Report(list,
             ENGINE_TEXT("ツリー定義のノードは、同階層で同じ名前を使用することができません。"), &k);
      return false;
    }
    current = parent->AddChild(k.text);
    depth = n;
    t = list.MoveNext();
    if (!t) return true;
    // The value is optional, as a node without one can serve as a branch. After a value the cursor
    // is on its last token, so one more step is needed to see whether another node follows.
    if (t->kind == TOKEN_EQUAL) {
      const CToken equal = *t;
      if (!ParseRightSide(list, *current->GetOrCreateValue())) {
        Report(list, ENGINE_TEXT("右辺の取得に失敗しました"), &equal);
        return false;
      }
      t = list.MoveNext();
      if (!t) return true;
    }
    if (t->kind != TOKEN_ASTERISK) {
      list.MoveBack();
      return true;
    }
  }
}

// Collects the tokens from the current '(' to its partner and evaluates them. In ((1+2)*3) the
// depth goes 1, 2, 1, 0 and stops at the outer ')', which stays current. The complete flag
// separates two failures for the caller: false when the text ended before the closing parenthesis,
// true when the expression was closed but could not be computed.
bool CEXTextAnalyser::EvaluateExpression(CNumeral& out, CTokenList& list, bool& complete) {
  complete = false;
  std::vector<CToken> tokens{*list.GetCurrent()};
  int depth = 1;
  for (const CToken* t = list.MoveNext(); t; t = list.MoveNext()) {
    tokens.push_back(*t);
    if (t->kind == TOKEN_BLOCK_DEFINE_S) ++depth;
    if (t->kind == TOKEN_BLOCK_DEFINE_E) --depth;
    if (depth < 1) {
      complete = true;
      CReversePolishNotation expression(tokens);
      return expression.Calculate(out);
    }
  }
  return false;
}

// Reads a string, or a number in the order sign, cast, then numeral or parenthesised expression.
// The steps after reading run in a fixed order: negate, cast, decibels, conversion to the wanted
// kind. So - int 2.7 becomes -2.7 and then -2. Strings return early and ignore convertTo.
bool CEXTextAnalyser::ParseValueInto(CTokenList& list, const Target& target, int32_t convertTo,
                                     const std::string& wrongStart) {
  const CToken* v = list.GetCurrent();
  if (v->kind == TOKEN_STRING) {
    // One of the two pointers in the target is set; a null data pointer means the value is a
    // column's default.
    if (target.data) {
      target.data->SetKind(kKindString);
      target.data->SetString(v->text);
    } else {
      target.column->SetKind(kKindString);
      target.column->SetDefaultString(v->text);
    }
    return true;
  }
  bool negate = false;
  if (v->kind == TOKEN_PLUS || v->kind == TOKEN_MINUS) {
    negate = v->kind == TOKEN_MINUS;
    v = list.MoveNext();
    if (!v) {
      Report(list, ENGINE_TEXT("符号のみは定義できません"), nullptr);
      return false;
    }
  }
  std::string cast;
  if (v->kind == TOKEN_DATATYPE) {
    const CToken castToken = *v;
    if (castToken.text == "string" || castToken.text == "key") {
      Report(list, ENGINE_TEXT("【string】【key】への明示的型変換は行えません"), &castToken);
      return false;
    }
    cast = castToken.text;
    v = list.MoveNext();
    if (!v) {
      Report(list, ENGINE_TEXT("型のみは定義できません"), &castToken);
      return false;
    }
  }
  CNumeral numeral;
  bool decibels = false;
  if (v->kind == TOKEN_NUMERAL) {
    const CToken number = *v;
    if (!numeral.SetFromText(number.text)) {
      Report(list, ENGINE_TEXT("【int】【float】への型変換が行えませんでした"), &number);
      return false;
    }
    const CToken* next = list.MoveNext();
    // The unit can be seen only by reading one token ahead. When it is not there the cursor steps
    // back, so the number is again the last token used. An expression in parentheses takes no
    // unit.
    if (next && next->text == "db") {
      decibels = true;
    } else {
      list.MoveBack();
    }
  } else if (v->kind == TOKEN_BLOCK_DEFINE_S) {
    const CToken open = *v;
    bool complete = false;
    if (!EvaluateExpression(numeral, list, complete)) {
      if (complete) {
        Report(list, ENGINE_TEXT("式の計算に失敗しました"), list.GetCurrent());
      } else {
        Report(list, ENGINE_TEXT("式の構文が正しくありません"), &open);
      }
      return false;
    }
  } else {
    Report(list, wrongStart, v);
    return false;
  }
  if (negate)
    numeral.MultiplyBy(numeral.kind == CNumeral::kFloat ? CNumeral::Float(-1.0f)
                                                        : CNumeral::Int(-1));
  if (cast == "int") numeral.ConvertTo(CNumeral::kInt);
  if (cast == "float") numeral.ConvertTo(CNumeral::kFloat);
  // Turns decibels into a linear factor, 10 to the power x / 20: -20 db gives 0.1. Values from 0
  // up are held at 1, and those at -100 or below become exactly 0 instead of a tiny remainder. The
  // sign was applied earlier, so -20 arrives here as negative.
  if (decibels) {
    const float x = numeral.floatValue;
    if (x >= 0.0f)
      numeral = CNumeral::Float(1.0f);
    else if (x <= -100.0f)
      numeral = CNumeral::Float(0.0f);
    else
      numeral = CNumeral::Float(std::pow(10.0f, x * 0.05f));
  }
  // The int and float kinds here share their numbers with CNumeral's kinds, so a column kind can
  // be passed straight in. Other values, such as 0 or the string kind, leave the numeral
  // unchanged.
  numeral.ConvertTo(convertTo);
  return StoreNumeral(numeral, target);
}

bool CEXTextAnalyser::StoreNumeral(const CNumeral& numeral, const Target& target) {
  // A numeral of kind none fails here without a message of its own.
  if (numeral.kind != CNumeral::kInt && numeral.kind != CNumeral::kFloat) return false;
  const bool isInt = numeral.kind == CNumeral::kInt;
  if (target.data) {
    target.data->SetKind(isInt ? kKindInt : kKindFloat);
    if (isInt)
      target.data->SetInt(numeral.intValue);
    else
      target.data->SetFloat(numeral.floatValue);
  } else {
    // Only the default of the column's kind is kept, as the binary form holds it.
    target.column->SetKind(isInt ? kKindInt : kKindFloat);
    if (isInt)
      target.column->SetDefaultInt(numeral.intValue);
    else
      target.column->SetDefaultFloat(numeral.floatValue);
  }
  return true;
}

}  // namespace exfile

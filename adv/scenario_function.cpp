// Scenario functions: definition parsing, condition records and flattening.
//
// Where the plain rules would misbehave:
// - a token list hands out its end token without moving, so "take a token, and when it is not
//   the one wanted, move back" never moves back after the end token: moving back there would
//   step onto the last real token and read it a second time (an "if" ending the body would be
//   collected forever, a false branch's last token would run);
// - flattening recurses once per nested if-block, and the scenario is outside input: a block
//   deeper than kMaxNestingDepth fails the build at its "if" instead of overflowing the stack.
#include "adv/scenario_function.h"

#include <iterator>

#include "adv/scenario_line.h"

namespace advengine {

// --- CTokenList ---------------------------------------------------------------------------------

const CToken& CTokenList::Next() {
  if (cursor_ >= end_) return endToken_;
  return *cursor_++;
}

void CTokenList::Back() {
  if (cursor_ > begin_) --cursor_;
}

void CTokenList::Restore() {
  if (saved_.empty()) return;
  cursor_ = saved_.back();
  saved_.pop_back();
}

void CTokenList::Drop() {
  if (!saved_.empty()) saved_.pop_back();
}

namespace {

bool IsLoopOrJump(const CToken& t) {
  return t.IsWord("for") || t.IsWord("while") || t.IsWord("break") || t.IsWord("continue") ||
         t.IsWord("return");
}

// A parenthesised group: its token texts joined without separators; a group that does not start
// with "(" is empty and takes nothing.
std::string ReadGroup(CTokenList& list) {
  const CToken& first = list.Next();
  std::string text;
  if (first.type != kTokenOpenParen) {
    list.BackOver(first);
    return text;
  }
  int depth = 1;
  while (!list.IsEnd()) {
    const CToken& t = list.Next();
    if (t.type == kTokenOpenParen) {
      ++depth;
    } else if (t.type == kTokenCloseParen && --depth == 0) {
      break;
    }
    text += t.text;
  }
  return text;
}

// A block: the tokens inside a brace pair (inner braces kept), or one token, as a range of the
// list's tokens. False when the list is exhausted before it.
struct Block {
  const CToken* begin = nullptr;
  const CToken* end = nullptr;
};

bool ReadBlock(CTokenList& list, Block& block) {
  if (list.IsEnd()) return false;
  block.begin = list.Position();
  const CToken& first = list.Next();
  block.end = list.Position();
  if (first.type != kTokenOpenBrace) return true;
  block.begin = list.Position();
  int depth = 1;
  while (!list.IsEnd()) {
    const CToken* at = list.Position();
    const CToken& t = list.Next();
    if (t.type == kTokenOpenBrace) {
      ++depth;
    } else if (t.type == kTokenCloseBrace && --depth == 0) {
      block.end = at;
      return true;
    }
  }
  block.end = list.Position();
  return true;
}

}  // namespace

// --- CFunctionSyntax ----------------------------------------------------------------------------

CFunctionSyntax::CFunctionSyntax() = default;
CFunctionSyntax::~CFunctionSyntax() = default;

// Clearing keeps the vectors' storage for the next build.
void CFunctionSyntax::ClearLines() {
  lines_.clear();
  arguments_.clear();
  flat_.clear();
  if (!linesBody_.empty()) {
    linesBody_.clear();
    linesBody_.shrink_to_fit();
  }
}

bool CFunctionSyntax::Parse(CTokenAnalyser& tokenizer) {
  std::vector<CToken> scratch;
  return Parse(tokenizer, scratch);
}

bool CFunctionSyntax::Parse(CTokenAnalyser& tokenizer, std::vector<CToken>& scratch) {
  tokenizer.SavePosition();
  auto fail = [&tokenizer] {
    tokenizer.RestorePosition();
    return false;
  };
  CToken return_type = tokenizer.GetToken();
  if (return_type.type != kTokenWord) return fail();
  CToken name = tokenizer.GetToken();
  if (name.type != kTokenWord) return fail();

  std::vector<CToken> parameters;
  if (tokenizer.GetToken().type != kTokenOpenParen) return fail();
  CToken t = tokenizer.GetToken();
  if (t.type == kTokenCloseParen) {
    // no parameters
  } else if (t.IsWord("void")) {
    if (tokenizer.GetToken().type != kTokenCloseParen) return fail();
  } else if (t.type == kTokenWord) {
    CToken parameter_name = tokenizer.GetToken();
    if (parameter_name.type != kTokenWord) return fail();
    parameters.push_back(std::move(t));
    parameters.push_back(std::move(parameter_name));
    for (;;) {
      CToken next = tokenizer.GetToken();
      // The end of the text inside the list closes it.
      if (next.type == kTokenCloseParen || next.type == kTokenEnd) break;
      if (next.type != kTokenComma) return fail();
      CToken type_word = tokenizer.GetToken();
      if (type_word.type != kTokenWord) return fail();
      CToken name_word = tokenizer.GetToken();
      if (name_word.type != kTokenWord) return fail();
      parameters.push_back(std::move(type_word));
      parameters.push_back(std::move(name_word));
    }
  } else {
    return fail();
  }

  if (tokenizer.GetToken().type == kTokenEnd) return fail();
  tokenizer.PutBack();
  std::vector<CToken>& body = scratch;
  body.clear();
  CToken first = tokenizer.GetToken();
  if (first.type == kTokenOpenBrace) {
    int depth = 1;
    for (;;) {
      CToken b = tokenizer.GetToken();
      if (b.type == kTokenEnd) break;  // an open body ends with the text
      if (b.type == kTokenOpenBrace) {
        ++depth;
      } else if (b.type == kTokenCloseBrace && --depth == 0) {
        break;
      }
      body.push_back(std::move(b));
    }
  } else {
    body.push_back(std::move(first));
  }

  tokenizer.DropPosition();
  // Built lines stay as they were: their tokens move along with the old body's storage (once:
  // after that they point into linesBody_, not into the body).
  if (!lines_.empty() && linesBody_.empty()) linesBody_ = std::move(body_);
  returnType_ = std::move(return_type);
  name_ = std::move(name);
  parameters_ = std::move(parameters);
  body_.assign(std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
  body.clear();
  return true;
}

void CFunctionSyntax::CollectConditions() {
  conditions_.clear();
  CTokenList list(body_);
  while (!list.IsEnd()) {
    const CToken& t = list.Next();
    if (!t.IsWord("if")) continue;
    ConditionRecord record{t, ReadGroup(list)};
    conditions_.push_back(std::move(record));
  }
}

std::string CFunctionSyntax::GetCondition(int32_t index) const {
  if (index < 0 || index >= GetConditionCount()) return {};
  return conditions_[size_t(index)].text;
}

bool CFunctionSyntax::IsMarkedTrue(const CToken& if_token, const std::string& marks) const {
  for (size_t i = 0; i < conditions_.size(); ++i) {
    const CToken& recorded = conditions_[i].ifToken;
    if (recorded.line == if_token.line && recorded.column == if_token.column) {
      return i < marks.size() && marks[i] == 'O';
    }
  }
  return false;
}

namespace {

void Append(std::vector<CToken>& out, const CToken& t) {
  out.push_back(t);
}

void Append(std::vector<const CToken*>& out, const CToken& t) {
  out.push_back(&t);
}

}  // namespace

bool CFunctionSyntax::Flatten(const std::string& marks, std::vector<CToken>& out,
                              CToken* error) const {
  CTokenList list(body_);
  return FlattenList(list, marks, 0, out, error);
}

bool CFunctionSyntax::FlattenToBody(const std::string& marks, std::vector<const CToken*>& out,
                                    CToken* error) const {
  CTokenList list(body_);
  return FlattenList(list, marks, 0, out, error);
}

// Every token handed on is one of body_'s (the lists here are ranges of it, and the end token is
// never handed on), so the pointers FlattenToBody collects stay valid as long as the body.
template <typename Out>
bool CFunctionSyntax::FlattenList(CTokenList& list, const std::string& marks, int depth, Out& out,
                                  CToken* error) const {
  Block block;
  while (!list.IsEnd()) {
    const CToken& t = list.Next();
    if (t.type == kTokenOpenBrace || t.type == kTokenCloseBrace) continue;
    if (IsLoopOrJump(t)) {
      ReadGroup(list);
      continue;
    }
    if (!t.IsWord("if")) {
      Append(out, t);
      continue;
    }

    const CToken& if_token = t;
    ReadGroup(list);
    if (list.IsEnd()) return true;
    if (depth + 1 > kMaxNestingDepth) {
      if (error != nullptr) *error = if_token;
      return false;
    }
    const bool chosen = IsMarkedTrue(if_token, marks);
    if (!ReadBlock(list, block)) return false;
    if (chosen) {
      CTokenList inner(block.begin, size_t(block.end - block.begin));
      if (!FlattenList(inner, marks, depth + 1, out, error)) return false;
      // Every "else if" and "else" after the chosen branch is dropped.
      while (list.Current().IsWord("else")) {
        list.Next();
        if (list.Current().IsWord("if")) {
          list.Next();
          ReadGroup(list);
        }
        if (!ReadBlock(list, block)) return false;
      }
      continue;
    }
    const CToken& after = list.Next();
    if (!after.IsWord("else")) {
      list.BackOver(after);
      continue;
    }
    // "else if" goes on as a statement of its own, with its own record.
    if (list.Current().IsWord("if")) continue;
    if (!ReadBlock(list, block)) return false;
    CTokenList inner(block.begin, size_t(block.end - block.begin));
    if (!FlattenList(inner, marks, depth + 1, out, error)) return false;
  }
  return true;
}

// --- CFuncFile ----------------------------------------------------------------------------------

void CFuncFile::Clear() {
  entries_.clear();
  path_.clear();
}

bool CFuncFile::Parse(CTokenAnalyser& tokenizer) {
  Clear();
  std::vector<CToken> scratch;  // one growing buffer for every body, each copied out exactly
  for (;;) {
    const bool at_end = tokenizer.GetToken().type == kTokenEnd;
    tokenizer.PutBack();
    if (at_end) return true;
    auto function = std::make_unique<CFunctionSyntax>();
    if (!function->Parse(tokenizer, scratch)) return false;
    std::string name = function->GetName().text;
    entries_.emplace_back(std::move(name), std::move(function));
  }
}

CFunctionSyntax* CFuncFile::Find(const std::string& name) const {
  for (const auto& [entry_name, function] : entries_) {
    if (entry_name == name) return function.get();
  }
  return nullptr;
}

std::vector<std::string> CFuncFile::GetNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

}  // namespace advengine

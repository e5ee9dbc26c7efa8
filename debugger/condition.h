// Breakpoint conditions: a one-line expression in a small C-like syntax, read once from left to
// right into a tree of IToken nodes and evaluated against the stopped script VM.
//
// The parser alternates an operand reader and an operator reader and links every new token into
// the tree so far by comparing priorities (a lower number binds tighter). A text that cannot be
// parsed yields no tree and no message.
//
// Bounds: a whole condition is at most kMaxConditionLength characters. Parsing recurses once per
// nested part ("(", "[", "?") and linking, evaluating and deleting recurse once per tree level, so
// a condition nested deeper than kMaxConditionDepth (parts within parts, stacked prefixes, long
// operator chains) fails to parse instead of running out of stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "debugger/token_result.h"

namespace xvanalysis {

constexpr size_t kMaxConditionLength = 16383;
constexpr int32_t kMaxConditionDepth = 256;

// What a variable node asks for the value of a name: the debugger's view of the stopped VM.
class IVariableResolver {
 public:
  // `out` arrives reset and carrying `name`. Not found or not readable: `out` stays not valid (a
  // name that was found keeps its type code).
  virtual void Resolve(const std::string& name, CTokenResult& out) = 0;

 protected:
  ~IVariableResolver() = default;
};

class IToken {
 public:
  virtual ~IToken() = default;

  // Attaches `next`, the token that follows in the text, to the tree whose root is `self`; the
  // new root, or null when the two cannot be combined (both trees are then deleted).
  static std::unique_ptr<IToken> Link(std::unique_ptr<IToken> self, std::unique_ptr<IToken> next);
  virtual int32_t GetPriority() const = 0;
  // `vm` may be null: names then evaluate to an empty result carrying the name.
  virtual void Evaluate(CTokenResult& out, IVariableResolver* vm) const = 0;

  // Levels of the tree below and including this node (a leaf is 1).
  int32_t GetHeight() const { return height_; }

 protected:
  friend class CTokenAnalyser;
  // The body of Link for this class; `self` owns this node.
  virtual std::unique_ptr<IToken> LinkNext(std::unique_ptr<IToken> self,
                                           std::unique_ptr<IToken> next) = 0;
  // Recomputes height_ from the operands after a slot changed; leaves keep 1.
  virtual void UpdateHeight() {}
  static int32_t HeightOf(const std::unique_ptr<IToken>& token) {
    return token ? token->height_ : 0;
  }

  int32_t height_ = 1;
};

using TokenPtr = std::unique_ptr<IToken>;

class CTokenAnalyser {
 public:
  CTokenAnalyser() = default;
  virtual ~CTokenAnalyser() = default;
  CTokenAnalyser(CTokenAnalyser&&) noexcept = default;
  CTokenAnalyser& operator=(CTokenAnalyser&&) noexcept = default;
  CTokenAnalyser(const CTokenAnalyser&) = delete;
  CTokenAnalyser& operator=(const CTokenAnalyser&) = delete;

  // Parses `text` up to `terminator`. Success: the root (null for a blank text) is stored through
  // `out` and the index of the terminator, or a value at least the text's length, is returned.
  // Failure: `out` is left untouched and 0 is returned (an empty text also gives 0).
  static size_t Parse(TokenPtr* out, std::string_view text, char terminator) {
    return Parse(out, text, terminator, 0);
  }
  // Parses a whole condition into this analyser's tree; false (and no tree) when the text does
  // not parse to its end or is longer than kMaxConditionLength. A blank text gives true and no
  // tree.
  bool SetText(std::string_view text);
  void Clear() { root_.reset(); }

  const IToken* GetRoot() const { return root_.get(); }
  void SetRoot(TokenPtr root) { root_ = std::move(root); }

  // No tree or an invalid result: false. Otherwise `out` becomes the result's text.
  bool EvaluateToText(std::string& out, IVariableResolver* vm) const;
  // No tree or an invalid result: false; integer-like: not 0; float-like: not 0.0 (NaN is true);
  // any other type true.
  bool EvaluateAsCondition(IVariableResolver* vm) const;
  // The result itself (invalid without a tree).
  CTokenResult Evaluate(IVariableResolver* vm) const;

  // The token readers: each reads one token at the start of `rest` and returns its length, with
  // the node through `out` (null when the text there is no valid token).
  static size_t ReadOperand(TokenPtr* out, bool* expectOperator, std::string_view rest,
                            int32_t depth);
  static size_t ReadOperator(TokenPtr* out, bool* expectOperator, std::string_view rest,
                             int32_t depth);
  static size_t ReadNumber(TokenPtr* out, bool* expectOperator, std::string_view rest);
  static size_t ReadCharLiteral(TokenPtr* out, bool* expectOperator, std::string_view rest);
  static size_t ReadStringLiteral(TokenPtr* out, bool* expectOperator, std::string_view rest);
  // At a backslash: the decoded character and the characters consumed (1 or 2).
  static size_t ReadEscape(char* out, std::string_view rest);
  static bool IsDelimiter(char c);

  // The shared body of Link for nodes with open operand slots (`second` may be null).
  static TokenPtr LinkToken(TokenPtr self, TokenPtr next, TokenPtr* first, TokenPtr* second);

 private:
  static size_t Parse(TokenPtr* out, std::string_view text, char terminator, int32_t depth);

  TokenPtr root_;
};

}  // namespace xvanalysis

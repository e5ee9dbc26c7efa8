// Scenario functions: the loaded scenario file (CFuncFile), each function's header and body
// (CFunctionSyntax), the condition records of its "if" statements for the script to decide, and
// the flattening of the body by the script's decisions into the tokens that would run. The lines
// built from the flat tokens are in scenario_line.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adv/scenario_token.h"

class IDebugFile;

namespace advengine {

// A cursor over tokens it does not own.
class CTokenList {
 public:
  CTokenList(const std::vector<CToken>& tokens) : CTokenList(tokens.data(), tokens.size()) {}
  CTokenList(const CToken* tokens, size_t count)
      : begin_(tokens), end_(tokens + count), cursor_(tokens) {}
  virtual ~CTokenList() = default;

  // The token at the cursor, moving on; at the end the end token (type 0), staying.
  const CToken& Next();
  const CToken& Current() const { return cursor_ < end_ ? *cursor_ : endToken_; }
  // One token back, unless at the begin.
  void Back();
  // Back over `taken` (just handed out by Next) unless it was the end token, which did not move
  // the cursor: moving back there would hand out the last real token a second time.
  void BackOver(const CToken& taken) {
    if (&taken != &endToken_) Back();
  }
  bool IsEnd() const { return cursor_ >= end_; }
  // The cursor itself, for a caller that cuts a sub-range out of the tokens.
  const CToken* Position() const { return cursor_; }
  void Save() { saved_.push_back(cursor_); }
  // Pops the last saved cursor into the cursor; nothing on an empty stack.
  void Restore();
  // Pops the last saved cursor without going back to it.
  void Drop();

 private:
  CToken endToken_;
  const CToken* begin_;
  const CToken* end_;
  const CToken* cursor_;
  std::vector<const CToken*> saved_;
};

// The "if" token (type, text, line, column) and the text of its condition.
struct ConditionRecord {
  CToken ifToken;
  std::string text;
};

// The kinds of a line (GetLineKind).
enum LineKind : int32_t { kLineNone = 0, kLineCall = 1, kLineMessage = 2 };

class CFunctionSyntax {
 public:
  // Flattening recurses once per nested if-block: deeper blocks than this fail the build at
  // their "if" instead of running the stack out.
  static constexpr int kMaxNestingDepth = 1024;

  CFunctionSyntax();
  virtual ~CFunctionSyntax();
  CFunctionSyntax(const CFunctionSyntax&) = delete;
  CFunctionSyntax& operator=(const CFunctionSyntax&) = delete;

  // One definition: return-type word, name word, parameter list, body. On failure the tokenizer
  // is back where it started and the function is unchanged.
  bool Parse(CTokenAnalyser& tokenizer);
  // The same, collecting the body in `scratch` (a buffer the caller keeps from one definition to
  // the next) and keeping it at its exact size.
  bool Parse(CTokenAnalyser& tokenizer, std::vector<CToken>& scratch);

  void CollectConditions();
  int32_t GetConditionCount() const { return int32_t(conditions_.size()); }
  // Empty for an index outside the records.
  std::string GetCondition(int32_t index) const;

  // The tokens that run when the conditions are decided by `marks` (record i is true when byte i
  // is 'O'). False when an "else" ends the body, or past kMaxNestingDepth nested blocks: then
  // `error` (when given) receives the "if" whose block is too deep.
  bool Flatten(const std::string& marks, std::vector<CToken>& out, CToken* error = nullptr) const;

  // --- Lines (scenario_line.cpp) ---
  // Deletes the lines, flattens and cuts the flat tokens into lines. On failure no line is left
  // and `error` holds the first token of the line that failed (a default token when flattening
  // failed for an "else" at the end).
  bool BuildLines(const std::string& marks, CToken& error);
  int32_t GetLineCount() const { return int32_t(lines_.size()); }
  int32_t GetLineKind(int32_t line) const;
  // The line and column of the call's name or of the message; 1 and 1 outside the lines.
  void GetLinePosition(int32_t line, int32_t& line_number, int32_t& column) const;
  std::string GetMessageText(int32_t line) const;
  std::string GetCallName(int32_t line) const;
  // Leaves `out` as it was outside the lines.
  void GetLineText(int32_t line, std::string& out) const;
  // The argument's value kind, a name resolved by its type (0 when it has none); 0 for a line
  // without a call or an index outside the arguments.
  int32_t GetArgumentKind(int32_t line, int32_t argument, IDebugFile* debug_file) const;
  // The conversions of one argument; the output is written only on success.
  bool GetArgumentInt(int32_t line, int32_t argument, IDebugFile* debug_file, int32_t& out) const;
  bool GetArgumentFloat(int32_t line, int32_t argument, IDebugFile* debug_file, float& out) const;
  bool GetArgumentBool(int32_t line, int32_t argument, IDebugFile* debug_file, bool& out) const;
  bool GetArgumentString(int32_t line, int32_t argument, IDebugFile* debug_file,
                         std::string& out) const;
  // The script getters: the conversion, or for an argument of kind 0 the called function's
  // declared default of the requested type.
  bool GetCallArgInt(int32_t line, int32_t argument, IDebugFile* debug_file, int32_t& out) const;
  bool GetCallArgFloat(int32_t line, int32_t argument, IDebugFile* debug_file, float& out) const;
  bool GetCallArgBool(int32_t line, int32_t argument, IDebugFile* debug_file, bool& out) const;
  bool GetCallArgString(int32_t line, int32_t argument, IDebugFile* debug_file,
                        std::string& out) const;
  // Three bits per declared parameter of the called function, the first one highest (int 1,
  // float 2, bool 3, string 4, other 0); 0 without a debug file or an unknown function.
  int32_t GetCallArgumentTypes(int32_t line, IDebugFile* debug_file) const;
  bool IsCallToVoidFunction(int32_t line, IDebugFile* debug_file) const;

  const CToken& GetReturnType() const { return returnType_; }
  const CToken& GetName() const { return name_; }
  const std::vector<CToken>& GetBody() const { return body_; }
  const std::vector<CToken>& GetParameters() const { return parameters_; }

 private:
  // One function for both outputs: token copies (Flatten) or pointers into the body (the lines).
  template <typename Out>
  bool FlattenList(CTokenList& list, const std::string& marks, int depth, Out& out,
                   CToken* error) const;
  bool FlattenToBody(const std::string& marks, std::vector<const CToken*>& out,
                     CToken* error) const;
  bool IsMarkedTrue(const CToken& if_token, const std::string& marks) const;

  // A built line: a message, or a call with its arguments `firstArgument` on in arguments_. The
  // tokens are indices into flat_, which points into body_ (or linesBody_): building copies no
  // token, and the three vectors keep their storage from one build to the next.
  struct LineRecord {
    int32_t kind = kLineNone;
    uint32_t head = 0;  // the message or the call's name
    uint32_t firstArgument = 0;
    uint32_t argumentCount = 0;
  };
  // An omitted argument has no values; `sign` is the minus token's index, or kNoSign.
  struct ArgumentRecord {
    static constexpr uint32_t kNoSign = UINT32_MAX;
    uint32_t sign = kNoSign;
    uint32_t firstValue = 0;
    uint32_t valueCount = 0;
  };
  class LineParser;

  const LineRecord* LineAt(int32_t line) const;
  const ArgumentRecord* ArgumentAt(int32_t line, int32_t argument) const;
  const CToken& FlatToken(uint32_t index) const { return *flat_[index]; }
  void ClearLines();

  CToken returnType_;
  CToken name_;
  std::vector<CToken> body_;
  // The body the lines were built from once Parse has replaced it (flat_ points into it); the
  // next build or clear lets it go.
  std::vector<CToken> linesBody_;
  std::vector<CToken> parameters_;  // type and name tokens in pairs
  std::vector<const CToken*> flat_;  // the flat tokens of the last build, pointing into body_
  std::vector<LineRecord> lines_;
  std::vector<ArgumentRecord> arguments_;
  std::vector<ConditionRecord> conditions_;
};

// The loaded scenario: its functions in file order.
class CFuncFile {
 public:
  CFuncFile() = default;
  virtual ~CFuncFile() = default;
  CFuncFile(const CFuncFile&) = delete;
  CFuncFile& operator=(const CFuncFile&) = delete;

  void Clear();
  // Replaces the content by the functions of the text; false at the first definition that does
  // not parse (the functions before it stay until the caller clears them).
  bool Parse(CTokenAnalyser& tokenizer);
  // The first function whose name equals `name` byte for byte; null when none does.
  CFunctionSyntax* Find(const std::string& name) const;
  std::vector<std::string> GetNames() const;
  int32_t GetCount() const { return int32_t(entries_.size()); }

  const std::string& GetPath() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

 private:
  std::string path_;
  std::vector<std::pair<std::string, std::unique_ptr<CFunctionSyntax>>> entries_;
};

}  // namespace advengine

/*
 * Reads the text form of a script program line by line and replays it as calls on the Program
 * builder. Each line is cut into tokens, and Parser sends them on as a label, a directive or an
 * instruction. Directives such as .function, .struct, .library and .switch set a current object
 * that the following lines add to, so the order of lines matters. Errors are collected in the
 * Program with their line number and parsing goes on with the next line; names are left for
 * Assemble() to resolve.
 */
#include "tests/support/assembler/text_parser.h"

#include <cstdlib>
#include <map>
#include <optional>

namespace scriptasm {

namespace {

// Quotes and escapes are already removed from the text. An unquoted func:main stays whole in text
// with an empty tag, while string:"a b" gives the tag string and the text a b.
struct Token {
  std::string text;
  std::string tag;  // the part before ':' of a tagged token whose value was quoted
  bool quoted = false;
};

// The comma counts as a blank, so operands may be separated either way. '\r' is here because
// ParseAssembly() splits at '\n' only, which would leave it at the end of CRLF lines.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == ',';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at line[i] == '"'; i ends after the closing quote.
bool ReadQuoted(std::string_view line, size_t& i, std::string& out, std::string& error) {
  ++i;
  while (i < line.size() && line[i] != '"') {
    char c = line[i++];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character of the line ends the loop and is reported as an
    // unterminated text.
    if (i >= line.size()) break;
    char e = line[i++];
    switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '0':
        out.push_back('\0');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '"':
        out.push_back('"');
        break;
      // Takes exactly two hex digits: \x41 gives 4 * 16 + 1 = 65, the letter A. A digit past the
      // end of the line counts as -1 and so as a bad escape.
      case 'x': {
        int hi = i < line.size() ? HexDigit(line[i]) : -1;
        int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          error = "bad \\x escape";
          return false;
        }
        out.push_back(char(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  if (i >= line.size()) {
    error = "unterminated text";
    return false;
  }
  ++i;
  return true;
}

bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    // A semicolon starts a comment that runs to the end of the line. Inside quotes it is ordinary
    // text, since ReadQuoted() has consumed it by then.
    if (line[i] == ';') break;
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      if (!ReadQuoted(line, i, t.text, error)) return false;
    } else {
      while (i < line.size() && !IsBlank(line[i]) && line[i] != ';') {
        // Only a quote right after a colon opens a quoted value; elsewhere inside a word it is an
        // ordinary character. The token ends at the closing quote, even when no blank follows.
        if (line[i] == '"' && !t.text.empty() && t.text.back() == ':') {
          t.tag = t.text.substr(0, t.text.size() - 1);
          t.text.clear();
          t.quoted = true;
          if (!ReadQuoted(line, i, t.text, error)) return false;
          break;
        }
        t.text.push_back(line[i++]);
      }
    }
    tokens.push_back(std::move(t));
  }
  return true;
}

// Succeeds only when the whole token is a number, so callers can try it first and take the token
// as a name otherwise. A quoted token is never a number, and value stays unchanged on failure.
bool ParseInteger(const Token& t, int64_t& value) {
  if (t.quoted || t.text.empty()) return false;
  const std::string& s = t.text;
  const bool negative = s[0] == '-';
  size_t i = negative ? 1 : 0;
  int base = 10;
  // The prefix counts only with a digit place after it, so a lone 0x is no number. For -0x10, i
  // moves from 1 to 3, the digits 10 are read in base 16, and the result is -16.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  for (size_t k = i; k < s.size(); ++k) {
    const int d = HexDigit(s[k]);
    // HexDigit() also accepts a to f, so the comparison with the base is what refuses letters in a
    // decimal number.
    if (d < 0 || d >= base) return false;
  }
  value = int64_t(std::strtoull(s.c_str() + i, nullptr, base));
  if (negative) value = -value;
  return true;
}

bool ParseFloat(const Token& t, float& value) {
  if (t.quoted || t.text.empty()) return false;
  const std::string& s = t.text;
  // A point or an exponent letter is required, which leaves whole numbers to ParseInteger() and
  // keeps words like inf and nan as names. Hex floats are refused too.
  if (s.find_first_of(".eE") == std::string::npos || s.find_first_of("xX") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  value = std::strtof(s.c_str(), &end);
  // The whole token must have been consumed, so a word that merely contains an e, such as else, is
  // not a float.
  return end == s.c_str() + s.size();
}

// Accepts a type name or a plain type number, each with an optional struct after a colon:
// ref@struct:Item gives type 21 and the struct name Item, struct:3 gives type 13 and struct number
// 3. Numbers are not checked against the table, so a program can carry a type code that has no
// name here.
bool ParseType(const std::string& token, int32_t& type, StructRef& structType) {
  static const std::map<std::string, int32_t> kNames = {
      {"void", 0},
      {"int", 10},
      {"float", 11},
      {"string", 12},
      {"struct", 13},
      {"bool", 47},
      {"delegate", 63},
      {"array@int", 14},
      {"array@float", 15},
      {"array@string", 16},
      {"array@struct", 17},
      {"array@bool", 50},
      {"array@delegate", 66},
      {"ref@int", 18},
      {"ref@float", 19},
      {"ref@string", 20},
      {"ref@struct", 21},
      {"ref@array@int", 22},
      {"ref@array@float", 23},
      {"ref@array@string", 24},
      {"ref@array@struct", 25},
      {"ref@bool", 51},
      {"ref@array@bool", 52},
      {"ref@delegate", 67},
      {"ref@array@delegate", 68},
  };
  std::string base = token;
  structType = StructRef();
  const size_t colon = token.find(':');
  if (colon != std::string::npos) {
    base = token.substr(0, colon);
    Token st{token.substr(colon + 1), {}, false};
    int64_t n;
    if (st.text.empty()) return false;
    structType = ParseInteger(st, n) ? StructRef::Number(int32_t(n)) : StructRef(st.text);
  }
  int64_t n;
  if (ParseInteger(Token{base, {}, false}, n)) {
    type = int32_t(n);
    return true;
  }
  auto it = kNames.find(base);
  if (it == kNames.end()) return false;
  type = it->second;
  return true;
}

// Turns one line at a time into builder calls, keeping the current function or type, struct,
// library and switch between lines. It holds a reference to the Program and pointers into it, so
// the Program must outlive it and stay in place.
class Parser {
 public:
  explicit Parser(Program& program) : p_(program) {}

  void Line(int number, std::string_view line) {
    line_ = number;
    // Set before any builder call, so that errors the builder ties to this line's items can name
    // the line.
    p_.SetOrigin("line " + std::to_string(number));
    std::vector<Token> tokens;
    std::string error;
    if (!Tokenize(line, tokens, error)) return Error(error);
    size_t first = 0;
    // "name:" at the start of a line is a label.
    if (!tokens.empty() && !tokens[0].quoted && tokens[0].text.size() > 1 &&
        tokens[0].text.back() == ':') {
      if (!fn_) return Error("label outside a function");
      fn_->Label(tokens[0].text.substr(0, tokens[0].text.size() - 1));
      // The rest of the line is still handled, so "loop: PUSH 1" defines the label and then emits
      // the instruction.
      first = 1;
    }
    if (first >= tokens.size()) return;
    std::vector<Token> args(tokens.begin() + long(first) + 1, tokens.end());
    const Token& head = tokens[first];
    if (!head.quoted && head.text.size() > 1 && head.text[0] == '.') {
      Directive(head.text.substr(1), args);
    } else {
      Instruction(head, args);
    }
  }

  // Clears the origin, so that items added later from C++ are not blamed on the last line of the
  // text.
  void Finish() { p_.SetOrigin(""); }

 private:
  void Error(const std::string& text) {
    p_.AddError("line " + std::to_string(line_) + ": " + text);
  }

  // Callers run this before they index the arguments; the later checks in their conditions rely on
  // its short circuit.
  bool Count(const std::vector<Token>& a, size_t min, size_t max, const std::string& directive) {
    if (a.size() < min || a.size() > max) {
      Error("." + directive + ": wrong number of arguments");
      return false;
    }
    return true;
  }

  bool Type(const Token& t, int32_t& type, StructRef& st) {
    if (t.quoted || !ParseType(t.text, type, st)) {
      Error("unknown type '" + t.text + "'");
      return false;
    }
    return true;
  }

  // For places where only a number will do, as it reports the failure itself. Where a name is also
  // allowed, ParseInteger() is called directly because it stays silent.
  bool Int(const Token& t, int64_t& value) {
    if (!ParseInteger(t, value)) {
      Error("'" + t.text + "' is not a number");
      return false;
    }
    return true;
  }

  // NAME TYPE [RANK]
  bool VariableArgs(const std::vector<Token>& a, const std::string& d, std::string& name,
                    int32_t& type, StructRef& st, int32_t& rank) {
    if (!Count(a, 2, 3, d) || !Type(a[1], type, st)) return false;
    name = a[0].text;
    int64_t r = 0;
    if (a.size() == 3 && !Int(a[2], r)) return false;
    rank = int32_t(r);
    return true;
  }

  // Each branch checks its arguments before it calls the builder, so a bad directive adds an error
  // and no half-made item.
  void Directive(const std::string& d, const std::vector<Token>& a) {
    std::string name;
    int32_t type = 0, rank = 0;
    StructRef st;
    int64_t n = 0;
    if (d == "function" || d == "functype" || d == "delegate") {
      if (!Count(a, 2, 2, d) || !Type(a[1], type, st)) return;
      // A switch table's labels belong to the function that defined it, so a new function or type
      // closes the current switch. The current struct and library stay open.
      sw_.reset();
      if (d == "function") {
        fn_ = &p_.Function(a[0].text, type, st);
        // At most one of fn_ and sig_ is set, so .arg and .local go to whichever was opened last,
        // and code directives after a .functype or .delegate are refused.
        sig_ = nullptr;
      } else {
        sig_ = d == "functype" ? &p_.FunctionType(a[0].text, type, st)
                               : &p_.DelegateType(a[0].text, type, st);
        fn_ = nullptr;
      }
    } else if (d == "arg" || d == "local") {
      if (!VariableArgs(a, d, name, type, st, rank)) return;
      const bool arg = d == "arg";
      if (fn_) {
        arg ? fn_->Arg(name, type, st, rank) : fn_->Local(name, type, st, rank);
      } else if (sig_) {
        arg ? sig_->Arg(name, type, st, rank) : sig_->Local(name, type, st, rank);
      } else {
        Error("." + d + " outside a function or function type");
      }
    } else if (d == "crc") {
      if (Count(a, 1, 1, d) && Int(a[0], n) && NeedFunction(d)) fn_->Crc(uint32_t(n));
    } else if (d == "raw") {
      // The first number is the opcode, cut to 16 bits; up to 63 operand words may follow.
      if (!Count(a, 1, 64, d) || !NeedFunction(d) || !Int(a[0], n)) return;
      std::vector<uint32_t> words;
      for (size_t i = 1; i < a.size(); ++i) {
        int64_t w;
        if (!Int(a[i], w)) return;
        words.push_back(uint32_t(w));
      }
      fn_->EmitRaw(uint16_t(n), words);
    } else if (d == "bytes") {
      if (!Count(a, 1, 4096, d) || !NeedFunction(d)) return;
      std::vector<uint8_t> bytes;
      for (const auto& t : a) {
        std::string s = t.text;
        // Bytes are hex with or without the prefix: both 10 and 0x10 give 16.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
        // After the prefix is gone, one or two hex digits must remain. The empty test has to come
        // before s[0] is looked at.
        if (t.quoted || s.empty() || s.size() > 2 || HexDigit(s[0]) < 0 ||
            (s.size() == 2 && HexDigit(s[1]) < 0)) {
          return Error("'" + t.text + "' is not a hex byte");
        }
        bytes.push_back(uint8_t(std::strtoul(s.c_str(), nullptr, 16)));
      }
      fn_->RawBytes(bytes);
    } else if (d == "switch") {
      if (!Count(a, 2, 2, d) || !NeedFunction(d)) return;
      int32_t case_type;
      if (a[1].text == "int") {
        case_type = 2;
      } else if (a[1].text == "string") {
        // Any other number is passed on as the case type, as it stands.
        case_type = 4;
      } else if (Int(a[1], n)) {
        case_type = int32_t(n);
      } else {
        // Int() has already reported the error.
        return;
      }
      // Replaces the previous switch as the target of .case and .default. The switch stays current
      // across instructions, so cases may stand between them.
      sw_.emplace(fn_->Switch(a[0].text, case_type));
    } else if (d == "case") {
      if (!Count(a, 2, 2, d)) return;
      if (!sw_) return Error(".case outside a switch");
      // The quotes decide the kind of case, not the case type: "5" is interned as a string
      // constant, while a bare 5 is the integer value.
      if (a[0].quoted) {
        sw_->Case(a[0].text, a[1].text);
      } else if (Int(a[0], n)) {
        sw_->Case(int32_t(n), a[1].text);
      }
    } else if (d == "default") {
      if (!Count(a, 1, 1, d)) return;
      if (!sw_) return Error(".default outside a switch");
      sw_->Default(a[0].text);
    } else if (d == "struct") {
      if (Count(a, 1, 1, d)) st_ = &p_.Struct(a[0].text);
    } else if (d == "member") {
      if (!VariableArgs(a, d, name, type, st, rank)) return;
      if (!st_) return Error(".member outside a struct");
      st_->Member(name, type, st, rank);
    } else if (d == "constructor" || d == "destructor") {
      if (!Count(a, 1, 1, d)) return;
      if (!st_) return Error("." + d + " outside a struct");
      const bool ctor = d == "constructor";
      // A bare number is a function number, anything else a function name. Quoting forces a name,
      // since ParseInteger() refuses quoted tokens. .main and .msgf work the same way.
      if (ParseInteger(a[0], n)) {
        ctor ? st_->Constructor(int32_t(n)) : st_->Destructor(int32_t(n));
      } else {
        ctor ? st_->Constructor(a[0].text) : st_->Destructor(a[0].text);
      }
    } else if (d == "global") {
      GlobalDirective(a);
    } else if (d == "library") {
      if (Count(a, 1, 1, d)) lib_.emplace(p_.Library(a[0].text));
    } else if (d == "hllfunc") {
      if (!Count(a, 2, 2, d) || !Type(a[1], type, st)) return;
      if (!lib_) return Error(".hllfunc outside a library");
      lib_->Function(a[0].text, type);
    } else if (d == "param") {
      if (!Count(a, 2, 2, d) || !Type(a[1], type, st)) return;
      if (!lib_) return Error(".param outside a library");
      lib_->Param(a[0].text, type);
    } else if (d == "string") {
      if (Count(a, 1, 1, d)) p_.String(a[0].text);
    } else if (d == "message") {
      if (Count(a, 1, 1, d)) p_.Message(a[0].text);
    } else if (d == "file") {
      if (Count(a, 1, 1, d)) p_.FileName(a[0].text);
    } else if (d == "objgroup") {
      if (Count(a, 1, 1, d)) p_.ObjectGroup(a[0].text);
    } else if (d == "main" || d == "msgf") {
      if (!Count(a, 1, 1, d)) return;
      const bool main = d == "main";
      if (ParseInteger(a[0], n)) {
        main ? p_.Main(int32_t(n)) : p_.Msgf(int32_t(n));
      } else {
        main ? p_.Main(a[0].text) : p_.Msgf(a[0].text);
      }
    } else if (d == "version" || d == "gameversion" || d == "keycode" || d == "messagekey") {
      if (!Count(a, 1, 1, d) || !Int(a[0], n)) return;
      if (d == "version") p_.FormatVersion(uint32_t(n));
      if (d == "gameversion") p_.GameVersion(uint32_t(n));
      if (d == "keycode") p_.KeyCode(uint32_t(n));
      // Only the low 8 bits are kept: 0x160 becomes 0x60.
      if (d == "messagekey") p_.MessageKey(uint8_t(n));
    } else if (d == "markers" || d == "pairslots") {
      if (!Count(a, 1, 1, d)) return;
      // Checked explicitly, because the line below would take any misspelled word as off.
      if (a[0].text != "on" && a[0].text != "off") return Error("." + d + " takes on or off");
      d == "markers" ? p_.Markers(a[0].text == "on") : p_.PairSlots(a[0].text == "on");
    } else {
      Error("unknown directive '." + d + "'");
    }
  }

  // Reports the error as well as returning false, so callers just stop.
  bool NeedFunction(const std::string& d) {
    if (!fn_) Error("." + d + " outside a function");
    return fn_ != nullptr;
  }

  // .global NAME TYPE [RANK] [group N] [= VALUE]
  void GlobalDirective(const std::vector<Token>& a) {
    int32_t type;
    StructRef st;
    if (a.size() < 2 || !Type(a[1], type, st)) return Error(".global: NAME TYPE expected");
    size_t i = 2;
    int64_t rank = 0, group = -1;
    // Tried silently, since the next token may just as well be group or =. On failure the rank
    // keeps its default of 0.
    if (i < a.size() && ParseInteger(a[i], rank)) ++i;
    if (i + 1 < a.size() && !a[i].quoted && a[i].text == "group") {
      if (!Int(a[i + 1], group)) return;
      i += 2;
    }
    std::optional<Token> value;
    if (i < a.size()) {
      // The = must be a token of its own with exactly one value after it. In ".global g int 1
      // group 2 = 5" there are 7 arguments: i goes from 2 to 3 after the rank and to 5 after the
      // group, and 5 + 2 matches 7.
      if (a[i].quoted || a[i].text != "=" || i + 2 != a.size()) {
        return Error(".global: unexpected '" + a[i].text + "'");
      }
      value = a[i + 1];
    }
    // The global is created only once the whole line has been accepted.
    GlobalBuilder g = p_.Global(a[0].text, type, st, int32_t(rank));
    if (group != -1) g.Group(int32_t(group));
    if (!value) return;
    int64_t n;
    float f;
    // The spelling picks the kind of initial value: "5" is a text, 5 a word, 5.0 a float, and any
    // other bare word the name of a referenced global.
    if (value->quoted) {
      g.Init(value->text);
    } else if (ParseInteger(*value, n)) {
      g.Init(int32_t(n));
    } else if (ParseFloat(*value, f)) {
      g.Init(f);
    } else {
      g.InitRef(value->text);
    }
  }

  // Gives the operand in out, or reports the error and returns false. The optional is needed
  // because Operand has no default constructor.
  bool ToOperand(const Token& t, std::optional<Operand>& out) {
    int64_t n;
    float f;
    // A quoted token without a tag is text as it stands: "5" is not read as a number, and "a:b" is
    // not split into a tag and a value.
    if (t.quoted && t.tag.empty()) {
      out.emplace(t.text);
      return true;
    }
    if (t.tag.empty()) {
      if (ParseInteger(t, n)) {
        out.emplace(n);
        return true;
      }
      if (ParseFloat(t, f)) {
        out.emplace(f);
        return true;
      }
    }
    std::string tag = t.tag, value = t.text;
    if (tag.empty()) {
      // Split at the first colon only, so the value itself may contain more. A word without a
      // colon becomes a plain name, resolved by the kind of operand the instruction takes.
      const size_t colon = t.text.find(':');
      if (colon == std::string::npos) {
        out.emplace(t.text);
        return true;
      }
      tag = t.text.substr(0, colon);
      value = t.text.substr(colon + 1);
    }
    auto split = [&](Operand (*make)(std::string, std::string)) {
      // A member is split at the last dot and a library function at the first: member:A.B.c means
      // struct A.B and member c, hll:A.B.c means library A and function B.c.
      const size_t dot = tag == "member" ? value.rfind('.') : value.find('.');
      if (dot == std::string::npos) {
        Error("'" + t.text + "': " + tag + ":A.B expected");
        return false;
      }
      out.emplace(make(value.substr(0, dot), value.substr(dot + 1)));
      return true;
    };
    if (tag == "local") {
      out.emplace(LocalSlot(value));
    } else if (tag == "global") {
      out.emplace(GlobalSlot(value));
    } else if (tag == "member") {
      return split(&MemberSlot);
    } else if (tag == "hll") {
      return split(&LibraryFunctionNumber);
    } else if (tag == "func") {
      out.emplace(FunctionNumber(value));
    } else if (tag == "struct") {
      out.emplace(StructNumber(value));
    } else if (tag == "string") {
      out.emplace(StringNumber(value));
    } else if (tag == "message") {
      out.emplace(MessageNumber(value));
    } else if (tag == "switch") {
      out.emplace(SwitchNumber(value));
    } else if (tag == "lib") {
      out.emplace(LibraryNumber(value));
    } else if (tag == "functype") {
      out.emplace(FunctionTypeNumber(value));
    } else if (tag == "delegate") {
      out.emplace(DelegateTypeNumber(value));
    } else if (tag == "file") {
      out.emplace(FileNumber(value));
    } else if (tag == "syscall") {
      out.emplace(SystemCallNumber(value));
    } else if (tag == "label") {
      out.emplace(LabelOffset(value));
    } else if (tag == "word") {
      // Keeps the bits exactly, where a plain number would be converted for a float operand:
      // word:5 stays the bit pattern 5, while 5 becomes 5.0. word:-1 gives 0xFFFFFFFF.
      if (!ParseInteger(Token{value, {}, false}, n)) {
        Error("'" + t.text + "': word:NUMBER expected");
        return false;
      }
      out.emplace(RawWord(uint32_t(n)));
    } else {
      Error("unknown operand tag '" + tag + ":'");
      return false;
    }
    return true;
  }

  // Converts all operands before emitting, so one bad operand drops the whole instruction. The
  // instruction name and the operand count are left to the builder to check.
  void Instruction(const Token& head, const std::vector<Token>& a) {
    if (!fn_) return Error("instruction '" + head.text + "' outside a function");
    std::vector<Operand> operands;
    for (const auto& t : a) {
      std::optional<Operand> o;
      if (!ToOperand(t, o)) return;
      operands.push_back(std::move(*o));
    }
    fn_->EmitOperands(head.text, std::move(operands));
  }

  Program& p_;
  int line_ = 0;
  // These three point to objects owned by the Program; null means that no such object is open.
  FunctionBuilder* fn_ = nullptr;
  FunctionTypeBuilder* sig_ = nullptr;
  StructBuilder* st_ = nullptr;
  // Library and switch builders are small handles (a state pointer and an index), so they are kept
  // by value and replaced with emplace().
  std::optional<LibraryBuilder> lib_;
  std::optional<SwitchBuilder> sw_;
};

}  // namespace

// True when this text added no errors; those already in the program do not count. Undefined labels
// and names can still turn up in Assemble().
bool ParseAssembly(std::string_view text, Program& program) {
  const size_t errors_before = program.ErrorCount();
  Parser parser(program);
  int number = 0;
  size_t start = 0;
  // With <=, a last line without a newline and an empty text are both handled. A text ending in a
  // newline yields one more empty line, which does nothing.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    parser.Line(++number, text.substr(start, end - start));
    start = end + 1;
  }
  parser.Finish();
  return program.ErrorCount() == errors_before;
}

Program ProgramFromText(std::string_view text) {
  Program program;
  // The result can be dropped because the errors stay in the program, and Assemble() returns them
  // later.
  ParseAssembly(text, program);
  return program;
}

}  // namespace scriptasm

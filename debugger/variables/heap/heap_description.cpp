// The described heap: its description reader and its answers to the debug views.
#include "debugger/variables/heap/heap_description.h"

#include <cstdlib>
#include <cstring>

namespace xvvariable {

namespace {

// Splits on blanks; a double-quoted part (with \" inside) stays in its word, quotes included.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      word += c;
      // A backslash takes the next character with it, so \" does not close the quoted part.
      if (c == '\\' && i + 1 < line.size())
        word += line[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    // A # outside quotes ends the line even in the middle of a word: a#b leaves the word a.
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    if (c == '"') quoted = true;
    word += c;
  }
  // A quote left open runs to the end of the line, and its text still becomes the last word.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// \xNN as a byte, \" and \\ as the character; everything else as it stands.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      // Needs both digits present: \x41 becomes the byte 0x41, while a cut \x4 at the end falls
      // through to the next case and gives x4.
      if (text[i + 1] == 'x' && i + 3 < text.size()) {
        out += char(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
        continue;
      }
      // The backslash is dropped and the character after it is taken without being looked at
      // again, so \\x41 gives the text \x41.
      out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

// A lone - means "no name", which the name getters answer with a null pointer. Writing \- gives
// the name - itself.
std::optional<std::string> Name(const std::string& word) {
  if (word == "-") return std::nullopt;
  return Unescape(word);
}

// Reads a slot word. With a leading f the rest is a float and its bits are stored, so f1.5 gives
// 0x3FC00000. Otherwise base 0 applies: 0x10 is 16 and 010 is 8. The whole word must be used up,
// or `out` stays as it was.
bool Number(const std::string& word, int32_t& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  if (word[0] == 'f') {
    const float f = std::strtof(word.c_str() + 1, &end);
    if (*end != '\0') return false;
    std::memcpy(&out, &f, 4);
    return true;
  }
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (*end != '\0') return false;
  // Keeps the low 32 bits, so 0xFFFFFFFF and -1 give the same slot.
  out = int32_t(uint32_t(v));
  return true;
}

// The position in the list is the kind number that the getters and writers compare with: local is
// 1, string 2, array 3, struct 4. An unknown word gives -2.
int32_t KindOf(const std::string& word) {
  static const char* const kinds[] = {"global", "local", "string", "array", "struct", "delegate"};
  for (int32_t i = 0; i < 6; ++i) {
    if (word == kinds[i]) return i;
  }
  return -2;
}

common::Ref<common::CIMemory> Block(size_t size) {
  common::Ref<common::CIMemory> memory = common::AdoptRef(new common::CIMemory);
  memory->Alloc(int32_t(size));
  return memory;
}

}  // namespace

// Stops at the first bad line and puts its number, counted from 1, before the error. What earlier
// lines described stays in place.
bool CHeapDescription::Parse(const std::string& text, std::string& error) {
  size_t start = 0;
  int line_number = 0;
  // The <= gives text that ends in a newline one more empty pass, which has no words and does
  // nothing.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_number;
    const std::vector<std::string> words = Words(text.substr(start, end - start));
    if (!words.empty() && !ParseLine(words, error)) {
      error = "line " + std::to_string(line_number) + ": " + error;
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Expects at least one word, which Parse ensures. A known keyword with a wrong word count or a bad
// number matches no branch and ends in the "cannot read" error.
bool CHeapDescription::ParseLine(const std::vector<std::string>& w, std::string& error) {
  const std::string& what = w[0];
  int32_t n = 0, type = 0;
  if (what == "global" && w.size() == 3 && Number(w[2], type)) {
    globals.push_back({Name(w[1]), type});
    return true;
  }
  if (what == "struct" && w.size() == 3 && Number(w[1], n)) {
    // Indexing creates the entry when it is new, so struct and member lines for one number may
    // come in either order.
    structs[n].name = Name(w[2]);
    return true;
  }
  if (what == "member" && w.size() == 4 && Number(w[1], n) && Number(w[3], type)) {
    structs[n].members.push_back({Name(w[2]), type});
    return true;
  }
  if (what == "function" && w.size() == 3 && Number(w[1], n)) {
    functions[n].name = Name(w[2]);
    return true;
  }
  if (what == "var" && w.size() == 4 && Number(w[1], n) && Number(w[3], type)) {
    // The order of the var lines gives the slots: the first one for a function describes slot 0 of
    // its local pages.
    functions[n].vars.push_back({Name(w[2]), type});
    return true;
  }
  if (what == "pages" && w.size() == 2 && Number(w[1], n) && n < kMaxDescribedPages) {
    pageCount = n;
    return true;
  }
  if (what == "funcstack" || what == "structstack") {
    std::vector<int32_t>& stack = what == "funcstack" ? funcStack : structStack;
    // Each stack line replaces the earlier stack, and a line with no numbers empties it. The last
    // number written is depth 0 for StackAt.
    stack.clear();
    for (size_t i = 1; i < w.size(); ++i) {
      if (!Number(w[i], n)) {
        error = "bad stack entry " + w[i];
        return false;
      }
      stack.push_back(n);
    }
    return true;
  }
  // The page number is checked before SetPage, which grows the list to fit whatever number it
  // gets.
  if (what != "page" || w.size() < 3 || !Number(w[1], n) || n < 0 || n >= kMaxDescribedPages ||
      KindOf(w[2]) < -1) {
    error = "cannot read " + what;
    return false;
  }
  // A second line for the same page starts from a fresh page, so no field of the first one
  // survives.
  Page& page = SetPage(n, KindOf(w[2]));
  std::vector<int32_t> slots;
  std::optional<size_t> block_bytes;
  std::optional<std::string> string_text;
  bool no_memory = false, in_slots = false;
  for (size_t i = 3; i < w.size(); ++i) {
    const std::string& word = w[i];
    int32_t value = 0;
    // After the colon each word must be a number, and a field can no longer follow.
    if (in_slots) {
      if (!Number(word, value)) {
        error = "bad slot " + word;
        return false;
      }
      slots.push_back(value);
      continue;
    }
    if (word == ":") {
      in_slots = true;
      continue;
    }
    if (word == "nomem") {
      no_memory = true;
      continue;
    }
    // Splits at the first =, so a quoted text may contain more of them.
    const size_t eq = word.find('=');
    if (eq == std::string::npos) {
      error = "bad page field " + word;
      return false;
    }
    const std::string key = word.substr(0, eq), text_value = word.substr(eq + 1);
    // Handled before the number check below, because its value is quoted text. Words has kept the
    // quotes, and they are cut off here.
    if (key == "text") {
      if (text_value.size() < 2 || text_value.front() != '"' || text_value.back() != '"') {
        error = "text needs quotes";
        return false;
      }
      string_text = Unescape(text_value.substr(1, text_value.size() - 2));
      continue;
    }
    if (!Number(text_value, value)) {
      error = "bad value " + word;
      return false;
    }
    if (key == "ref")
      page.refCount = value;
    else if (key == "fn")
      page.function = value;
    else if (key == "obj")
      page.objectPage = value;
    else if (key == "struct")
      page.structNumber = value;
    else if (key == "type")
      page.arrayType = value;
    else if (key == "rank")
      page.arrayRankMinusOne = value;
    else if (key == "astruct")
      page.arrayStruct = value;
    else if (key == "bytes") {
      // Checked while still signed: a negative value would turn into a huge size_t.
      if (value < 0 || value > kMaxDescribedPageBytes) {
        error = "block size out of range " + word;
        return false;
      }
      block_bytes = size_t(value);
    } else {
      error = "unknown page field " + key;
      return false;
    }
  }
  // nomem wins over text, and text wins over bytes and slots. The page keeps its kind and fields,
  // but SetBytes is not called for it.
  if (no_memory) return true;
  if (string_text) {
    // The block includes the closing NUL, so the text ab takes 3 bytes.
    SetBytes(n, *string_text + '\0');
    return true;
  }
  // An explicit bytes= overrides the slot count. With bytes=12 and one slot, the last 8 bytes are
  // zero; with bytes=6 and two slots, the second slot is cut in half.
  const size_t size = block_bytes.value_or(slots.size() * 4);
  std::string bytes(size, '\0');
  if (!slots.empty() && size > 0)
    std::memcpy(bytes.data(), slots.data(), std::min(size, slots.size() * 4));
  SetBytes(n, bytes);
  return true;
}

// Skipped numbers become empty entries, which Find treats as no page. The returned reference holds
// only until a later call makes the list grow.
CHeapDescription::Page& CHeapDescription::SetPage(int32_t number, int32_t kind) {
  if (size_t(number) >= pages.size()) pages.resize(size_t(number) + 1);
  pages[size_t(number)] = Page{};
  Page& page = *pages[size_t(number)];
  page.kind = kind;
  // An array line without rank= counts as rank 0, the one case in which WriteSlot accepts array
  // elements.
  if (kind == 3) page.arrayRankMinusOne = 0;
  return page;
}

void CHeapDescription::SetSlots(int32_t page, const std::vector<int32_t>& slots) {
  SetBytes(page, std::string(reinterpret_cast<const char*>(slots.data()), slots.size() * 4));
}

// The page must have been made by SetPage; neither the index nor the entry is checked here. The
// page gets a new block instead of a rewrite of the old one.
void CHeapDescription::SetBytes(int32_t page, const std::string& bytes) {
  Page& p = *pages[size_t(page)];
  p.memory = Block(bytes.size());
  if (!bytes.empty()) std::memcpy(p.memory->GetData(), bytes.data(), bytes.size());
}

// The common gate of the page getters and writers. It gives null for a number outside the page
// count, past the described list, or on an entry that was never set.
CHeapDescription::Page* CHeapDescription::Find(int32_t page) {
  if (page < 0 || page >= GetPageCount() || size_t(page) >= pages.size()) return nullptr;
  std::optional<Page>& p = pages[size_t(page)];
  return p && p->kind >= 0 ? &*p : nullptr;
}

// Depth counts from the end of the list: with 5 7 9, depth 0 gives 9, depth 2 gives 5 and depth 3
// gives -1.
int32_t CHeapDescription::StackAt(const std::vector<int32_t>& stack, int32_t depth) {
  if (depth < 0 || size_t(depth) >= stack.size()) return -1;
  return stack[stack.size() - 1 - size_t(depth)];
}

int32_t CHeapDescription::GetPageCount() {
  // A pages line fixes the count by itself. If it is lower than the described pages, Find hides
  // the rest; if it is higher, the extra numbers answer as empty pages.
  return pageCount.value_or(int32_t(pages.size()));
}

IMemory* CHeapDescription::GetPageMemory(int32_t page) {
  Page* p = Find(page);
  return p != nullptr ? p->memory.get() : nullptr;
}

int32_t CHeapDescription::GetPageKind(int32_t page) {
  Page* p = Find(page);
  return p != nullptr ? p->kind : -1;
}

int32_t CHeapDescription::GetPageOwnerIndex(int32_t page) {
  Page* p = Find(page);
  // The field can be set on a page of any kind, so the kind is tested here, as in the struct,
  // array and object getters.
  return p != nullptr && p->kind == 1 ? p->function : -1;
}

int32_t CHeapDescription::GetPageStructNumber(int32_t page) {
  Page* p = Find(page);
  return p != nullptr && p->kind == 4 ? p->structNumber : -1;
}

// When several global pages are described, the one with the lowest number is returned.
int32_t CHeapDescription::GetGlobalPageNumber() {
  for (int32_t i = 0; i < GetPageCount(); ++i) {
    if (GetPageKind(i) == 0) return i;
  }
  return -1;
}

int32_t CHeapDescription::GetArraySubRank(int32_t page) {
  Page* p = Find(page);
  return p != nullptr && p->kind == 3 ? p->arrayRankMinusOne : -1;
}

int32_t CHeapDescription::GetArrayType(int32_t page) {
  Page* p = Find(page);
  return p != nullptr && p->kind == 3 ? p->arrayType : -1;
}

int32_t CHeapDescription::GetArrayStructType(int32_t page) {
  Page* p = Find(page);
  return p != nullptr && p->kind == 3 ? p->arrayStruct : -1;
}

int32_t CHeapDescription::GetPageRefCount(int32_t page) {
  Page* p = Find(page);
  return p != nullptr ? p->refCount : -1;
}

int32_t CHeapDescription::GetThisPage(int32_t page) {
  Page* p = Find(page);
  return p != nullptr && p->kind == 1 ? p->objectPage : -1;
}

namespace {

template <class Map>
auto* Entry(Map& map, int32_t number) {
  // Uses find and not indexing, so that asking about an unknown number does not add an entry.
  const auto it = map.find(number);
  return it == map.end() ? nullptr : &it->second;
}

// The pointer goes into the stored string and lasts only as long as that name is left unchanged.
const char* NameOf(const std::optional<std::string>& name) {
  return name ? name->c_str() : nullptr;
}

const CHeapDescription::Named* At(const std::vector<CHeapDescription::Named>& list, int32_t i) {
  return i >= 0 && size_t(i) < list.size() ? &list[size_t(i)] : nullptr;
}

}  // namespace

const char* CHeapDescription::GetFunctionName(int32_t function) {
  const Function* f = Entry(functions, function);
  return f != nullptr ? NameOf(f->name) : nullptr;
}

const char* CHeapDescription::GetStructName(int32_t structNumber) {
  const Struct* s = Entry(structs, structNumber);
  return s != nullptr ? NameOf(s->name) : nullptr;
}

int32_t CHeapDescription::GetFunctionVariableCount(int32_t function) {
  const Function* f = Entry(functions, function);
  // An unknown function gives -1, which sets it apart from a function without variables;
  // GetStructMemberCount gives 0 in both cases.
  return f != nullptr ? int32_t(f->vars.size()) : -1;
}

int32_t CHeapDescription::GetFunctionVariableType(int32_t function, int32_t variable) {
  const Function* f = Entry(functions, function);
  const Named* v = f != nullptr ? At(f->vars, variable) : nullptr;
  return v != nullptr ? v->type : -1;
}

const char* CHeapDescription::GetFunctionVariableName(int32_t function, int32_t variable) {
  const Function* f = Entry(functions, function);
  const Named* v = f != nullptr ? At(f->vars, variable) : nullptr;
  return v != nullptr ? NameOf(v->name) : nullptr;
}

int32_t CHeapDescription::GetGlobalType(int32_t global) {
  const Named* g = At(globals, global);
  return g != nullptr ? g->type : -1;
}

const char* CHeapDescription::GetGlobalName(int32_t global) {
  const Named* g = At(globals, global);
  return g != nullptr ? NameOf(g->name) : nullptr;
}

int32_t CHeapDescription::GetStructMemberCount(int32_t structNumber) {
  const Struct* s = Entry(structs, structNumber);
  return s != nullptr ? int32_t(s->members.size()) : 0;
}

int32_t CHeapDescription::GetStructMemberType(int32_t structNumber, int32_t member) {
  const Struct* s = Entry(structs, structNumber);
  const Named* m = s != nullptr ? At(s->members, member) : nullptr;
  return m != nullptr ? m->type : -1;
}

const char* CHeapDescription::GetStructMemberName(int32_t structNumber, int32_t member) {
  const Struct* s = Entry(structs, structNumber);
  const Named* m = s != nullptr ? At(s->members, member) : nullptr;
  return m != nullptr ? NameOf(m->name) : nullptr;
}

// The single path for int, float and bool writes. It stores the word only if the slot lies inside
// the block and its declared type equals the type of the caller; otherwise nothing changes and the
// result is false.
bool CHeapDescription::WriteSlot(int32_t page, int32_t slot, int32_t type, uint32_t word) {
  Page* p = Find(page);
  if (p == nullptr || p->memory.get() == nullptr || slot < 0) return false;
  // Counts whole slots only: a block of 6 bytes has just slot 0.
  if (int64_t(slot) >= int64_t(p->memory->GetSize()) / 4) return false;
  int32_t declared = -1;
  switch (p->kind) {
    case 0: declared = GetGlobalType(slot); break;
    case 1: declared = GetFunctionVariableType(p->function, slot); break;
    case 4: declared = GetStructMemberType(p->structNumber, slot); break;
    case 3:
      // With another rank `declared` stays -1, which matches none of the types the three writers
      // pass, so the write is refused.
      if (p->arrayRankMinusOne != 0) break;
      // An array page has one type for the whole array, mapped here to that of its elements: 14
      // and 22 take WriteIntSlot, 15 and 23 WriteFloatSlot, 50 and 52 WriteBoolSlot.
      switch (p->arrayType) {
        case 14: case 22: declared = 10; break;
        case 15: case 23: declared = 11; break;
        case 50: case 52: declared = 47; break;
        default: break;
      }
      break;
    default: return false;
  }
  if (declared != type) return false;
  std::memcpy(p->memory->GetData() + size_t(slot) * 4, &word, 4);
  // Counts successful writes only, here and in WriteStringText.
  ++writes;
  return true;
}

bool CHeapDescription::WriteIntSlot(int32_t page, int32_t slot, int32_t value) {
  return WriteSlot(page, slot, 10, uint32_t(value));
}

bool CHeapDescription::WriteFloatSlot(int32_t page, int32_t slot, float value) {
  uint32_t word = 0;
  // Passes the bits and not a converted number: 1.0 is stored as 0x3F800000.
  std::memcpy(&word, &value, 4);
  return WriteSlot(page, slot, 11, word);
}

bool CHeapDescription::WriteBoolSlot(int32_t page, int32_t slot, int32_t value) {
  // The value is stored as given and is not reduced to 0 or 1.
  return WriteSlot(page, slot, 47, uint32_t(value));
}

bool CHeapDescription::WriteStringText(int32_t page, const char* text) {
  Page* p = Find(page);
  if (p == nullptr || p->kind != 2 || p->memory.get() == nullptr) return false;
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  // The block takes the exact length of the new text plus its NUL, so it can grow or shrink.
  // GetData is called only after this, since resizing may move the bytes.
  if (!p->memory->Resize(int32_t(length + 1))) return false;
  std::memcpy(p->memory->GetData(), text, length + 1);
  ++writes;
  return true;
}

}  // namespace xvvariable

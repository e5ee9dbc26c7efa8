// The variable viewer's probe commands: what the group table, the variable document and the page
// reference check answer, printed one answer per line in UTF-8.
//
//   playhost-debug-probe groups FILE.DebugV [PATH]...
//   playhost-debug-probe document HEAP.txt FILE.DebugV [FILTER]
//   playhost-debug-probe pagecheck HEAP.txt
//
// FILE.DebugV and HEAP.txt are host paths. HEAP.txt is a heap description (the format is in
// debugger/variables/heap/heap_description.h) that stands in for the VM's debug views; it is
// UTF-8 and reaches the heap as engine text, a \xNN in a name still giving that byte. A PATH is
// a declaring source path whose group is asked; FILTER is the globals list's name filter. Text
// given on the command line is UTF-8 and reaches the models as engine text. Exit status: 0
// answered, 1 a file that could not be read or did not load, 2 a bad command line.
#include "debugger/variables/tools/variable_probe.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/variables/group_table.h"
#include "debugger/variables/heap/heap_description.h"
#include "debugger/variables/var_document.h"
#include "foundation/engine_text.h"

namespace xvvariable {

namespace {

using debugprobe::Line;
using debugprobe::Usage;

constexpr int kNotLoaded = 1;

enum PageKind { kGlobalPage = 0, kLocalPage, kStringPage, kArrayPage, kStructPage, kDelegatePage };

std::string N(int64_t value) {
  return std::to_string(value);
}

std::string U(const std::string& engine_text) {
  return common::TextToUtf8(engine_text);
}

// A text the document could not give prints as "?".
std::string Answer(bool ok, const std::string& engine_text) {
  return ok ? U(engine_text) : std::string("?");
}

// The global page's text is the document's one code page 932 text; every other is 936.
std::string PageTextUtf8(const std::string& engine_text) {
  if (engine_text == ENGINE_TEXT_932("ｸﾞﾛｰﾊﾞﾙﾍﾟｰｼﾞ")) return "ｸﾞﾛｰﾊﾞﾙﾍﾟｰｼﾞ";
  return U(engine_text);
}

bool ReadHostFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// "load: ok" with the table filled, or the line that says why not.
bool LoadGroups(const char* path, CGroupTable& table) {
  std::string bytes;
  if (!ReadHostFile(path, bytes)) {
    Line("load: absent");
    return false;
  }
  if (!table.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    Line("load: failed");
    return false;
  }
  Line("load: ok");
  return true;
}

bool LoadHeap(const char* path, CHeapDescription& heap) {
  std::string text;
  if (!ReadHostFile(path, text)) {
    Line("heap: absent");
    return false;
  }
  std::string error;
  if (!heap.Parse(common::TextFromUtf8(text), error)) {
    Line("heap: " + error);
    return false;
  }
  return true;
}

int Groups(int argc, char** argv) {
  if (argc < 1) return Usage();
  CGroupTable table;
  if (!LoadGroups(argv[0], table)) return kNotLoaded;
  Line("groups: " + N(table.GetNumofGroup()));
  for (int32_t g = 0; g < table.GetNumofGroup(); ++g)
    Line("group " + N(g) + ": " + U(table.GetName(g)));
  Line("globals: " + N(int64_t(table.GetGroupOfName().size())));
  for (const auto& [name, group] : table.GetGroupOfName()) {
    Line("global " + U(name) + ": " + N(group) + " " + U(table.GetName(group)));
  }
  for (int i = 1; i < argc; ++i) {
    Line("path " + std::string(argv[i]) + ": " +
         U(CGroupTable::GetPathGroup(common::TextFromUtf8(argv[i]))));
  }
  return 0;
}

void PrintGlobals(CVarDocument& doc, IVMDebugPlbFile& file) {
  Line("globals shown: " + N(int64_t(doc.GetShownGlobals().size())));
  for (const int32_t g : doc.GetShownGlobals()) {
    int32_t value = 0;
    std::string name, type, text;
    const bool has_value = doc.GetGlobalValue(g, value);
    const bool has_type = has_value && doc.GetTypeText(file.GetGlobalType(g), value, type);
    if (has_value) doc.GetValueText(file.GetGlobalType(g), value, text);
    Line("global " + N(g) + ": " + Answer(has_type, type) + " " +
         Answer(doc.GetGlobalName(g, name), name) + " = " + Answer(has_value, text));
  }
  const int32_t count = doc.GetGlobalCount();
  Line("global widths: type " + N(doc.GetGlobalTypeWidth(count)) + ", name " +
       N(doc.GetGlobalNameWidth(count)) + ", value " + N(doc.GetGlobalValueWidth(count)));
}

void PrintLocals(CVarDocument& doc) {
  std::string function;
  Line("function: " + Answer(doc.GetCurrentFunctionName(function), function));
  const int32_t count = doc.GetLocalCount();
  Line("locals: " + N(count));
  for (int32_t v = 0; v < count; ++v) {
    std::string type, name, value;
    Line("local " + N(v) + ": " + Answer(doc.GetLocalTypeText(v, type), type) + " " +
         Answer(doc.GetLocalName(v, name), name) + " = " +
         Answer(doc.GetLocalValueText(v, value), value));
  }
  Line("local widths: type " + N(doc.GetLocalTypeWidth(count)) + ", name " +
       N(doc.GetLocalNameWidth(count)) + ", value " + N(doc.GetLocalValueWidth(count)));
}

void PrintStack(CVarDocument& doc) {
  const int32_t rows = doc.GetFuncStackRowCount();
  Line("stack: " + N(rows));
  for (int32_t r = 0; r < rows; ++r) {
    std::string name;
    Line("stack " + N(r) + ": page " + N(doc.GetFuncStackPage(r)) + " " +
         Answer(doc.GetFuncStackName(r, name), name));
  }
  Line("stack width: " + N(doc.GetFuncStackNameWidth(rows)));
}

// What the window opened on one page would list.
void PrintPageRows(CVarDocument& doc, IVMDebugPage3& pages, int32_t page) {
  const std::string head = "  ";
  switch (pages.GetPageKind(page)) {
    case kLocalPage: {
      const int32_t count = doc.GetFunctionVarCount(page);
      for (int32_t v = 0; v < count; ++v) {
        std::string type, name, value;
        Line(head + "var " + N(v) + ": " + Answer(doc.GetFunctionVarTypeText(page, v, type), type) +
             " " + Answer(doc.GetFunctionVarName(page, v, name), name) + " = " +
             Answer(doc.GetFunctionVarValueText(page, v, value), value));
      }
      Line(head + "widths: type " + N(doc.GetFunctionVarTypeWidth(page, count)) + ", name " +
           N(doc.GetFunctionVarNameWidth(page, count)) + ", value " +
           N(doc.GetFunctionVarValueWidth(page, count)));
      return;
    }
    case kStructPage: {
      const int32_t count = doc.GetMemberCount(page);
      for (int32_t m = 0; m < count; ++m) {
        std::string type, name, value;
        Line(head + "member " + N(m) + ": " + Answer(doc.GetMemberTypeText(page, m, type), type) +
             " " + Answer(doc.GetMemberName(page, m, name), name) + " = " +
             Answer(doc.GetMemberValueText(page, m, value), value));
      }
      Line(head + "widths: type " + N(doc.GetMemberTypeWidth(page, count)) + ", name " +
           N(doc.GetMemberNameWidth(page)) + ", value " + N(doc.GetMemberValueWidth(page, count)));
      return;
    }
    case kArrayPage: {
      const int32_t count = doc.GetSlotCount(page);
      for (int32_t e = 0; e < count; ++e) {
        std::string value;
        Line(head + "element " + N(e) + ": " +
             Answer(doc.GetArrayValueText(page, e, value), value));
      }
      Line(head + "width: " + N(doc.GetArrayValueWidth(page)));
      return;
    }
    case kDelegatePage: {
      const int32_t count = doc.GetDelegateCount(page);
      for (int32_t e = 0; e < count; ++e) {
        std::string text;
        Line(head + "entry " + N(e) + ": " + Answer(doc.GetDelegateText(page, e, text), text));
      }
      return;
    }
    default:
      return;
  }
}

void PrintPages(CVarDocument& doc, IVMDebugPage3& pages) {
  const int32_t count = doc.GetNumofPage();
  Line("pages: " + N(count) + ", memory " + N(doc.GetTotalPageMemory()) + " bytes");
  for (int32_t p = 0; p < count; ++p) {
    std::string text;
    doc.GetPageText(p, text);
    Line("page " + N(p) + ": " + PageTextUtf8(text));
    PrintPageRows(doc, pages, p);
  }
  Line("page width: " + N(doc.GetPageTextWidth(count)));
}

int Document(int argc, char** argv) {
  if (argc < 2 || argc > 3) return Usage();
  CHeapDescription heap;
  if (!LoadHeap(argv[0], heap)) return kNotLoaded;
  CGroupTable groups;
  if (!LoadGroups(argv[1], groups)) return kNotLoaded;
  CVarDocument doc;
  doc.Attach(&heap, &heap, &heap);
  doc.Open(groups);
  if (argc == 3) doc.SetFilter(common::TextFromUtf8(argv[2]).c_str());
  Line("filter: " + U(doc.GetFilter()));
  Line("groups: " + N(doc.GetNumofGroup()));
  for (int32_t g = 0; g < doc.GetNumofGroup(); ++g) {
    Line("group " + N(g) + ": " + U(doc.GetGroupName(g)) +
         (doc.GetGroupShown(g) != 0 ? " shown" : " hidden"));
  }
  Line("stored widths: type " + N(doc.GetStoredGlobalTypeWidth()) + ", name " +
       N(doc.GetStoredGlobalNameWidth()));
  PrintGlobals(doc, heap);
  PrintLocals(doc);
  PrintStack(doc);
  PrintPages(doc, heap);
  return 0;
}

int PageCheck(int argc, char** argv) {
  if (argc != 1) return Usage();
  CHeapDescription heap;
  if (!LoadHeap(argv[0], heap)) return kNotLoaded;
  CVarDocument doc;
  doc.Attach(&heap, &heap, &heap);
  std::string report;
  const bool agreed = doc.CheckPageReferences(report);
  Line(agreed ? "check: ok" : "check: failed");
  // One line per report line ("\r\n" ends each); a report that ends its last line adds no
  // empty one.
  const std::string text = U(report);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    Line("report: " + text.substr(start, stop - start));
    start = end + 1;
  }
  return 0;
}

const debugprobe::Command kVariableCommands[] = {
    {"groups", "FILE.DebugV [PATH]...", Groups},
    {"document", "HEAP.txt FILE.DebugV [FILTER]", Document},
    {"pagecheck", "HEAP.txt", PageCheck},
};

}  // namespace

std::span<const debugprobe::Command> VariableProbeCommands() {
  return kVariableCommands;
}

}  // namespace xvvariable

// Runs the text view over arbitrary bytes as a source file: the split into lines, the tab
// columns and the keyword and comment colouring of every line. Lines must stay inside the
// buffer, every drawn run must be bytes of its line (or a tab's spaces), and the columns drawn
// must be the line's column count. The source window's comment scan runs over the same bytes:
// its areas must lie inside the text, in order, without overlapping, each opened by "//" or "/*"
// and closed by its line's NUL or by "*/"; the underline columns grow with the cell.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debugger/app/source_wnd.h"
#include "debugger/framework/text_view.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace xvanalysis;

class CheckingCanvas : public ITextCanvas {
 public:
  void DrawText(int32_t x, int32_t, std::string_view text, CColour colour) override {
    if (text.empty() || text.size() > 2 || x < lastX) std::abort();
    if (!(colour == kTextBlack || colour == kKeywordBlue || colour == kCommentGreen)) std::abort();
    lastX = x;
    drawn += text;
  }
  void FillRect(int32_t, int32_t, int32_t, int32_t, CColour) override {}
  int32_t lastX = INT32_MIN;
  std::string drawn;
};

class FuzzView : public CTextChildWnd {
 public:
  int32_t GetLineCount() override { return 0; }
  int32_t DrawLine(ITextCanvas&, int32_t, int32_t, int32_t) override { return 0; }
  bool IsKeyword(std::string_view token) override { return token == "int" || token == "if"; }
  bool IsCommentAt(const char* at) override {
    return line_.data() != nullptr && at >= line_.data() && at < line_.data() + line_.size() &&
           line_.substr(0, size_t(at - line_.data())).find("//") != std::string_view::npos;
  }
  std::string_view line_;
};

// The line's bytes with each tab as the spaces it advances by.
std::string Expanded(std::string_view line) {
  std::string out;
  int32_t column = 0;
  for (size_t i = 0; i < line.size();) {
    const size_t bytes = CharacterBytes(line, i);
    if (bytes == 1 && line[i] == '\t') {
      const int32_t next = (column / 4 + 1) * 4;
      out.append(size_t(next - column), ' ');
      column = next;
    } else {
      out.append(line.substr(i, bytes));
      column += int32_t(bytes);
    }
    i += bytes;
  }
  return out;
}

// The comment scan walked byte by byte, as plainly as it can be written: the fast scan must find
// the same areas.
std::vector<std::pair<size_t, size_t>> ReferenceAreas(const char* text, size_t size) {
  std::vector<std::pair<size_t, size_t>> areas;
  size_t i = 0;
  while (i < size) {
    if (IsLeadByte(uint8_t(text[i]))) {
      i += 2;
    } else if (text[i] == '/' && i + 1 < size && text[i + 1] == '/') {
      if (i + 2 >= size) break;
      size_t end = i + 2;
      while (end < size && text[end] != '\0') ++end;
      end = end < size ? end + 1 : size;
      areas.emplace_back(i, end);
      i = end;
    } else if (text[i] == '/' && i + 1 < size && text[i + 1] == '*') {
      size_t j = i + 2;
      while (j + 1 < size && !(text[j] == '*' && text[j + 1] == '/')) ++j;
      if (j + 1 >= size) break;
      areas.emplace_back(i, j + 2);
      i = j + 2;
    } else {
      ++i;
    }
  }
  return areas;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeeds({
      fuzzsupport::Bytes("int main()\r\n{\r\n\tint a_1 = 0; // count\r\n}\r\n"),
      fuzzsupport::Bytes("\x82\xA0\x82\x0A\tif\n\x81"),
      fuzzsupport::Bytes("a\tb\t\tc\n\n\n\x82"),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTextMemory memory;
  memory.text.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  memory.SplitLines();
  if (memory.rawCopy.size() != size) std::abort();
  if (size_t(memory.GetLineCount()) > size) std::abort();
  const char* begin = memory.text.data();
  const char* end = begin + memory.text.size();
  FuzzView view;
  int32_t widest = 0;
  for (int32_t i = 0; i < memory.GetLineCount(); ++i) {
    const std::string_view line = memory.GetLine(i);
    if (line.data() < begin || line.data() + line.size() >= end) std::abort();
    const int32_t columns = ColumnCount(line);
    widest = std::max(widest, columns);
    size_t tokenBytes = 0;
    for (const CTextToken& token : SplitTokens(line)) {
      if (token.begin != tokenBytes || token.length == 0) std::abort();
      tokenBytes += token.length;
    }
    if (tokenBytes != line.size()) std::abort();
    CheckingCanvas canvas;
    view.line_ = line;
    if (view.DrawHighlightedText(canvas, 4, 0, line) != columns) std::abort();
    if (canvas.drawn != Expanded(line)) std::abort();
  }
  if (widest != memory.maxColumns) std::abort();

  CSourceInfo info;
  if (info.Load("f.jaf", data, size) != (size > 0)) std::abort();
  const std::vector<char>& text = info.text.text;
  const auto reference = ReferenceAreas(text.data(), text.size());
  if (reference.size() != info.comments.size()) std::abort();
  for (size_t i = 0; i < reference.size(); ++i)
    if (reference[i].first != info.comments[i].begin || reference[i].second != info.comments[i].end)
      std::abort();
  size_t previousEnd = 0;
  for (const CCommentArea& area : info.comments) {
    if (area.begin < previousEnd || area.end > text.size() || area.begin + 2 > area.end) std::abort();
    if (text[area.begin] != '/') std::abort();
    const char kind = text[area.begin + 1];
    if (kind == '/') {
      if (text[area.end - 1] != '\0') std::abort();
      for (size_t i = area.begin + 2; i + 1 < area.end; ++i)
        if (text[i] == '\0') std::abort();
    } else if (kind != '*' || area.end < area.begin + 4 || text[area.end - 2] != '*' ||
               text[area.end - 1] != '/') {
      std::abort();
    }
    previousEnd = area.end;
  }
  if (size >= 2) {
    CSourceWnd window;
    const int32_t fontSize = 1 + data[0] % CTextChildWnd::kMaximumFontSize;
    window.SetFontSize(fontSize);
    const int32_t column = data[1];
    if (window.UnderlineX(column + 1) < window.UnderlineX(column)) std::abort();
    if (window.UnderlineX(0) != -window.LeftMargin()) std::abort();
  }
  return 0;
}

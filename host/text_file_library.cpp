// The TextFile script library: one global writer that lives from BeginWrite to EndWrite, and a
// reader that lives for one LoadText.
#include "host/text_file_library.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/filesystem.h"
#include "foundation/strings.h"
#include "vm/hll.h"

namespace textfile_functions {

namespace t = hll::type;

// The functions of TextFile, one row each: number, name, result type, parameter types.
#define TEXTFILE_FUNCTIONS(F)            \
  F(0, BeginWrite, t::kBool, t::kString) \
  F(1, EndWrite, t::kBool)               \
  F(2, WriteText, t::kBool, t::kString)  \
  F(3, LoadText, t::kBool, t::kString, t::kRefString)

// Gives scripts a text writer that works piece by piece and a loader that reads a whole file at
// once. TextFile_Dispatch checks the function number against the table, unpacks the arguments and
// stores the bool answer. BeginWrite, WriteText and EndWrite share one global writer and must be
// called in that order, since WriteText fails without an open file. LoadText uses a reader of its
// own and leaves the writer alone. The enum and the rows expand from the same list, which keeps
// numbers and signatures in step.
enum Number : int32_t { TEXTFILE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {TEXTFILE_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef TEXTFILE_FUNCTIONS

}  // namespace textfile_functions

namespace textfile {

class CTextFileWriter {
 public:
  virtual ~CTextFileWriter() = default;

  filesystem::CFile file;
  // The last byte written was a carriage return of its own (not the trail of a double-byte
  // character), so a line feed that follows in the next piece needs none.
  bool lastWasCR = false;
};

class CTextFileReader {
 public:
  virtual ~CTextFileReader() = default;

  filesystem::CFile file;
};

namespace {

// The writer is null until BeginWrite makes one and again after a successful EndWrite.
std::unique_ptr<CTextFileWriter>& Writer() {
  static std::unique_ptr<CTextFileWriter> writer;
  return writer;
}

// A missing string object or null text becomes an empty string, so callers can build a std::string
// from the result.
const char* TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

// Starts a new file, closing one still open. If Create fails the writer object remains without an
// open file, so WriteText refuses until a later BeginWrite succeeds.
bool BeginWrite(const std::string& name) {
  auto& writer = Writer();
  if (!writer) writer = std::make_unique<CTextFileWriter>();
  // A carriage return that ended the previous file must not swallow the one needed by a line feed
  // at the start of this file.
  writer->lastWasCR = false;
  if (writer->file.IsOpen()) writer->file.Close();
  return writer->file.Create(name);
}

bool EndWrite() {
  auto& writer = Writer();
  if (!writer) return true;
  writer->lastWasCR = false;
  // When closing fails the writer is kept and the answer is false; with no writer at all, ending
  // counts as success.
  if (writer->file.IsOpen() && !writer->file.Close()) return false;
  writer.reset();
  return true;
}

// Builds the converted piece in memory and writes it in one call. "a\nb" goes out as "a\r\nb",
// while "a\r" followed by a second piece "\nb" gives the same bytes, because lastWasCR carries
// over between calls.
bool WriteText(const std::string& text) {
  CTextFileWriter* writer = Writer().get();
  if (writer == nullptr || !writer->file.IsOpen()) return false;
  if (text.empty()) return true;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (common::IsLeadByte(c)) {
      out += char(c);
      // The byte after a lead byte is copied unexamined, so it is not taken for a character of its
      // own. A lead byte that ends the piece goes out alone.
      if (i + 1 < text.size()) out += text[++i];
      writer->lastWasCR = false;
    } else if (c == '\r') {
      out += '\r';
      writer->lastWasCR = true;
    } else if (c == '\n') {
      if (!writer->lastWasCR) out += '\r';
      out += '\n';
      writer->lastWasCR = false;
    } else {
      out += char(c);
      writer->lastWasCR = false;
    }
  }
  return writer->file.Write(out.data(), uint32_t(out.size()));
}

// Hands over the file's bytes as they are, with no line-end conversion. If opening or reading
// fails, the caller's text is left as it was.
bool LoadText(const std::string& name, IString* text) {
  CTextFileReader reader;
  if (!reader.file.Open(name)) return false;
  // The extra zero byte terminates the text, because Set receives a pointer without a length; an
  // empty file gives an empty string.
  std::vector<char> bytes(size_t(reader.file.GetSize()) + 1, '\0');
  const bool ok = reader.file.Read(bytes.data(), reader.file.GetSize());
  reader.file.Close();
  if (!ok) return false;
  if (text != nullptr) text->Set(bytes.data());
  return true;
}

}  // namespace

bool DestroyTextFileWriter() {
  Writer().reset();
  return true;
}

bool HasTextFileWriter() {
  return Writer() != nullptr;
}

}  // namespace textfile

bool TextFile_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace textfile_functions;
  // Checked before the cast to Number; for an unknown number the result slot stays untouched.
  if (!hll::IsFunction(kTable, function)) return false;
  bool ok = false;
  switch (Number(function)) {
    case kBeginWrite:
      ok = textfile::BeginWrite(textfile::TextOf(args, 0));
      break;
    case kEndWrite:
      ok = textfile::EndWrite();
      break;
    case kWriteText:
      ok = textfile::WriteText(textfile::TextOf(args, 0));
      break;
    case kLoadText:
      ok = textfile::LoadText(textfile::TextOf(args, 0), hll::String(args, 1));
      break;
  }
  hll::SetBool(result, ok);
  return true;
}

namespace tarn {

bool RegisterTextFileLibrary() {
  return hllbinder::RegisterBuiltinDispatch("TextFile", TextFile_Dispatch,
                                            textfile_functions::kTable);
}

}  // namespace tarn

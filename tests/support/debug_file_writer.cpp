// Debug-information file writer for tests: the body sections in file order, then the container.

#include "tests/support/debug_file_writer.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Serializes a debug-information description into little-endian bytes in memory. WriteDebugFile
// has WriteDebugFileBody append the sections to an Out buffer, then WrapDebugFileBody compresses
// that buffer with zlib and puts a header in front. Output is only ever appended, so the order of
// the calls is the file layout and moving a line moves a field. The description's lists carry a
// 32-bit count before their elements; strings end in a NUL, except source text, which has its
// length in front.
class Out {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F32(float f) {
    uint32_t bits = 0;
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and goes out as
    // 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    U32(bits);
  }
  void Str(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
  void Raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  void Raw(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }

  std::vector<uint8_t> bytes;
};

void WriteType(Out& out, const DebugTypeDesc& type) {
  out.I32(type.code);
  out.I32(type.rank);
  out.Str(type.name);
}

void WriteFunction(Out& out, const DebugFunctionDesc& f) {
  out.U32(f.head_word);
  out.Str(f.name);
  WriteType(out, f.return_type);
  out.I32(int32_t(f.arguments.size()));
  for (const DebugArgumentDesc& a : f.arguments) {
    WriteType(out, a.type);
    out.Str(a.name);
    out.I32(a.has_default);
    // The flag itself is written as given, but only exactly 1 brings the five default fields; with
    // 0 or 2 the argument ends here.
    if (a.has_default == 1) {
      out.I32(a.default_int);
      out.F32(a.default_float);
      out.Str(a.default_text);
      out.Str(a.second_text);
      out.Str(a.third_text);
    }
  }
  out.Str(f.file);
  out.I32(f.line);
}

}  // namespace

DebugVarSourceDesc MakeVarSource(const std::string& name, const DebugTypeDesc& type,
                                 const DebugVarSourcePlace& place) {
  DebugVarSourceDesc d;
  d.name = name;
  d.type = type;
  // These five go out before the type, number6 and number7 after it.
  d.numbers[0] = place.kind;
  d.numbers[1] = place.index;
  d.numbers[2] = place.function;
  d.numbers[3] = place.line;
  d.numbers[4] = place.column;
  d.number6 = place.end_column;
  d.number7 = place.type_detail;
  return d;
}

std::vector<uint8_t> WriteDebugFileBody(const DebugFileDesc& desc) {
  Out out;
  out.I32(int32_t(desc.address_maps.size()));
  for (const std::vector<uint32_t>& lines : desc.address_maps) {
    out.I32(int32_t(lines.size()));
    for (uint32_t address : lines) out.U32(address);
  }
  out.I32(int32_t(desc.sources.size()));
  for (const DebugSourceDesc& source : desc.sources) {
    out.Str(source.name);
    // The length counts bytes and no NUL follows, so text containing zero bytes keeps its full
    // extent.
    out.U32(uint32_t(source.text.size()));
    out.Raw(source.text);
  }
  out.I32(int32_t(desc.functions.size()));
  for (const DebugFunctionDesc& f : desc.functions) WriteFunction(out, f);
  out.I32(int32_t(desc.structs.size()));
  for (const DebugStructDesc& s : desc.structs) {
    out.Str(s.name);
    out.Str(s.file);
    out.I32(s.line);
    out.I32(int32_t(s.functions.size()));
    for (const DebugFunctionDesc& f : s.functions) WriteFunction(out, f);
  }
  // Below version 4 the section is absent altogether, without even a zero count, and any constants
  // in the description are dropped.
  if (desc.version >= 4) {
    out.I32(int32_t(desc.constants.size()));
    for (const DebugConstDesc& c : desc.constants) {
      out.Str(c.name);
      WriteType(out, c.type);
      out.I32(c.int_value);
      out.F32(c.float_value);
      out.Str(c.string_value);
      out.Str(c.file);
      out.I32(c.line);
    }
  }
  out.Raw(std::string("PDG2"));
  out.I32(desc.var_source_format);
  out.I32(int32_t(desc.var_source_lists.size()));
  for (const std::vector<DebugVarSourceDesc>& list : desc.var_source_lists) {
    out.I32(int32_t(list.size()));
    for (const DebugVarSourceDesc& v : list) {
      out.U32(v.head_word);
      out.Str(v.name);
      for (int32_t n : v.numbers) out.I32(n);
      WriteType(out, v.type);
      out.I32(v.number6);
      // This depends on the list format just written, not on the file version; format 0 entries
      // end at number6.
      if (desc.var_source_format >= 1) {
        out.I32(v.number7);
        out.I32(v.int_value);
        out.F32(v.float_value);
        out.Str(v.string_value);
      }
    }
  }
  return out.bytes;
}

std::vector<uint8_t> WrapDebugFileBody(const std::vector<uint8_t>& body, int32_t version,
                                       uint32_t key_word, int32_t unpacked_size,
                                       const std::vector<uint8_t>& trailing) {
  // An upper bound for the buffer; compress replaces it with the real size, which the resize below
  // needs to cut off unused bytes.
  uLongf packed_size = compressBound(uLong(body.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress(packed.data(), &packed_size, body.data(), uLong(body.size())) != Z_OK) {
    throw std::runtime_error("zlib could not compress a debug-file body");
  }
  packed.resize(packed_size);
  Out out;
  out.Raw(std::string("PDBG"));
  out.I32(version);
  out.Raw(std::string("KEYC"));
  out.U32(key_word);
  out.I32(int32_t(packed.size()));
  // A negative argument selects the body's true size; zero or more is written unchanged, even when
  // it contradicts the body.
  out.I32(unpacked_size < 0 ? int32_t(body.size()) : unpacked_size);
  out.Raw(packed);
  out.Raw(trailing);
  return out.bytes;
}

std::vector<uint8_t> WriteDebugFile(const DebugFileDesc& desc) {
  // The same version decides on the constants section and goes into the header, so the two agree.
  return WrapDebugFileBody(WriteDebugFileBody(desc), desc.version, desc.key_word);
}

}  // namespace testsupport

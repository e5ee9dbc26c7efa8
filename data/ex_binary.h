// Reader of the binary EX form into a store.
//
// Layout (little-endian; a text of length L is L bytes cut at the first NUL among them):
//   "HEAD" (not checked), u32 H, head body of H >= 12 bytes: "EXTF", u32 version 1, i32 count N
//   data chunk: 4-byte tag (not checked), u32 packed size P, u32 unpacked size U, P bytes: a zlib
//   stream of the U-byte body with every byte scrambled (see formatconst::FormatConstants)
//   body: N entries of u32 kind, u32 size S (not 0; checked against the end only), u32 L, name,
//   value by kind:
//     1 int: i32 | 2 float: f32 | 3 string: u32 length, text
//     4 table: i32 C, C columns of (u32 kind 1..3, u32 length, name, u32 has-default (1 = yes),
//       u32 key (1 = yes), default value when has-default), i32 R, i32 K, R x K cells of
//       (u32 kind, value)
//     5 array: i32 E, E elements of (u32 kind, 4 skipped bytes, value)
//     6 tree: u32 length, root name (unused), root node
//   tree node: u32 has-value (1 = yes); with a value: u32 kind, u32 size (not 0), u32 length,
//   name (unused), value; then i32 child count, each child: u32 length, name, node.
//   Counts below 1 mean none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/ex_define_data.h"
#include "data/ex_log.h"
#include "data/ex_store.h"

namespace fileimage {
class CFileImageAnalyser;
}

namespace exfile {

class CEXBinaryAnalyser {
 public:
  // Bounds that keep a damaged or hostile image from asking for unbounded memory or stack.
  static constexpr uint32_t kMaxUnpackedSize = 256u << 20;
  static constexpr int kMaxNesting = 128;

  CEXBinaryAnalyser(CDefineDataFactory& store, CDebugOutputWrapper& log)
      : store_(store), log_(log) {}
  virtual ~CEXBinaryAnalyser() = default;

  bool Analyse(const uint8_t* data, size_t size);
  bool Analyse(const std::vector<uint8_t>& image) { return Analyse(image.data(), image.size()); }

  // Undoes the byte scramble of the packed body, in place.
  static void Unscramble(uint8_t* bytes, size_t size);

 private:
  using Reader = fileimage::CFileImageAnalyser;

  bool ReadHeader(Reader& in, int32_t& count);
  bool ReadData(Reader& in, int32_t count);
  bool ReadEntries(Reader& body, int32_t count);
  bool ReadName(Reader& in, std::string& name);
  bool ReadValue(Reader& in, uint32_t kind, CDefineData& target);
  bool ReadInt(Reader& in, CDefineData& target);
  bool ReadFloat(Reader& in, CDefineData& target);
  bool ReadString(Reader& in, CDefineData& target);
  bool ReadTable(Reader& in, CDefineData& target);
  bool ReadColumns(Reader& in, CDefineDataTable& table);
  bool ReadColumnDefault(Reader& in, uint32_t kind, CFormatData& column);
  bool ReadDefaultInt(Reader& in, CFormatData& column);
  bool ReadDefaultFloat(Reader& in, CFormatData& column);
  bool ReadDefaultString(Reader& in, CFormatData& column);
  bool ReadRows(Reader& in, CDefineDataTable& table);
  bool ReadArray(Reader& in, CDefineData& target);
  bool ReadTree(Reader& in, CDefineData& target);
  bool ReadTreeNode(Reader& in, CDefineDataTree& node);

  CDefineDataFactory& store_;
  CDebugOutputWrapper& log_;
  int depth_ = 0;
};

}  // namespace exfile

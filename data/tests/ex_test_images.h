// Helpers for the EX tests: bytes laid down by hand, packed into an image without our writer
// (a stored zlib block written byte by byte and the documented scramble), and small stand-ins
// for the script's string and array handles.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/format_constants.h"
#include "tests/support/ex_writer.h"
#include "vm/vm_interfaces.h"

namespace extest {

using testsupport::ExBytes;

// Engine text (code page 936) of a UTF-8 literal.
inline std::string T(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

// A zlib stream holding the body in one stored block: header 78 01, final stored block of LEN and
// ~LEN, the bytes, Adler-32 big-endian.
inline std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out = {0x78, 0x01, 0x01};
  const uint16_t len = uint16_t(body.size());
  out.push_back(uint8_t(len));
  out.push_back(uint8_t(len >> 8));
  out.push_back(uint8_t(~len));
  out.push_back(uint8_t(uint16_t(~len) >> 8));
  out.insert(out.end(), body.begin(), body.end());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : body) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(adler >> shift));
  return out;
}

// Each byte rotated left by the table entry of its bit count.
inline std::vector<uint8_t> ScrambleByHand(std::vector<uint8_t> bytes) {
  const auto& rotation = formatconst::Get().exBodyRotation;
  for (uint8_t& b : bytes) b = std::rotl(b, rotation[size_t(std::popcount(b))]);
  return bytes;
}

// Head chunk of `count` definitions, then the data chunk of the body.
inline std::vector<uint8_t> Image(int32_t count, const std::vector<uint8_t>& body) {
  const std::vector<uint8_t> packed = ScrambleByHand(StoredZlib(body));
  ExBytes out;
  out.Raw("HEAD").U32(12).Raw("EXTF").U32(1).I32(count);
  out.Raw("DATA").U32(uint32_t(packed.size())).U32(uint32_t(body.size())).Append(packed);
  return out.bytes();
}

// One body entry: kind, size of the rest, name, value bytes.
inline std::vector<uint8_t> Entry(uint32_t kind, const std::string& name,
                                  const std::vector<uint8_t>& value) {
  ExBytes out;
  out.U32(kind).U32(uint32_t(4 + name.size() + value.size())).Text(name).Append(value);
  return out.bytes();
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Tree node bytes: has-value, (kind, size, name, value), child count, children (name, node).
struct NodeChild;
struct NodeBytes {
  uint32_t kind = 0;  // 0: no value
  std::vector<uint8_t> value;
  // A pair would need the node complete where it is named; a vector of a declared type does not.
  std::vector<NodeChild> children;
};
struct NodeChild {
  std::string first;  // the child's name
  NodeBytes second;
};

inline std::vector<uint8_t> EncodeNode(const std::string& name, const NodeBytes& node) {
  ExBytes out;
  if (node.kind != 0) {
    out.U32(1).U32(node.kind).U32(uint32_t(4 + name.size() + node.value.size()));
    out.Text(name).Append(node.value);
  } else {
    out.U32(0);
  }
  out.I32(int32_t(node.children.size()));
  for (const auto& [childName, child] : node.children) {
    out.Text(childName).Append(EncodeNode(childName, child));
  }
  return out.bytes();
}

inline NodeBytes IntNode(int32_t v) {
  return {1, ExBytes().I32(v).bytes(), {}};
}

// Every kind, as the tests of the reader and its queries expect it:
//   整数 = -7, 率 = 1.5, 名前 = "テキスト"
//   配列 = [11, 2.5, "x", [99]]
//   表: id (int, key), name (string, default "none"), rate (float, default 0.25);
//       rows (10, "ten", 1.0), (20, "twenty", 2.0), (30, "三十", 3.0)
//   文字表: key (string, key), value (int); rows ("a", 1), ("い", 2)
//   無鍵: v (int); rows (5), (6)
//   UI (tree): Button { x = 10, label = "OK" }, count = 3, sub = tree { leaf = 42 },
//              list = [7, "s"], Button { y = 1 }
inline std::vector<uint8_t> AllKindsBody() {
  const auto table = ExBytes()
                         .I32(3)
                         .U32(1)
                         .Text("id")
                         .U32(0)
                         .U32(1)
                         .U32(3)
                         .Text("name")
                         .U32(1)
                         .U32(0)
                         .Text("none")
                         .U32(2)
                         .Text("rate")
                         .U32(1)
                         .U32(0)
                         .F32(0.25f)
                         .I32(3)
                         .I32(3)
                         .U32(1)
                         .I32(10)
                         .U32(3)
                         .Text("ten")
                         .U32(2)
                         .F32(1.0f)
                         .U32(1)
                         .I32(20)
                         .U32(3)
                         .Text("twenty")
                         .U32(2)
                         .F32(2.0f)
                         .U32(1)
                         .I32(30)
                         .U32(3)
                         .Text(T("三十"))
                         .U32(2)
                         .F32(3.0f)
                         .bytes();
  const auto stringTable = ExBytes()
                               .I32(2)
                               .U32(3)
                               .Text("key")
                               .U32(0)
                               .U32(1)
                               .U32(1)
                               .Text("value")
                               .U32(0)
                               .U32(0)
                               .I32(2)
                               .I32(2)
                               .U32(3)
                               .Text("a")
                               .U32(1)
                               .I32(1)
                               .U32(3)
                               .Text(T("い"))
                               .U32(1)
                               .I32(2)
                               .bytes();
  const auto keyless = ExBytes()
                           .I32(1)
                           .U32(1)
                           .Text("v")
                           .U32(0)
                           .U32(0)
                           .I32(2)
                           .I32(1)
                           .U32(1)
                           .I32(5)
                           .U32(1)
                           .I32(6)
                           .bytes();
  const auto array = ExBytes()
                         .I32(4)
                         .U32(1)
                         .U32(0)
                         .I32(11)
                         .U32(2)
                         .U32(0)
                         .F32(2.5f)
                         .U32(3)
                         .U32(0)
                         .Text("x")
                         .U32(5)
                         .U32(0)
                         .I32(1)
                         .U32(1)
                         .U32(0)
                         .I32(99)
                         .bytes();
  NodeBytes subRoot;
  subRoot.children = {{"leaf", IntNode(42)}};
  NodeBytes root;
  root.children = {
      {"Button",
       NodeBytes{0, {}, {{"x", IntNode(10)}, {"label", {3, ExBytes().Text("OK").bytes(), {}}}}}},
      {"count", IntNode(3)},
      {"sub", {6, ExBytes().Text("ignored").Append(EncodeNode("sub", subRoot)).bytes(), {}}},
      {"list", {5, ExBytes().I32(2).U32(1).U32(0).I32(7).U32(3).U32(0).Text("s").bytes(), {}}},
      {"Button", NodeBytes{0, {}, {{"y", IntNode(1)}}}},
  };
  const auto tree = ExBytes().Text("ignored root name").Append(EncodeNode("UI", root)).bytes();
  return Concat({
      Entry(1, T("整数"), ExBytes().I32(-7).bytes()),
      Entry(2, T("率"), ExBytes().F32(1.5f).bytes()),
      Entry(3, T("名前"), ExBytes().Text(T("テキスト")).bytes()),
      Entry(5, T("配列"), array),
      Entry(4, T("表"), table),
      Entry(4, T("文字表"), stringTable),
      Entry(4, T("無鍵"), keyless),
      Entry(6, "UI", tree),
  });
}
inline constexpr int32_t kAllKindsCount = 8;

// A one-dimensional string array as the script would hand it over.
class FakeStringArray : public IVMArray {
 public:
  int32_t GetElementType() override { return 12; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(items.size()); }
  int32_t GetRank() override { return 1; }
  int32_t* GetIntPtr(int32_t) override { return nullptr; }
  float* GetFloatPtr(int32_t) override { return nullptr; }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  bool SetInt(int32_t, int32_t) override { return false; }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t index, const char* text) override {
    if (index < 0 || index >= int32_t(items.size()) || index == failAt) return false;
    items[size_t(index)] = text;
    return true;
  }
  bool Alloc(const int32_t* sizes, int32_t count) override {
    if (count != 1 || sizes[0] < 0) return false;
    items.assign(size_t(sizes[0]), "");
    ++allocs;
    return true;
  }
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override {
    items.clear();
    return true;
  }

  std::vector<std::string> items;
  int allocs = 0;
  int32_t failAt = -1;
};

}  // namespace extest

// Writes binary EX images for tests and benchmarks: a value model of definitions, the body
// encoding, and the packing into the two chunks (head, then the scrambled zlib body).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/format_constants.h"

namespace testsupport {

struct ExValue;

// A tree node: an optional value and named children in order.
struct ExNode {
  std::string name;  // ignored for the root (it takes the definition's name)
  std::shared_ptr<ExValue> value;
  std::vector<ExNode> children;

  ExNode& Add(ExNode child) {
    children.push_back(std::move(child));
    return children.back();
  }
};

struct ExColumn {
  int32_t kind = 1;  // 1 int, 2 float, 3 string
  std::string name;
  bool key = false;
  std::shared_ptr<ExValue> defaultValue;  // null: no default
};

struct ExValue {
  int32_t kind = 0;
  int32_t i = 0;
  float f = 0.0f;
  std::string s;
  std::vector<ExValue> elements;           // array
  std::vector<ExColumn> columns;           // table
  std::vector<std::vector<ExValue>> rows;  // table, cells in column order
  ExNode root;                             // tree

  static ExValue Int(int32_t v);
  static ExValue Float(float v);
  static ExValue String(std::string v);
  static ExValue Array(std::vector<ExValue> elements);
  static ExValue Table(std::vector<ExColumn> columns, std::vector<std::vector<ExValue>> rows);
  static ExValue Tree(ExNode root);
};

ExNode Group(std::string name, std::vector<ExNode> children = {});
ExNode Entry(std::string name, ExValue value, std::vector<ExNode> children = {});

// Little-endian appender for laying down EX bytes by hand.
class ExBytes {
 public:
  ExBytes& U32(uint32_t v);
  ExBytes& I32(int32_t v) { return U32(uint32_t(v)); }
  ExBytes& F32(float v);
  ExBytes& Raw(const std::string& bytes);
  // u32 length, then the bytes.
  ExBytes& Text(const std::string& text);
  ExBytes& Append(const std::vector<uint8_t>& bytes);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// The value's encoding (without its kind code).
std::vector<uint8_t> EncodeExValue(const ExValue& value);
// One body entry: kind, size, name, value.
std::vector<uint8_t> EncodeExEntry(const std::string& name, const ExValue& value);

// Scrambles bytes the way the packed body is stored.
void ScrambleExBytes(
    std::vector<uint8_t>& bytes,
    const std::array<uint8_t, 9>& rotation = formatconst::FormatConstants{}.exBodyRotation);
// The zlib stream of the body, scrambled.
std::vector<uint8_t> PackExBody(const std::vector<uint8_t>& body);
// A whole image: "HEAD", 12, "EXTF", version, count; "DATA", packed size, unpacked size, packed.
std::vector<uint8_t> MakeExImage(int32_t count, const std::vector<uint8_t>& body);
std::vector<uint8_t> MakeExImage(const std::vector<std::pair<std::string, ExValue>>& definitions);

}  // namespace testsupport
